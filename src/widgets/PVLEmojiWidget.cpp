/*
 * Offers a scrolling strip of emoji and pastes the one tapped. The widget builds one flat list at
 * construction, drops what the font cannot draw, and hands the rest to the strip after the view is
 * made. The strip keeps item views only around the visible part and recycles them during
 * scrolling. A tap travels from item view to strip to widget as an index, so both must hold the
 * same list in the same order. The widget then pastes, runs the gesture's action and clears the
 * selection.
 */
#include "widgets/PVLEmojiWidget.h"

#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "touchbar/PVLTagView.h"
#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarItemSettings.h"
#include "widgets/PVLEmojiCategories.h"
#include "widgets/PVLWidgetEnvironment.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHash>
#include <QMouseEvent>
#include <QRawFont>
#include <QScrollBar>
#include <QTextBoundaryFinder>

// ---- item view ----------------------------------------------------------------------------

IconTextItemView::IconTextItemView(QWidget* parent) : QWidget(parent)
{
    m_imageView = new QLabel(this);
    m_textField = new QLabel(this);
    m_textField->setFont(PVLEmojiWidget::emojiFont());
    m_textField->setAlignment(Qt::AlignCenter);
    QPalette palette = m_textField->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_textField->setPalette(palette);
    // Emoji from the settings are shown as written, never as markup.
    m_textField->setTextFormat(Qt::PlainText);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(2);
    layout->addWidget(m_imageView, 0, Qt::AlignVCenter);
    layout->addWidget(m_textField, 1, Qt::AlignVCenter);
    // A hidden label takes no room in the layout, so the text gets the full width.
    m_imageView->hide();
}

void IconTextItemView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the view is no tap, so a press can be abandoned by sliding off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit tapped(this);
}

// ---- strip --------------------------------------------------------------------------------

PVLEmojiScrubber::PVLEmojiScrubber(QWidget* parent) : PVLParentScrollingScrollview(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("background: transparent;"));
    auto* content = new QWidget;
    content->setGeometry(0, 0, 0, kItemHeight);
    setWidget(content);
    // Scrolling changes which indexes are visible, so each new position recycles views; a resize
    // does the same through resizeEvent.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutItems(); });
}

void PVLEmojiScrubber::reloadData(const QStringList& items)
{
    // Views are kept for reuse, not deleted. They remain children of the content widget, which
    // frees them in the end.
    for (IconTextItemView* item : std::as_const(m_items)) {
        item->hide();
        m_spare << item;
    }
    m_items.clear();
    m_strings = items;
    // The old index would mark an unrelated emoji in the new list.
    m_selectedIndex = -1;
    // Shrinking the content can move the scroll position and so call layoutItems at once; the
    // strings and the emptied item map must be in place before this line.
    widget()->setGeometry(0, 0, int(items.size()) * kItemWidth, kItemHeight);
    layoutItems();
}

void PVLEmojiScrubber::resizeEvent(QResizeEvent* event)
{
    PVLParentScrollingScrollview::resizeEvent(event);
    layoutItems();
}

void PVLEmojiScrubber::layoutItems()
{
    const int left = horizontalScrollBar()->value();
    // One item more than needed is laid out on each side. Scrolled by 2.5 item widths with a
    // viewport 4 widths wide, the range is 1 to 7. An empty list gives 0 to -1, so the loop below
    // adds nothing.
    const qsizetype first = std::max(0, left / kItemWidth - 1);
    const qsizetype last = std::min<qsizetype>(m_strings.size() - 1, (left + viewport()->width()) / kItemWidth + 1);
    // Views that left the range are collected first, so that the second loop can reuse them for
    // the indexes coming in.
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (it.key() < first || it.key() > last) {
            it.value()->hide();
            m_spare << it.value();
            it = m_items.erase(it);
        } else {
            ++it;
        }
    }
    for (qsizetype i = first; i <= last; ++i) {
        if (m_items.contains(i))
            continue;
        IconTextItemView* item = m_spare.isEmpty() ? nullptr : m_spare.takeLast();
        if (!item) {
            item = new IconTextItemView(widget());
            // Connected once, when a view is made; a recycled view keeps the connection.
            connect(item, &IconTextItemView::tapped, this, [this](IconTextItemView* tapped) {
                // A view stands for different emoji over time, so its index is looked up at the
                // tap and not captured. A view waiting in the spare list has none and gives -1.
                const qsizetype index = m_items.key(tapped, -1);
                if (index < 0)
                    return;
                setSelectedIndex(index);
                emit didSelectItemAtIndex(index);
            });
        }
        item->textField()->setText(m_strings.at(i));
        item->setGeometry(int(i) * kItemWidth, 0, kItemWidth, kItemHeight);
        item->show();
        m_items.insert(i, item);
    }
    // A recycled view still carries the style of its former index, so the highlight is applied
    // afresh to the whole range.
    showSelection();
}

IconTextItemView* PVLEmojiScrubber::itemViewAtIndex(qsizetype index) const
{
    // Null for an index that is not laid out at the moment, even when the list holds it.
    return m_items.value(index);
}

void PVLEmojiScrubber::setSelectedIndex(qsizetype index)
{
    // An index outside the list, -1 included, clears the selection.
    m_selectedIndex = index >= 0 && index < m_strings.size() ? index : -1;
    showSelection();
}

void PVLEmojiScrubber::showSelection()
{
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        it.value()->setStyleSheet(it.key() == m_selectedIndex
                                      ? QStringLiteral("background: rgba(255, 255, 255, 60); border-radius: 6px;")
                                      : QString());
}

void PVLEmojiScrubber::scrollItemAtIndexToLeadingEdge(qsizetype index)
{
    // The scroll bar limits the value to its range, so an index near the end stops with the last
    // emoji at the right edge.
    horizontalScrollBar()->setValue(int(std::max<qsizetype>(index, 0)) * kItemWidth);
}

// ---- widget -------------------------------------------------------------------------------

PVLEmojiWidget::PVLEmojiWidget(Gesture* row) : PVLWidgetVC(row)
{
    buildList();
}

PVLEmojiWidget::PVLEmojiWidget(Gesture* row, PVLWidgetEnvironment& env) : PVLWidgetVC(row), m_env(&env)
{
    buildList();
}

PVLEmojiWidget::~PVLEmojiWidget() = default;

PVLWidgetEnvironment& PVLEmojiWidget::env() const
{
    // Without an environment passed in, the shared one is fetched at each use.
    return m_env ? *m_env : PVLWidgetEnvironment::shared();
}

QStringList PVLEmojiWidget::recentEmoji()
{
    // A fixed list of ten; inserting an emoji does not change it.
    return {QStringLiteral("👍"), QStringLiteral("👎"), QStringLiteral("😀"), QStringLiteral("😃"), QStringLiteral("😄"),
            QStringLiteral("😁"), QStringLiteral("😆"), QStringLiteral("😅"), QStringLiteral("😂"), QStringLiteral("🤣")};
}

QStringList PVLEmojiWidget::graphemes(const QString& text)
{
    // A lone regional indicator: a flag's half, which this Qt's boundaries leave apart.
    const auto loneIndicator = [](const QString& g) {
        // An indicator takes two UTF-16 units, so the test counts code points and not the string's
        // length.
        const QList<uint> points = g.toUcs4();
        return points.size() == 1 && points.first() >= 0x1F1E6 && points.first() <= 0x1F1FF;
    };
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // True while the last entry of the result is a single indicator waiting for its second half.
    bool openFlag = false;
    while (finder.toNextBoundary() >= 0) {
        const qsizetype end = finder.position();
        if (end <= start)
            continue;
        const QString g = text.mid(start, end - start);
        start = end;
        // Indicators pair up from the left into flags.
        const bool lone = loneIndicator(g);
        // Four indicators in a row become two flags. Of three, the last stays an entry of its own.
        // Any other character in between resets the flag below, so halves that are not adjacent
        // never join.
        if (lone && openFlag) {
            out.last() += g;
            openFlag = false;
            continue;
        }
        openFlag = lone;
        out << g;
    }
    return out;
}

void PVLEmojiWidget::buildList()
{
    const PVLTouchBarItemSettings s(json());
    const QStringList recents = recentEmoji();
    m_allEmoji = graphemes(s.string(QStringLiteral("PVLTouchBarFavoriteEmoji")).value_or(QString()));
    // The setting governs only this copy at the front; the same ten follow again after food and
    // drink. An emoji can therefore occur more than once, and entries are told apart by index, not
    // by text.
    if (!s.truth(QStringLiteral("PVLTouchBarHideRecentlyUsedEmoji")))
        m_allEmoji << recents;
    m_allEmoji << PVLEmojiCategoryList(PVLEmojiCategory::People) << PVLEmojiCategoryList(PVLEmojiCategory::Nature)
               << PVLEmojiCategoryList(PVLEmojiCategory::Activity)
               << PVLEmojiCategoryList(PVLEmojiCategory::FoodAndDrink) << recents
               << PVLEmojiCategoryList(PVLEmojiCategory::TravelAndPlaces)
               << PVLEmojiCategoryList(PVLEmojiCategory::Objects) << PVLEmojiCategoryList(PVLEmojiCategory::Symbols);
    // Filtering comes last and replaces the member itself, so the indexes the strip reports fit
    // this list without translation.
    m_allEmoji = drawableEmoji(m_allEmoji, emojiFont());
}

QFont PVLEmojiWidget::emojiFont()
{
    QFont font;
    const QStringList families = QFontDatabase::families();
    QString emoji = QStringLiteral("Noto Color Emoji");
    if (!families.contains(emoji)) {
        // Without the preferred family, the first one with "Emoji" in its name serves; with none
        // at all the default font is left to draw what it can.
        const auto named = std::find_if(families.begin(), families.end(), [](const QString& family) {
            return family.contains(QLatin1String("Emoji"), Qt::CaseInsensitive);
        });
        emoji = named != families.end() ? *named : QString();
    }
    // The default family stays second, for characters the emoji font lacks; drawableEmoji tests
    // both.
    if (!emoji.isEmpty())
        font.setFamilies({emoji, font.family()});
    font.setPointSizeF(20);
    return font;
}

QStringList PVLEmojiWidget::drawableEmoji(const QStringList& emoji, const QFont& font)
{
    // Code points that only join or modify the character before them.
    const auto modifier = [](char32_t c) {
        return c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F3FB && c <= 0x1F3FF) || c == 0x20E3 ||
            (c >= 0xE0020 && c <= 0xE007F);
    };
    // Remembers the answer for each code point during this call, since the lists repeat emoji and
    // many sequences share characters.
    QHash<char32_t, bool> drawn;
    QList<QRawFont> fonts;
    for (const QString& family : font.families()) {
        QFont one = font;
        // A raw font stands for a single physical font, so each family is opened on its own to
        // have its characters tested.
        one.setFamilies({family});
        const QRawFont raw = QRawFont::fromFont(one);
        if (raw.isValid())
            fonts << raw;
    }
    QStringList out;
    out.reserve(emoji.size());
    for (const QString& e : emoji) {
        bool ok = !e.isEmpty();
        for (const char32_t c : e.toUcs4()) {
            if (!ok)
                break;
            // For a thumb with a skin tone only the thumb is looked up. The test covers the single
            // characters, not whether a joined sequence is drawn as one picture.
            if (modifier(c))
                continue;
            auto it = drawn.constFind(c);
            if (it == drawn.constEnd())
                it = drawn.insert(c, std::any_of(fonts.begin(), fonts.end(), [c](const QRawFont& raw) {
                                      return raw.supportsCharacter(c);
                                  }));
            // One character that no family supports rejects the whole emoji, and the loop stops at
            // the next pass.
            ok = *it;
        }
        if (ok)
            out << e;
    }
    return out;
}

std::unique_ptr<QWidget> PVLEmojiWidget::makeView()
{
    const PVLTouchBarItemSettings s(json());
    const bool hideBack = s.truth(QStringLiteral("PVLTouchBarEmojiHideBackButton"));
    const int offset = hideBack ? 0 : kStripOffset;
    const int width = int(s.number(QStringLiteral("PVLTBWidgetWidth")).value_or(0));

    auto view = std::make_unique<PVLTagView>();
    view->setGeometry(0, 0, width, kViewHeight);
    // The view owns the strip and the button as Qt children, so they live as long as the view
    // handed to the caller.
    m_scrubberView = new PVLEmojiScrubber(view.get());
    m_scrubberView->setObjectName(QLatin1String(kItemIdentifier));
    // A missing width reads as 0, and the offset would then make the strip's width negative.
    m_scrubberView->setGeometry(offset, 0, std::max(0, width - offset), kStripHeight);
    // The caller owns the view and may keep it longer than this widget, so the slots hold a
    // guarded pointer and do nothing once the widget is gone.
    QObject::connect(m_scrubberView, &PVLEmojiScrubber::didSelectItemAtIndex, m_scrubberView,
                     [self = QPointer<PVLEmojiWidget>(this)](qsizetype index) {
                         if (self)
                             self->didSelectItemAtIndex(index);
                     });

    if (!hideBack) {
        auto* back = new PVLTouchBarButton(view.get());
        back->setTitle(QStringLiteral("◀︎"));
        if (const auto size = s.number(QStringLiteral("PVLTouchBarButtonFontSize")))
            back->setCustomFontSize(*size);
        back->setCornerRadius(s.number(QStringLiteral("PVLTouchBarButtonCornerRadius")).value_or(6),
                              qint64(s.number(QStringLiteral("PVLTouchBarApplyCornerRadiusTo")).value_or(0)));
        const QColor background = s.colour(QStringLiteral("PVLTouchBarButtonColor"));
        back->setBackgroundColor(background.isValid() ? background : QColor::fromRgbF(0.23f, 0.23f, 0.23f));
        if (const QColor font = s.fontColor(); font.isValid())
            back->setTitleColor(font);
        back->setFrame(QRectF(0, 0, kBackButtonWidth, kStripHeight));
        QObject::connect(back, &PVLTouchBarButton::clicked, back,
                         [self = QPointer<PVLEmojiWidget>(this)](PVLTouchBarButton*) {
                             if (self)
                                 self->selectFavorites();
                         });
        m_backButton = back;
    }

    // The fill is posted to the main thread, so this method can return with the strip still empty,
    // and the widget can be gone by the time the call runs.
    pvl::MainThread::post([self = QPointer<PVLEmojiWidget>(this)] {
        if (self && self->m_scrubberView)
            self->m_scrubberView->reloadData(self->m_allEmoji);
    });
    return view;
}

void PVLEmojiWidget::didSelectItemAtIndex(qsizetype index)
{
    if (index >= 0 && index < m_allEmoji.size())
        insertSmiley(m_allEmoji.at(index));
    // The strip highlights the tapped item before it reports it. Clearing it here leaves no emoji
    // marked, so the items act like push buttons.
    if (m_scrubberView)
        m_scrubberView->setSelectedIndex(-1);
}

void PVLEmojiWidget::insertSmiley(const QString& emoji)
{
    PVLWidgetEnvironment& e = env();
    e.actuatey(int(pvl::UserDefaults::standard().integerForKey(QStringLiteral("PVLTouchBarHapticFeedback"))));
    // The paste does not depend on a gesture; the gesture's own action follows it when there is
    // one.
    e.pasteString(emoji);
    if (Gesture* row = gesture())
        e.performActionForGesture(row);
}

void PVLEmojiWidget::selectFavorites()
{
    // The favorites open the list, so index 0 is where they begin. Without any, this shows
    // whatever comes first instead.
    if (m_scrubberView)
        m_scrubberView->scrollItemAtIndexToLeadingEdge(0);
}
