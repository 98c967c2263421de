#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

class PVLConfigurationVC;
class PVLRootPreferencesWC;

// The window of the undocked configuration column: it stands beside the preferences
// window, shows the root's current form in a configuration column of its own and docks
// the column back when it closes.
class PVLUndockedConfigWC : public QWidget
{
    Q_OBJECT
public:
    explicit PVLUndockedConfigWC(QWidget* parent = nullptr);
    ~PVLUndockedConfigWC() override;

    // Places the window beside the preferences window's frame.
    void setParentWindowFrame(const QRect& frame);
    // Registers this window's column as the root's PVLConfigurationVC and shows the
    // root's current form in it.
    void setRootWC(PVLRootPreferencesWC* root);
    PVLConfigurationVC* configurationVC() const;

    void showWindow();
    // Closes without docking back (the root docks back itself).
    void closeWithoutDocking();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<PVLRootPreferencesWC> m_root;
    QPointer<PVLConfigurationVC> m_configuration;
    bool m_docking = false;
};
