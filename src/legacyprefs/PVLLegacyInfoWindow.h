#pragma once

#include <QWidget>

// The legacy window's information windows, made by class name ("PVLSiriRemotePairingInfo",
// "PVLSiriRemoteMouseModeInfo"): an ordinary window centred on the screen with the
// information text.
class PVLLegacyInfoWindow : public QWidget
{
    Q_OBJECT
public:
    // The window of that class name, shown and centred; null for an unknown name.
    static PVLLegacyInfoWindow* open(const QString& className);
    static QStringList classNames();

private:
    PVLLegacyInfoWindow(const QString& className, const QString& title, const QString& text);
};
