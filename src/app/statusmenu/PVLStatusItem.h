#pragma once

#include "app/statusmenu/PVLStatusMenuModel.h"

#include <QObject>

class QSystemTrayIcon;

// An icon of the program in the desktop's status area (a system-tray icon). Items are
// made and removed by PVLStatusBar. The length is kept for the action that hides the
// other status icons: a hidden button with a length of 10000 stands for that state.
class PVLStatusItem : public QObject
{
    Q_OBJECT
public:
    // The platform's square length.
    static constexpr double kSquareLength = -2;

    ~PVLStatusItem() override;

    double length() const { return m_length; }
    void setLength(double length) { m_length = length; }

    PVLStatusIconImage image() const { return m_image; }
    void setImage(const PVLStatusIconImage& image);

    // A hidden button is not shown in the status area and cannot be clicked.
    bool isButtonHidden() const { return m_buttonHidden; }
    void setButtonHidden(bool hidden);

    QString toolTip() const;
    void setToolTip(const QString& toolTip);

    bool highlightMode() const { return m_highlightMode; }
    void setHighlightMode(bool on) { m_highlightMode = on; }

    // Where the icon sits on the screen, when the desktop tells; else an empty rectangle.
    QRect geometry() const;

signals:
    // A left or right click on the icon.
    void clicked();

private:
    friend class PVLStatusBar;
    explicit PVLStatusItem(double length, QObject* parent);

    QSystemTrayIcon* m_tray;
    double m_length;
    PVLStatusIconImage m_image;
    bool m_buttonHidden = false;
    bool m_highlightMode = false;
};
