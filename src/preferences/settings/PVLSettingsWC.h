#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class PVLSettingsContainerVC;
class PVLSettingsLeft;
class QMenuBar;
class QSplitter;
class QWidget;

// The settings window: the sidebar of pages on the left, the chosen page on the right,
// and its own menu bar. One window for the program; closing it keeps it for the next
// request.
class PVLSettingsWC : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kSettingsToOpenKey = "PVLSettingsToOpen";
    static constexpr const char* kDefaultPage = "PVLSettingsSimple";

    explicit PVLSettingsWC(QObject* parent = nullptr);
    ~PVLSettingsWC() override;

    // Opens the page (the "Basic" page for an empty identifier) in the program's settings
    // window, made on first use.
    static void showSettings(const QString& page);
    // The program's settings window; null before the first request.
    static PVLSettingsWC* existing();
    // Drops the program's settings window (at quit, in tests).
    static void resetShared();

    // Shows the window with the page named by "PVLSettingsToOpen".
    void showWindow();
    void makeKeyAndOrderFront();
    bool isWindowVisible() const;
    void createMainMenu();

    QWidget* window() const { return m_window; }
    QSplitter* mainSplitViewVC() const { return m_split; }
    PVLSettingsLeft* settingsLeft() const { return m_left; }
    PVLSettingsContainerVC* settingsContainerVC() const { return m_container; }
    QMenuBar* menuBar() const { return m_menuBar; }

    // Runs a menu item's Edit action on the focused control ("undo", "copy", ...).
    void performEditAction(const char* slot);

private:
    QPointer<QWidget> m_window;
    QSplitter* m_split = nullptr;
    PVLSettingsLeft* m_left = nullptr;
    PVLSettingsContainerVC* m_container = nullptr;
    QMenuBar* m_menuBar = nullptr;
};
