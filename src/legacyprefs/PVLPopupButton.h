#pragma once

#include <QPointer>
#include <QPushButton>

#include <functional>

class QAction;
class QMenu;

// A pop-up button of the legacy window, its role given by its tag: the trigger pickers
// (0 trackpad, 1717 Magic Mouse, 3333 phone remote, 735 other triggers, 1349 filled by
// the window) fill their menus once from the vocabulary and mark the trigger types the
// selected app already uses; the action picker (1) hides the actions that do not fit the
// trigger chosen in its companion picker. Item data are trigger type or action numbers;
// items tagged 11111 keep their own image and tool tip. Closing the menu saves the store.
class PVLPopupButton : public QPushButton
{
    Q_OBJECT
public:
    static constexpr int kTrackpadPicker = 0;
    static constexpr int kActionPicker = 1;
    static constexpr int kMagicMousePicker = 1717;
    static constexpr int kRemotePicker = 3333;
    static constexpr int kOtherTriggersPicker = 735;
    static constexpr int kWindowFilledPicker = 1349;
    static constexpr qint64 kOwnImageTag = 11111;

    explicit PVLPopupButton(int tag, QWidget* parent = nullptr);

    int tag() const { return m_tag; }
    // The companion picker (for the action picker: the trigger picker of the same row).
    void setTheOtherOne(PVLPopupButton* other) { m_theOtherOne = other; }
    // The menu, prepared on first use.
    QMenu* preparedMenu();
    void menuNeedsUpdate();
    void menuDidClose();
    void removeImage();
    void selectItemAtIndex(int index);
    QAction* selectedItem() const { return m_selected; }
    qint64 selectedTag() const;
    // Adds an item with its number (the nib's items of the action picker and plain buttons).
    QAction* addItem(const QString& title, qint64 tag);

    // Whether a trigger type is used by the app (bundle identifier) alone; the trigger
    // caches of the context tracker unless replaced.
    using UsedCheck = std::function<bool(qint64 type, const QString& bundleIdentifier)>;
    static UsedCheck& usedCheck();

private:
    bool isTriggerPicker() const;
    void fillFromVocabulary();

    int m_tag;
    QMenu* m_menu;
    QPointer<PVLPopupButton> m_theOtherOne;
    QPointer<QAction> m_selected;
    bool m_prepared = false;
};
