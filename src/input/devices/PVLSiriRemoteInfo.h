#pragma once

#include <QWidget>

// The pairing help of the remote: how to pair it, and a button that opens the
// desktop's Bluetooth settings.
class PVLSiriRemotePairingInfo : public QWidget
{
public:
    explicit PVLSiriRemotePairingInfo(QWidget* parent = nullptr);
    // Opens the desktop's Bluetooth settings; NO when no settings program could start.
    bool openBluetoothPrefpane();
};

// The help on the remote's trackpad (mouse) mode; it has no behaviour of its own.
class PVLSiriRemoteMouseModeInfo : public QWidget
{
public:
    explicit PVLSiriRemoteMouseModeInfo(QWidget* parent = nullptr);
};
