#pragma once

#include "platform/core/NotificationCenter.h"

#include <QWidget>

// The base of most settings pages: a page that follows the light or dark appearance
// with its background (device white 0.1 dark, 0.925 light).
class PVLSettingsBaseVC : public QWidget
{
    Q_OBJECT
public:
    explicit PVLSettingsBaseVC(QWidget* parent = nullptr);

    void updateAppearance(const pvl::Notification& n);
    static QColor backgroundColor(bool dark);

private:
    pvl::ScopedObserver m_appearanceObserver;
};
