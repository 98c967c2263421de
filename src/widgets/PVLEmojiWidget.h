#pragma once

#include "app/ui/PVLSharedControls.h"
#include "widgets/PVLWidgetVC.h"

#include <QFont>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QStringList>

class PVLTouchBarButton;
class PVLWidgetEnvironment;

// One item of the emoji strip: an image view (empty here) and a label with the emoji.
class IconTextItemView : public QWidget
{
    Q_OBJECT
public:
    explicit IconTextItemView(QWidget* parent = nullptr);
    QLabel* imageView() const { return m_imageView; }
    QLabel* textField() const { return m_textField; }

signals:
    void tapped(IconTextItemView* item);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* m_imageView = nullptr;
    QLabel* m_textField = nullptr;
};

// The strip of the emoji widget: a horizontal row of item views, 44 x 30 each, that
// scrolls by touch only (the wheel is dropped, like PVLParentScrollingScrollview's).
// Item views exist for the items in sight only (the list holds some 1900 emoji) and are
// reused as the strip scrolls. A tap selects an item and tells the delegate; the
// selected index is -1 without one.
class PVLEmojiScrubber : public PVLParentScrollingScrollview
{
    Q_OBJECT
public:
    static constexpr int kItemWidth = 44;
    static constexpr int kItemHeight = 30;

    explicit PVLEmojiScrubber(QWidget* parent = nullptr);

    // Shows the strings, one item per element.
    void reloadData(const QStringList& items);
    qsizetype numberOfItems() const { return m_strings.size(); }
    // The item view of an item in sight; null for any other.
    IconTextItemView* itemViewAtIndex(qsizetype index) const;
    qsizetype selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(qsizetype index);
    // Scrolls so that the item is at the leading edge.
    void scrollItemAtIndexToLeadingEdge(qsizetype index);

signals:
    void didSelectItemAtIndex(qsizetype index);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Places item views on the items in sight.
    void layoutItems();
    void showSelection();

    QStringList m_strings;
    // Item views by the index they show.
    QHash<qsizetype, IconTextItemView*> m_items;
    QList<IconTextItemView*> m_spare;
    qsizetype m_selectedIndex = -1;
};

// The bar's emoji widget (type 640): a back button and a horizontally scrolling strip
// of emoji (the favourites, the recently used emoji, the seven categories). A tap on an
// emoji plays the haptic feedback, pastes the emoji into the frontmost app and runs the
// trigger's actions. Built once, when it is created. Main thread.
class PVLEmojiWidget : public PVLWidgetVC
{
    Q_OBJECT
public:
    static constexpr qint64 kType = 640;
    static constexpr int kViewHeight = 32;
    static constexpr int kStripHeight = 30;
    static constexpr int kBackButtonWidth = 40;
    static constexpr int kStripOffset = 45;
    static constexpr const char* kItemIdentifier = "Scrubby";

    explicit PVLEmojiWidget(Gesture* row);
    PVLEmojiWidget(Gesture* row, PVLWidgetEnvironment& env);
    ~PVLEmojiWidget() override;

    // The recently used emoji: this system keeps none, so these ten.
    static QStringList recentEmoji();
    // A text split into user-perceived characters (a flag or a joined sequence stays one).
    static QStringList graphemes(const QString& text);
    // The font the strip draws in: the installed colour emoji font ("Noto Color Emoji"
    // on Debian, else any family named for emoji) at 20 points, else the default font.
    static QFont emojiFont();
    // The emoji the font draws: those with a code point that it has no glyph for (joiners,
    // variation selectors and skin tones aside) are left out, so that none shows as an
    // empty box.
    static QStringList drawableEmoji(const QStringList& emoji, const QFont& font);

    const QStringList& allEmoji() const { return m_allEmoji; }
    PVLEmojiScrubber* scrubberView() const { return m_scrubberView; }
    // Null when hidden by the settings.
    PVLTouchBarButton* backButton() const { return m_backButton; }

    // A tap on the strip's item at the index: the emoji's tap, then the selection is
    // cleared so the same emoji can be tapped again at once.
    void didSelectItemAtIndex(qsizetype index);
    // The tap: haptic feedback, the paste, the trigger's actions.
    void insertSmiley(const QString& emoji);
    // The back button: the strip back at its first emoji.
    void selectFavorites();

protected:
    std::unique_ptr<QWidget> makeView() override;

private:
    PVLWidgetEnvironment& env() const;
    void buildList();

    PVLWidgetEnvironment* m_env = nullptr;
    QStringList m_allEmoji;
    PVLEmojiScrubber* m_scrubberView = nullptr;
    PVLTouchBarButton* m_backButton = nullptr;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
