#pragma once

#include "legacyprefs/PVLSheet.h"

#include <QImage>

#include <memory>

// The sheet of "Send Shortcut to Specific App" (action 128): the shortcut to send, the
// application that receives it (a chosen one, or the one under the pointer) and whether
// it is brought to the front first and the previous one brought back afterwards. Its
// opener fills it from the row (loadFromRow) and reads it back after an OK end
// (saveIntoRow); the sheet itself writes nothing. Shown in a PVLSheetWindow, whose
// fieldEditor records the shortcut.
class ShortcutForSpecificAppWC : public PVLSheetModel
{
public:
    static inline const QString kClassName = QStringLiteral("ShortcutForSpecificAppWC");
    static inline const QString kAppUnderMouseCursor = QStringLiteral("app under mouse cursor");
    // The fields (named as the window's outlets).
    static inline const QString kShortcutField = QStringLiteral("shortcutField");
    static inline const QString kSelectedApplications = QStringLiteral("selectedApplications");
    static inline const QString kUnderCursorCheckbox = QStringLiteral("sendToApplicationUnderCursorCheckbox");
    static inline const QString kBringToFrontCheckbox = QStringLiteral("bringToFrontCheckbox");
    static inline const QString kSwitchBackCheckbox = QStringLiteral("switchBackCHeckbox");

    ShortcutForSpecificAppWC();
    ~ShortcutForSpecificAppWC() override;

    // ---- PVLSheetModel
    QString className() const override { return kClassName; }
    PVLSheetDescription description() const override;
    // The opener's mapping: launchPath, shortcut, additionalString and additionalInteger
    // (and the icon of the identifier), then windowDidLoad.
    void loadFromRow(Gesture* row) override;
    // launchPath, shortcut, additionalString, additionalInteger and action 128; the
    // application under the pointer is the marker in launchPath and additionalString, and
    // no application is nil in both.
    void saveIntoRow(Gesture* row) const override;
    QVariant fieldValue(const QString& id) const override;
    void setFieldValue(const QString& id, const QVariant& value) override;
    void performAction(const QString& id) override;

    // ---- properties
    QString bundleIdentifier;
    QString appPath;
    QImage appIcon;
    QString shortcut;
    QString enableApp; // "0", "1" or "2"
    bool sendToApplicationUnderCursor = false;

    // ---- what the window shows
    QString shortcutDisplay() const { return m_shortcutDisplay; }
    QString buttonTitle() const { return m_buttonTitle; }
    QImage buttonImage() const { return m_buttonImage; }
    bool bringToFrontChecked() const { return m_bringToFront; }
    bool switchBackChecked() const { return m_switchBack; }

    // ---- operations
    // Shows the properties as set (the opener set them first).
    void windowDidLoad();
    // Takes an application at a path or file URL: the button shows its name and icon when
    // its bundle names an identifier; otherwise only appPath changes.
    void changeButtonForPath(const QString& path);
    // Opens the application chooser; a chosen application replaces the one before and
    // switches the under-cursor box off, a cancelled chooser changes nothing.
    void selectApplication();
    // The under-cursor box changed: the chosen application is cleared either way.
    void changeSendToApplicationUnderCursor(bool on);
    void changeBringToFront(bool on);
    void changeEnableApp(bool on);
    // A binding recorded into the shortcut field.
    void changeShortcut(const QString& binding);

private:
    void updateEnableApp();

    QString m_shortcutDisplay;
    QString m_buttonTitle;
    QImage m_buttonImage;
    bool m_bringToFront = false;
    bool m_switchBack = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
