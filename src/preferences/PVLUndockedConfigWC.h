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

    // The preferences window's frame at the moment of undocking; set before setRootWC.
    void setParentWindowFrame(const QRect& frame);
    QRect parentWindowFrame() const { return m_parentWindowFrame; }
    // The frame the window gets beside a parent frame.
    static QRect frameBesideParent(const QRect& parent);
    // Shows the root's current form in this window's column, registers the column as the
    // root's PVLConfigurationVC and places the window beside the parent frame.
    void setRootWC(PVLRootPreferencesWC* root);
    PVLConfigurationVC* configurationVC() const;
    // The preferences window the column was undocked from.
    PVLRootPreferencesWC* rootWC() const;

    void showWindow();
    // Closes without docking back (the root docks back itself).
    void closeWithoutDocking();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<PVLRootPreferencesWC> m_root;
    QPointer<PVLConfigurationVC> m_configuration;
    QRect m_parentWindowFrame;
    bool m_docking = false;
};
