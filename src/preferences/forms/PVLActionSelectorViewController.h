#pragma once

#include "actions/PVLSelectorItem.h"
#include "preferences/forms/PVLFormItem.h"
#include "preferences/forms/PVLFormShortcutRecorderCell.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTreeView>
#include <QWidget>

class Gesture;
class PVLActionSelectorModel;
class PVLFormConfigBaseCell;
class PVLLegacySelectorWindow;
class PVLSearchField;
class PVLSelectorPopoverCell;
class QKeyEvent;

// The list of the selector: takes the keyboard focus whenever asked; rows are drawn by
// the selector's row painter (backgrounds, separators, the selection frame).
class PVLActionSelectorOutlineView : public QTreeView
{
    Q_OBJECT
public:
    explicit PVLActionSelectorOutlineView(QWidget* parent = nullptr);
};

// The content of the selector popover: a search field over a list of a catalogue's
// categories and entries (the predefined-action tree, the trigger catalogue or the
// other-trigger catalogue, chosen by the opening button's tag). The user narrows the list
// by searching, moves through it with the keyboard and chooses an entry, which is
// reported to the selector cell that opened the popover (the current preferences window)
// or to the legacy window's handlers. The entry 264 of the action tree is an inline
// keyboard-shortcut recorder row.
class PVLActionSelectorViewController : public QWidget, public PVLFormShortcutRecorderDelegate
{
    Q_OBJECT
public:
    explicit PVLActionSelectorViewController(QWidget* parent = nullptr);
    ~PVLActionSelectorViewController() override;

    // The modes, by the opening button's tag.
    static constexpr int kModeActions = 0;
    static constexpr int kModeTriggers = 1;
    static constexpr int kModeOtherTriggers = 6;
    static constexpr qint64 kRecorderEntry = 264;
    static inline const QString kRecorderLayout = QStringLiteral("PVLFormShortcutRecorder");

    // Mac key codes of the keys the list reacts to.
    static constexpr int kKeyReturn = 36;
    static constexpr int kKeySpace = 49;
    static constexpr int kKeyDown = 125;
    static constexpr int kKeyUp = 126;
    // The key code of a key event (-1 for other keys).
    static int keyCodeOfEvent(const QKeyEvent* event);

    // The delay of the initial selection in the action tree.
    static constexpr double kInitialSelectionDelay = 0.1;

    PVLSearchField* searchField() const { return m_searchField; }
    PVLActionSelectorOutlineView* outlinView() const { return m_outline; }
    const QList<PVLSelectorItem>& nodes() const { return m_nodes; }
    const QList<PVLSelectorItem>& tempNodes() const { return m_tempNodes; }

    // The window that opened the popover: the legacy window (a PVLLegacySelectorWindow)
    // or the root preferences window.
    QObject* parentWC() const { return m_parentWC; }
    void setParentWC(QObject* window) { m_parentWC = window; }
    PVLSelectorPopoverCell* popoverCell() const;
    void setPopoverCell(PVLSelectorPopoverCell* cell);
    QAbstractButton* openingButton() const { return m_openingButton; }
    void setOpeningButton(QAbstractButton* button) { m_openingButton = button; }
    Gesture* currentlySelectedGesture() const { return m_gesture; }
    // Also takes the row's trigger type and the bundle identifier of one of its apps.
    void setCurrentlySelectedGesture(Gesture* row);
    qint64 currentlySelectedGestureType() const { return m_gestureType; }
    const QString& currentAppName() const { return m_currentAppName; }
    const QString& previousSearchValue() const { return m_previousSearchValue; }
    PVLFormConfigBaseCell* shortcutRecorder() const;

    // The legacy window when it opened the popover; null for the current window.
    PVLLegacySelectorWindow* legacyWindow() const;

    // Rebuilds the list for the opening button's mode and the row, and selects the row's
    // entry (see the source for the delays).
    void setup();
    void selectItemWithTag(qint64 tag, const QString& identifier = QString());
    // The entry of a list index; null for an invalid index.
    const PVLSelectorItem* representedAction(const QModelIndex& index) const;
    // The list index of the selected row (invalid: none).
    QModelIndex selectedIndex() const;

    // The list's click on a row.
    void clicked(const QModelIndex& index);
    // The search field's action: filters the list by its text.
    void textChanged();
    // The key monitor: true when the event is consumed.
    bool keyMonitorDown(QKeyEvent* event);
    // Chooses an entry and reports it.
    void selectSelectorItem(const PVLSelectorItem& item);
    // The inline recorder row's report of a recorded binding string.
    void changeValueForFormElement(const PVLFormItemPtr& item, const QVariant& newValue) override;
    bool popoverShouldClose() const;

    // The inline recorder's control takes the keyboard focus and starts recording.
    void startInlineRecording();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class ListKind
    {
        None,
        Actions,
        Triggers
    };

    int mode() const;
    void reloadOutline();
    void placeRecorderRows();
    void actOnSelectedRow();
    void toggle(const QModelIndex& index, bool animated);
    void addKeyMonitor();
    void removeKeyMonitor();
    QString standardSelector() const;
    bool isTriggerList() const { return m_listKind == ListKind::Triggers; }
    // Runs fn on the main queue after the delay while this controller lives.
    void later(double delay, std::function<void(PVLActionSelectorViewController&)> fn);

    PVLSearchField* m_searchField = nullptr;
    PVLActionSelectorOutlineView* m_outline = nullptr;
    PVLActionSelectorModel* m_model = nullptr;
    QList<PVLSelectorItem> m_nodes;
    QList<PVLSelectorItem> m_tempNodes;
    bool m_showingFullList = true;
    ListKind m_listKind = ListKind::None;
    // Guarded: the cell and the window may go while the shared selector stays.
    QPointer<QObject> m_parentWC;
    QPointer<QObject> m_popoverCell;
    QPointer<QAbstractButton> m_openingButton;
    Gesture* m_gesture = nullptr;
    qint64 m_gestureType = 0;
    QString m_currentAppName;
    QString m_previousSearchValue;
    QPointer<PVLFormConfigBaseCell> m_shortcutRecorder;
    // The time stamp (nanoseconds) of the key acting on the selected row while it acts.
    quint64 m_actingKeyTime = 0;
    bool m_keyMonitor = false;
    bool m_viewLoaded = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    friend class PVLActionSelectorModel;
    friend class PVLActionSelectorRowPainter;
};
