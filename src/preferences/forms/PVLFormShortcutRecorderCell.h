#pragma once

#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "preferences/PVLPopover.h"
#include "preferences/forms/PVLFormConfigBaseCell.h"
#include "preferences/forms/PVLGenericPopoverController.h"
#include "preferences/forms/PVLShortcutRecorder.h"

#include <QPointer>
#include <QPushButton>

#include <memory>
#include <optional>

// Who takes the recorded binding string in place of the form service: the object set as
// the cell's delegate (the action selector popover) implements this too.
class PVLFormShortcutRecorderDelegate
{
public:
    virtual ~PVLFormShortcutRecorderDelegate() = default;
    // The element is null for the recorder's binding string.
    virtual void changeValueForFormElement(const PVLFormItemPtr& element, const QVariant& newValue) = 0;
};

// What a recorder cell switches while it records: the application delegate's recording
// flags and the event handler's shortcut fetch. The program's own is the default; tests
// install fakes.
class PVLShortcutRecordingHost
{
public:
    virtual ~PVLShortcutRecordingHost() = default;
    // The desktop lets the program read the input of other applications.
    virtual bool accessibilityApiEnabled() const;
    // The application delegate's window-specific recording flag.
    virtual void setCurrentlyRecordingShortcutNewUI(bool on);
    // The event handler's shortcut fetch (it sets and clears the general flag).
    virtual void enableShortcutFetch();
    virtual void disableShortcutFetch();
    // The keyboard type of the last key event the keyboard handler saw.
    virtual qint64 lastUsedKeyboardType() const;

    // The host the cells use (never null); null restores the program's own.
    static PVLShortcutRecordingHost& shared();
    static void setShared(PVLShortcutRecordingHost* host);
};

// The row that records a keyboard shortcut ("PVLFormShortcutRecorder"): the recorder
// control (tag 1), the actions button of keyboard triggers, and an instruction popover
// while an empty recorder records. By the item's options it exchanges a raw dictionary
// ("RecordRawShortcut"), a binding string ("RecordActionShortcut", or any time a
// delegate is set), or nothing.
class PVLFormShortcutRecorderCell : public PVLFormConfigBaseCell, public PVLShortcutRecorderDelegate
{
    Q_OBJECT
public:
    enum class Mode
    {
        Raw,
        BindingString,
        Inactive
    };

    // The raw dictionary's keys.
    static inline const QString kKeyCode = QStringLiteral("PVLKeyCode");
    static inline const QString kKeyboardType = QStringLiteral("PVLKeyboardType");
    static inline const QString kKeyModifiers = QStringLiteral("PVLKeyModifiers");
    static inline const QString kKeyAdvancedModifiers = QStringLiteral("PVLKeyAdvancedModifiers");
    // The recording flags are cleared this long after a combination or the end.
    static constexpr double kClearFlagsDelay = 0.1;
    static constexpr int kPopoverWidth = 294;
    static constexpr int kPopoverHeight = 140;
    static constexpr int kPopoverGap = 4;
    // How much wider than its rows the configuration column may be (margins, scroll bar).
    static constexpr int kColumnMargins = 60;
    static constexpr int kBottomWithoutActions = 10;
    static constexpr int kBottomWithActions = 23;

    explicit PVLFormShortcutRecorderCell(QWidget* parent = nullptr);
    ~PVLFormShortcutRecorderCell() override;

    void setupWithFieldDictionary() override;
    // A raw dictionary, a binding string or nothing, by the mode; nothing is reported.
    void setValue(const QVariant& value) override;
    QWidget* keyView() const override;

    Mode mode() const;
    // Ends the recorder's recording.
    void stop();
    void showInstructionPopover();
    // Where the instruction popover of that size goes on the screen (its top left).
    QPoint instructionPopoverPlace(const QSize& size) const;

    PVLShortcutRecorder* keyboardShortcutRecorder() const { return m_recorder; }
    QPushButton* actionsButton() const { return m_actionsButton; }
    // The recorder's distance from the cell's bottom.
    int bottomConstraint() const { return m_bottomConstraint; }
    PVLGenericPopoverController* popoverVC() const { return m_popoverVC; }
    PVLPopover* popover() const { return m_popover; }

    // The recorder's callbacks.
    void shortcutRecorderDidBeginRecording(PVLShortcutRecorder* recorder) override;
    void shortcutRecorderDidEndRecording(PVLShortcutRecorder* recorder) override;
    void shortcutRecorderDidChangeCombination(PVLShortcutRecorder* recorder, quint64 flags, qint64 keyCode) override;
    bool shortcutRecorderIsCombinationTaken(PVLShortcutRecorder*, quint64, qint64) override { return false; }

    // The binding string of a combination: modifier codes (fn, control, option, shift,
    // command) before the key code; fn only for a key that does not carry it by itself.
    static QString bindingString(quint64 flags, qint64 keyCode);
    struct Combination
    {
        quint64 flags = 0;
        qint64 keyCode = -1;
    };
    // The combination of a binding string: the modifier prefixes in the same order, then
    // the key code; none for an empty string or one that names no key (a key code out
    // of range, a text that is no binding).
    static std::optional<Combination> combinationForBindingString(const QString& binding);
    // The raw dictionary of a combination as recorded.
    static QVariantMap rawValue(quint64 flags, qint64 keyCode, qint64 keyboardType);
    // Whether a virtual key code names a key the recorder can show and register.
    static bool isValidKeyCode(qint64 keyCode);

protected:
    // Keeps the recording hint beside the form while its window moves or changes size
    // (also when the window manager places the window after the hint showed).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCombination(qint64 flags, qint64 keyCode);
    void closeInstructionPopover();
    // The widgets whose moves and size changes move the instruction popover.
    QList<QWidget*> popoverAnchors() const;
    void clearRecordingFlagsLater();
    void report(const QVariant& value);

    QPointer<PVLShortcutRecorder> m_recorder;
    QPointer<QPushButton> m_actionsButton;
    QWidget* m_bottomSpacer = nullptr;
    int m_bottomConstraint = kBottomWithoutActions;
    QPointer<PVLGenericPopoverController> m_popoverVC;
    QPointer<PVLPopover> m_popover;
    pvl::ScopedObserver m_resignObserver;
    std::vector<pvl::Timer> m_timers;
};
