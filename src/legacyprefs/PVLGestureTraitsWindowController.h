#pragma once

#include "legacyprefs/PVLSheet.h"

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

    explicit PVLGestureTraitsWindowController(QString nibName = kTrackpadNib);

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
    qint64 m_triggerRow = 0;
    qint64 m_trackpadTag = 0;
    qint64 m_hapticTag = 0;
};
