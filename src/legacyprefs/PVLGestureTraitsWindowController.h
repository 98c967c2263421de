#pragma once

#include "legacyprefs/PVLSheet.h"

#include <optional>

class Gesture;
class WindowController;
namespace pvl {
class ObjectContext;
}

// The trigger-settings sheet of the legacy window: repeat, key down, feedback, HUD and
// similar settings of one trigger. The legacy window fills its properties from the
// trigger and reads them back when it ends (its own did-end handler); the sheet keeps
// the choices of its three lists (trigger matrix, trackpad type, haptic feedback) and
// turns them into the properties on save. Four variants, by the nib names below.
class PVLGestureTraitsWindowController : public PVLSheetModel
{
public:
    static inline const QString kTrackpadNib = QStringLiteral("PVLGestureTraitsWindowController");
    static inline const QString kKeyboardNib = QStringLiteral("PVLGestureTraitsWindowControllerKeyboard");
    static inline const QString kNormalMouseNib = QStringLiteral("PVLGestureTraitsWindowControllerNormalMouse");
    static inline const QString kMagicMouseNib = QStringLiteral("PVLGestureTraitsWindowControllerMM");
    // The repeat-rate slider's lowest value.
    static constexpr double kMinimumRepeatRate = 0.005;

    // The tabs of the legacy window whose tables get a variant of their own.
    static constexpr int kTrackpadTable = 1;
    static constexpr int kKeyboardTable = 2;
    static constexpr int kNormalMouseTable = 3;
    // The hot keys are registered again this long after a save.
    static constexpr double kHotKeyRebuildDelay = 0.1;

    explicit PVLGestureTraitsWindowController(QString nibName = kTrackpadNib);

    // ---- the legacy window's side
    // The variant for the visible table; shortcutPage: the keyboard tab shows its shortcut
    // page (not the key-sequence page), where "Trigger on key down" applies.
    static std::unique_ptr<PVLGestureTraitsWindowController> forTable(int table, bool shortcutPage);
    // Fills the sheet from the row (repeat values and key down always, the rest from the
    // row's Trait when it has one; the keyboard type only for the keyboard table).
    void loadFrom(const Gesture* row, int table);
    // Writes the sheet into the row and its Trait, made in context when the row has none.
    void writeInto(Gesture* row, int table, pvl::ObjectContext& context) const;
    // showGestureTraitsSheet: opens the sheet for the window's selected row;
    // saveGestureTraits:returnCode:contextInfo: is its end.
    static void showGestureTraitsSheet(WindowController& wc);
    static void saveGestureTraits(WindowController& wc, const PVLGestureTraitsWindowController& sheet, Gesture* row,
                                  int returnCode);
    bool keyboardTypeLoaded() const { return m_keyboardTypeLoaded; }

    QString className() const override { return QStringLiteral("PVLGestureTraitsWindowController"); }
    QString nibName() const { return m_nibName; }
    PVLSheetDescription description() const override;
    QVariant fieldValue(const QString& id) const override;
    void setFieldValue(const QString& id, const QVariant& value) override;

    // ---- properties (the opener sets and reads them)
    QString triggerValue; // the matrix row as "%ld"; empty for the first row
    qint64 forceTouchFeedback = 0;
    qint64 trackpadType = 0;
    qint64 keyboardType = 0;
    bool triggerOnKeyDown = false;
    bool showTriggerOnKeyDown = false;
    bool repeatAction = false;
    double repeatRate = 0;
    double repeatDelay = 0;
    bool preventRecursiveTriggers = false;
    bool leftRightDifferentiation = false;
    bool showHUDOverlay = false;
    QString hudTitle;
    QString hudDetailText;
    QString named_trigger;
    double noTouchTimeout = 0;

    // ---- the lists' choices (title, tag); a later caller may replace them
    QList<std::pair<QString, QVariant>> triggerChoices;
    QList<std::pair<QString, QVariant>> trackpadTypeChoices;
    QList<std::pair<QString, QVariant>> hapticChoices;
    // The keyboard type of the last key event (0: none known); offered in the list of
    // keyboard types.
    qint64 lastUsedKeyboardType = 0;
    QList<std::pair<QString, QVariant>> keyboardTypeChoices() const;

    // The selections of the three lists.
    qint64 selectedTriggerRow() const { return m_triggerRow; }
    qint64 selectedTrackpadTag() const { return m_trackpadTag; }
    qint64 selectedHapticTag() const { return m_hapticTag; }

    // Shows the properties: the matrix row of triggerValue, the tagged list entries,
    // repeating on exactly when the rate is above 0.
    void windowDidLoad();
    // Reads the lists back into the properties, then ends with 1.
    void confirm() override;

private:
    QString m_nibName;
    bool m_keyboardTypeLoaded = false;
    // The row's triggerOnDown as loaded: an unchanged switch writes it back as it was.
    std::optional<qint64> m_loadedTriggerOnDown;
    qint64 m_triggerRow = 0;
    qint64 m_trackpadTag = 0;
    qint64 m_hapticTag = 0;
};
