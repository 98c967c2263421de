#pragma once

#include <QWidget>

class PVLSettingsColorWell;
class QComboBox;

// The "User Interface" page: the menu-bar and Dock icons, the sidebar colour and font
// size of the preferences window, language and region.
class PVLSettingsNewUIVC : public QWidget
{
    Q_OBJECT
public:
    explicit PVLSettingsNewUIVC(QWidget* parent = nullptr);

    // Shows or hides the program in the task bar by "showDockIcon".
    static void dockIconStateChanged();

    PVLSettingsColorWell* colorWell() const { return m_colorWell; }
    QComboBox* languageSelectionButton() const { return m_language; }
    QComboBox* regionSettingsButton() const { return m_region; }

private:
    PVLSettingsColorWell* m_colorWell = nullptr;
    QComboBox* m_language = nullptr;
    QComboBox* m_region = nullptr;
};
