/*
 * Draws a scrolling row of clipboard clips, each as a picture button and a text button, and a
 * second scroll view that replaces the row with a menu of actions for one clip. A store
 * notification or a finished action calls loadClips(), which queues reload(); that reads the clips
 * and renderClippings() draws the first page, while scrolling to the end adds further pages. The
 * hash m_buttonClips links a button to its clip, so an action needs just its sender. Opening the
 * menu pauses the recording of copies, so each way out of an action has to turn it on again. Views
 * are touched on the main thread.
 */
#include "widgets/PVLClipboardManagerWidget.h"

#include "app/PVLColor.h"
#include "app/PVLLog.h"
#include "app/ui/PVLImageHelpers.h"
#include "app/ui/PVLSharedControls.h"
#include "clipboard/PVLClipboardCoreData.h"
#include "clipboard/PVLClipboardManager.h"
#include "clipboard/PVLClipboardOverviewVC.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/Trait.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/pasteboard/Pasteboard.h"
#include "touchbar/PVLTagView.h"
#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarItemSettings.h"
#include "touchbar/PVLTouchBarPressRecognizer.h"
#include "widgets/PVLWidgetEnvironment.h"

#include <QFileInfo>
#include <QIcon>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>

namespace {

// These keys are looked up in the row's JSON. The restore and move-to-front settings are read
// again at each paste; the others are read once in readSettings() and kept in members.
constexpr const char* kMaxCharsKey = "PVLTouchBarClipboardMaxChars";
constexpr const char* kFavoritesLastKey = "PVLTouchBarClipboardManagerShowFavoriteItemsLast";
constexpr const char* kMoveToFrontKey = "PVLTouchBarClipboardManagerMovePastedToFront";
constexpr const char* kRestoreKey = "PVLTouchBarClipboardManagerRestoreContent";
constexpr const char* kFavoriteCountKey = "PVLTouchBarClipboardManagerShowFavoriteItems";
constexpr const char* kNormalCountKey = "PVLTouchBarClipboardManagerShowNormalItems";
constexpr const char* kDefaultOptionKey = "PVLTouchBarClipboardDefaultPasteOption";

// Keys of the buttons' fixed settings.
const QString kFontSize = QStringLiteral("PVLTouchBarButtonFontSize");
const QString kFontSizeLine2 = QStringLiteral("PVLTouchBarButtonFontSizeLine2");
const QString kAlignment = QStringLiteral("PVLTouchBarButtonTextAlignment");
const QString kRadius = QStringLiteral("PVLTouchBarButtonCornerRadius");
const QString kApplyTo = QStringLiteral("PVLTouchBarApplyCornerRadiusTo");
const QString kColor = QStringLiteral("PVLTouchBarButtonColor");
const QString kOnlyIcon = QStringLiteral("PVLTouchBarOnlyShowIcon");
const QString kIconWidth = QStringLiteral("PVLTouchBarItemIconWidth");
const QString kIconHeight = QStringLiteral("PVLTouchBarItemIconHeight");
const QString kPadding = QStringLiteral("PVLTouchBarItemPadding");

// The star colour serves twice, as the title colour of the picture buttons and as the background
// of the favourite entry in the menu. The other two are backgrounds of single menu entries.
const QColor kStarColor = QColor::fromRgbF(1.0f, 0.859f, 0.382f);
const QColor kEditColor = QColor::fromRgbF(0.291f, 0.531f, 1.0f);
const QColor kDeleteColor = QColor::fromRgbF(1.0f, 0.231f, 0.188f);

// Built on first use and kept for the life of the program, so the returned reference stays valid.
const QString& logTag()
{
    static const QString tag = QLatin1String(PVLClipboardCoreData::kLogTag);
    return tag;
}

} // namespace

PVLClipboardManagerWidget::PVLClipboardManagerWidget(Gesture* row) : PVLWidgetVC(row)
{
    // Also subscribes to store updates, before any view exists. A reload that arrives that early
    // fills m_currentClippings, and renderClippings() then returns because there is no scroll view
    // yet.
    readSettings();
}

// Both objects are held by address and not owned, so they have to outlive the widget. They are set
// before readSettings() runs; without them manager() and env() fall back to the shared instances.
PVLClipboardManagerWidget::PVLClipboardManagerWidget(Gesture* row, PVLClipboardManager& manager,
                                                     PVLWidgetEnvironment& env)
    : PVLWidgetVC(row), m_manager(&manager), m_env(&env)
{
    readSettings();
}

PVLClipboardManagerWidget::~PVLClipboardManagerWidget() = default;

PVLClipboardManager& PVLClipboardManagerWidget::manager() const
{
    return m_manager ? *m_manager : PVLClipboardManager::sharedInstance();
}

PVLWidgetEnvironment& PVLClipboardManagerWidget::env() const
{
    return m_env ? *m_env : PVLWidgetEnvironment::shared();
}

void PVLClipboardManagerWidget::readSettings()
{
    const PVLTouchBarItemSettings s(json());
    m_maxChars = int(s.number(QLatin1String(kMaxCharsKey)).value_or(0));
    m_width = int(s.number(QStringLiteral("PVLTBWidgetWidth")).value_or(0));
    // The colour is kept as text because the buttons take it as a setting. A missing or unreadable
    // own colour gives way to the user default, and an empty default to a dark grey of 0.23 in
    // each channel.
    if (const QColor own = s.colour(kColor); own.isValid()) {
        m_buttonColor = s.string(kColor).value_or(QString());
    } else {
        const QString fallback =
            pvl::UserDefaults::standard().stringForKey(QStringLiteral("PVLDefaultTouchBarButtonColor"));
        m_buttonColor =
            !fallback.isEmpty() ? fallback : PVLColor::stringFromColor(QColor::fromRgbF(0.23f, 0.23f, 0.23f));
    }
    m_fontSize = s.number(kFontSize).value_or(13);
    m_fontSizeLine2 = s.number(kFontSizeLine2).value_or(10);
    m_fontColor = s.fontColor();
    m_favoritesLast = s.truth(QLatin1String(kFavoritesLastKey));
    m_favoriteCount = qint64(s.number(QLatin1String(kFavoriteCountKey)).value_or(0));
    m_normalCount = qint64(s.number(QLatin1String(kNormalCountKey)).value_or(0));
    m_defaultOption = qint64(s.number(QLatin1String(kDefaultOptionKey)).value_or(0));

    // The store may announce a clip from any thread: the reload hops to the main queue.
    QPointer<PVLClipboardManagerWidget> self(this);
    // The scoped observer ties the subscription to this widget. The notification may still have a
    // reload queued when the widget goes, so the posted block checks the QPointer again on the
    // main thread before it calls loadClips().
    auto& center = pvl::NotificationCenter::defaultCenter();
    m_updatedObserver =
        pvl::ScopedObserver(center,
                            center.addObserver(QLatin1String(PVLClipboardCoreData::kUpdatedNotification), nullptr,
                                               [self](const pvl::Notification&) {
                                                   pvl::MainThread::post([self] {
                                                       if (self)
                                                           self->loadClips();
                                                   });
                                               }));
}

// ---- the views ----------------------------------------------------------------------------

std::unique_ptr<QWidget> PVLClipboardManagerWidget::makeView()
{
    // The caller takes ownership of the root; the widget merely remembers it. loadClips() queues
    // its work, so the view is returned with an empty row and is filled in a later turn of the
    // main queue.
    auto root = std::make_unique<PVLTagView>();
    root->setGeometry(0, 0, m_width, int(kHeight));
    m_root = root.get();
    setup(root.get());
    loadClips();
    return root;
}

void PVLClipboardManagerWidget::setup(QWidget* root)
{
    // Builds the row's and the menu's scroll view alike: both cover the whole root, so one must be
    // hidden whenever the other is shown. The content starts as wide as the right margin because
    // it holds no buttons yet.
    const auto scrollView = [root] {
        auto* view = new PVLParentScrollingScrollview(root);
        view->setGeometry(root->rect());
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view->setStyleSheet(QStringLiteral("background: transparent;"));
        auto* content = new QWidget;
        content->setGeometry(0, 0, int(kRightMargin), int(kHeight));
        view->setWidget(content);
        return view;
    };
    m_scrollView = scrollView();
    m_scrollViewContent = m_scrollView->widget();
    m_actionScrollView = scrollView();
    m_actionScrollViewContent = m_actionScrollView->widget();
    m_actionScrollView->hide();
    QPointer<PVLClipboardManagerWidget> self(this);
    // The views belong to the caller of makeView() and can outlive this widget, hence the QPointer
    // check. With the scroll view as context, the connection ends when that view is destroyed.
    QObject::connect(m_scrollView->horizontalScrollBar(), &QScrollBar::valueChanged, m_scrollView, [self](int) {
        if (self)
            self->boundsDidChange();
    });
}

QList<PVLTouchBarButton*> PVLClipboardManagerWidget::rowButtons() const
{
    QList<PVLTouchBarButton*> out;
    if (m_scrollViewContent)
        out = m_scrollViewContent->findChildren<PVLTouchBarButton*>(QString(), Qt::FindDirectChildrenOnly);
    // Child order is the order of creation, not of display: a new clip's buttons are made after
    // the kept ones yet may stand first in the row. Sorting by x gives the order seen on screen.
    std::stable_sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->frame().x() < b->frame().x(); });
    return out;
}

QList<PVLTouchBarButton*> PVLClipboardManagerWidget::menuButtons() const
{
    QList<PVLTouchBarButton*> out;
    if (m_actionScrollViewContent)
        out = m_actionScrollViewContent->findChildren<PVLTouchBarButton*>(QString(), Qt::FindDirectChildrenOnly);
    std::stable_sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->frame().x() < b->frame().x(); });
    return out;
}

bool PVLClipboardManagerWidget::menuShown() const
{
    return m_actionScrollView && !m_actionScrollView->isHidden();
}

PVLClipPtr PVLClipboardManagerWidget::clipForButton(const PVLTouchBarButton* button) const
{
    // A button without an entry, such as the menu's close button or one already released, gives a
    // null clip. The actions rely on that and return early.
    return m_buttonClips.value(button);
}

void PVLClipboardManagerWidget::clearButtons(QWidget* content)
{
    if (!content)
        return;
    // The records in m_rendered point at the row's buttons, so they go together with them.
    // Clearing the menu leaves them alone, because the row behind it is still there to be shown
    // again.
    if (content == m_scrollViewContent)
        m_rendered.clear();
    for (PVLTouchBarButton* button : content->findChildren<PVLTouchBarButton*>(QString(), Qt::FindDirectChildrenOnly))
        releaseButton(button);
}

void PVLClipboardManagerWidget::releaseButton(PVLTouchBarButton* button)
{
    if (!button)
        return;
    // Dropping the hash entry first means that an action reached late through this button finds no
    // clip. The hash is keyed by address, so an entry left behind could also match a later button
    // allocated at the same place.
    m_buttonClips.remove(button);
    button->hide();
    // A tap may be on its way through this very button.
    button->setParent(nullptr);
    // Without a parent the button is no longer found by rowButtons() or menuButtons(), and nothing
    // else will delete it. Deletion waits for the event loop, since the call may come from inside
    // the button's own click handler.
    button->deleteLater();
}

PVLTouchBarButton* PVLClipboardManagerWidget::makeButton(QWidget* parent, const QString& title,
                                                         const QVariantMap& fixed, const PVLClipPtr& clip,
                                                         void (PVLClipboardManagerWidget::*action)(PVLTouchBarButton*))
{
    auto* button = new PVLTouchBarButton(parent);
    // Clip texts and previews come from any app: shown as they are, never as markup.
    button->setPlainTextTitles(true);
    button->setFixedJSON(fixed);
    button->setTitle(title);
    if (clip)
        m_buttonClips.insert(button, clip);
    QPointer<PVLClipboardManagerWidget> self(this);
    // The action is a member function pointer, called on the widget with the clicked button as its
    // argument. A null action is allowed: the close button passes one and connects its own
    // handler.
    QObject::connect(button, &PVLTouchBarButton::clicked, button, [self, action](PVLTouchBarButton* b) {
        if (self && action)
            ((*self).*action)(b);
    });
    return button;
}

QVariantMap PVLClipboardManagerWidget::fontSizes() const
{
    return {{kFontSize, m_fontSize}, {kFontSizeLine2, m_fontSizeLine2}};
}

// ---- loading and drawing ------------------------------------------------------------------

void PVLClipboardManagerWidget::later(std::function<void()> block, double seconds)
{
    // The block may capture a bare "this", because it runs only while m_alive still exists, and
    // that member dies with the widget. The check and the block run in the same turn, so a widget
    // destroyed on the main thread cannot vanish between them.
    auto guarded = [alive = std::weak_ptr<int>(m_alive), block = std::move(block)] {
        if (alive.lock())
            block();
    };
    if (seconds <= 0)
        pvl::MainThread::post(std::move(guarded));
    else
        pvl::clock().callAfter(seconds, std::move(guarded));
}

void PVLClipboardManagerWidget::loadClips()
{
    // Queued rather than direct, so that a button's click handler has returned before the row is
    // rebuilt. Calls are not merged: two calls in a row give two reloads.
    later([this] { reload(); });
}

void PVLClipboardManagerWidget::reload()
{
    PVLClipboardCoreData& store = manager().store();
    const QList<PVLClipPtr> favorites = store.favoriteClippings(m_favoriteCount);
    const QList<PVLClipPtr> normal = store.lastClippings(m_normalCount);
    // The favourites setting changes the order of the two groups, not which clips are read.
    // Drawing starts at the front of this list, so the group placed first fills the first page.
    m_currentClippings = m_favoritesLast ? normal + favorites : favorites + normal;
    renderClippings();
}

void PVLClipboardManagerWidget::renderClippings()
{
    if (!m_scrollView)
        return;
    // A redraw also closes the menu. This is how the actions that end in loadClips() bring the row
    // back without calling closeActionMenu().
    m_actionScrollView->hide();
    m_scrollView->show();
    m_renderIndex = 0;
    renderClippings(false);
    later([this] {
        // Moving the scroll bar emits valueChanged at once, which calls boundsDidChange(). The
        // flag keeps this jump to the start from being taken for a user's scroll and adding a
        // page; the rollback restores its former value when the block ends.
        const QScopedValueRollback moving(m_movingRow, true);
        m_scrollView->horizontalScrollBar()->setValue(0);
    });
}

void PVLClipboardManagerWidget::renderClippings(bool append)
{
    // Both paths turn recording on again, so any redraw ends the pause that
    // showClippingActionsForClip() began.
    manager().setRefreshDisabled(false);
    if (append) {
        // Called from a scroll bar signal, so the page is added in a later turn instead of
        // resizing the content while the bar is still reporting its move. The flag covers that
        // resize, which can move the bar again.
        later([this] {
            const QScopedValueRollback moving(m_movingRow, true);
            renderPage(false);
        });
        return;
    }
    if (!m_scrollViewContent)
        return;
    // The first page again. A clip drawn before and shown the same way keeps its buttons
    // (a new clip adds one pair, not a page): only what is new or changed is made.
    const QScopedValueRollback moving(m_movingRow, true);
    // The old records are set aside so that buttons can be picked out of them one by one. A
    // moved-from vector has no promised content, hence the clear() that follows.
    std::vector<RenderedClip> before = std::move(m_rendered);
    m_rendered.clear();
    // Maps a clip's address to its place among the old records, which makes each lookup below
    // constant in time instead of a search through the whole row.
    QHash<const PVLClip*, qsizetype> drawn;
    for (qsizetype i = 0; i < qsizetype(before.size()); ++i)
        drawn.insert(before[size_t(i)].clip.get(), i);
    m_renderIndex = 0;
    m_rowPosition = 0;
    const int end = std::min<int>(kPageSize, int(m_currentClippings.size()));
    while (m_renderIndex < end) {
        const PVLClipPtr& clip = m_currentClippings.at(m_renderIndex++);
        const auto old = drawn.constFind(clip.get());
        RenderedClip* kept = old == drawn.cend() ? nullptr : &before[size_t(*old)];
        // The record holds the values the clip had when its buttons were made, while the clip
        // itself may have changed since. After toggleFavorite(), for example, the two favourite
        // values differ and the pair is made anew with or without its star.
        if (kept && kept->icon && kept->text && kept->favorite == clip->favorite &&
            kept->previewImage == clip->previewImage && kept->copiedFrom == clip->copiedFrom &&
            kept->previewText == clip->previewText) {
            m_rendered.push_back(std::move(*kept));
            // An empty clip marks the record as taken over, so the clean-up after the loop leaves
            // its buttons alone. Records that still have a clip belong to removed or changed
            // clips, or to later pages, and lose their buttons there.
            kept->clip.reset();
        } else {
            m_rendered.push_back(makeClipButtons(clip));
        }
        placeClipButtons(m_rendered.back());
    }
    for (RenderedClip& gone : before)
        if (gone.clip)
            for (PVLTouchBarButton* button : {gone.icon.data(), gone.text.data()})
                releaseButton(button);
    fitRow();
}

void PVLClipboardManagerWidget::renderPage(bool fresh)
{
    if (!m_scrollViewContent)
        return;
    if (fresh)
        m_rowPosition = 0;
    // Continues at the index and x position where the previous page stopped. The end is capped at
    // the list's size: with three clips left, three pairs are added, and once none are left the
    // loop does nothing, so surplus calls are harmless.
    const int end = std::min<int>(m_renderIndex + kPageSize, int(m_currentClippings.size()));
    while (m_renderIndex < end) {
        m_rendered.push_back(makeClipButtons(m_currentClippings.at(m_renderIndex++)));
        placeClipButtons(m_rendered.back());
    }
    fitRow();
}

void PVLClipboardManagerWidget::fitRow()
{
    // The width has to follow m_rowPosition, because boundsDidChange() subtracts the same right
    // margin to find where the drawn clips end.
    m_scrollViewContent->setGeometry(0, 0, int(std::lround(m_rowPosition + m_scrollView->x() + kRightMargin)),
                                     int(kHeight));
}

void PVLClipboardManagerWidget::placeClipButtons(const RenderedClip& rendered)
{
    for (PVLTouchBarButton* button : {rendered.icon.data(), rendered.text.data()}) {
        const bool icon = button == rendered.icon.data();
        // The picture button takes the full row height, while the text button keeps the height its
        // own layout gave it.
        const QRectF frame(m_rowPosition, 0, button->frame().width(), icon ? kHeight : button->frame().height());
        // A button placed before (a new clip moves the row along) only moves: its frame
        // is not worked out again.
        if (!button->isHidden() && button->frame().size() == frame.size())
            button->move(frame.topLeft().toPoint());
        else
            button->setFrame(frame);
        button->show();
        // A gap of 1 joins picture and text into a pair, and 4 separates the pairs. With a picture
        // 30 wide and a text 100 wide at position 0, the text starts at 31 and the next clip at
        // 135.
        m_rowPosition += button->frame().width() + (icon ? 1 : 4);
    }
}

PVLClipboardManagerWidget::RenderedClip PVLClipboardManagerWidget::makeClipButtons(const PVLClipPtr& clip)
{
    // The picture: the clip's thumbnail, else the icon of the app it came from.
    QImage picture;
    // These sizes suit an app icon of 20 x 20. A thumbnail is larger and replaces both the size
    // and the padding below.
    double iconSize = 20;
    double padding = -10;
    if (!clip->previewImage.isEmpty()) {
        picture = PVLImageHelpers::resizedImage(QImage::fromData(clip->previewImage), QSizeF(30, 30), false);
        iconSize = 30;
        padding = -24;
    }
    if (picture.isNull()) {
        // Every clip of an app shows the same icon: read and scaled once per app.
        auto cached = m_appIcons.constFind(clip->copiedFrom);
        if (cached == m_appIcons.cend())
            cached = m_appIcons.insert(
                clip->copiedFrom,
                PVLImageHelpers::resizedImage(PVLImageHelpers::iconWithBundleIdentifier(clip->copiedFrom),
                                              QSizeF(20, 20), true));
        // The cache holds whatever the lookup returned for that app, so later clips from it do not
        // search for the icon or scale it again.
        picture = *cached;
    }

    // The star is the title in every case. For a clip that is not a favourite the icon-only
    // setting is 1, so the picture stands alone; a favourite gets 0 and shows the star as well.
    PVLTouchBarButton* icon = makeButton(m_scrollViewContent, QStringLiteral("⭑"),
                                         {{kFontSize, 16},
                                          {kFontSizeLine2, 16},
                                          {kAlignment, 1},
                                          {kRadius, 5},
                                          {kApplyTo, 1},
                                          {kOnlyIcon, clip->favorite ? 0 : 1},
                                          {kIconWidth, iconSize},
                                          {kIconHeight, iconSize},
                                          {kPadding, padding},
                                          {kColor, m_buttonColor}},
                                         clip, &PVLClipboardManagerWidget::clippingIconTapped);
    icon->setImage(picture);
    icon->setTitleColor(kStarColor);
    icon->adjustFrameForAttributedTitle();

    QVariantMap fixed = fontSizes();
    // Picture and text button differ in the corner setting, 1 and 2, the same values that left()
    // and right() use in the menu, so that the pair looks like one button rounded at its outer
    // ends.
    fixed.insert(QVariantMap{{kAlignment, 1}, {kRadius, 5}, {kApplyTo, 2}, {kColor, m_buttonColor}});
    PVLTouchBarButton* text =
        makeButton(m_scrollViewContent, labelForClip(*clip), fixed, clip, &PVLClipboardManagerWidget::clippingTapped);
    new PVLTouchBarPressRecognizer(
        text, [self = QPointer<PVLClipboardManagerWidget>(this)](PVLTouchBarPressRecognizer& recognizer) {
            if (self)
                self->pressAndHold(recognizer);
        });
    if (m_fontColor.isValid())
        text->setTitleColor(m_fontColor);
    // The width is worked out after title, font sizes and colour are set; placeClipButtons() then
    // takes it from the frame.
    text->adjustFrameForAttributedTitle();
    // Copies the shown values next to the clip. The next redraw compares them with the clip to
    // decide whether these buttons can stay.
    return {clip, clip->favorite, clip->previewImage, clip->copiedFrom, clip->previewText, icon, text};
}

QString PVLClipboardManagerWidget::labelForClip(const PVLClip& clip) const
{
    // A preview text of a single dash counts as no text, so such a clip is labelled by its source
    // further down.
    if (!clip.previewText.isEmpty() && clip.previewText != QLatin1String("-")) {
        // Two lines of the label need only the text's beginning (with room for the
        // characters at their ends); a long clip is not read as a whole for them.
        const qsizetype enough = qsizetype(std::max<qint64>(m_maxChars, 0)) * 2 + 64;
        // With a limit of 20 characters, enough is 20 * 2 + 64 = 104: a text of up to 104
        // characters is passed on whole. A limit of zero or less still leaves 64.
        if (clip.previewText.size() <= enough)
            return pvl::PVLData::truncateString(clip.previewText, m_maxChars, true, 2);
        QString label = pvl::PVLData::truncateString(clip.previewText.left(enough), m_maxChars, true, 2);
        // The shortened text may fit into two lines and come back without an ellipsis, although
        // its end was cut off here. The mark is then added by hand, and not a second time if it is
        // there already.
        if (!label.endsWith(QChar(0x2026)))
            label += QChar(0x2026);
        return label;
    }
    const QString entry = PVLImageHelpers::desktopEntryPath(clip.copiedFrom);
    if (entry.isEmpty())
        return QStringLiteral("Image");
    QString name = PVLImageHelpers::desktopEntryValue(clip.copiedFrom, QStringLiteral("Name"));
    // Without a name in the desktop entry the file name serves, up to its last dot:
    // "text.editor.desktop" gives "text.editor".
    if (name.isEmpty())
        name = QFileInfo(entry).completeBaseName();
    return QStringLiteral("Copied from %1").arg(name);
}

void PVLClipboardManagerWidget::boundsDidChange()
{
    if (!m_scrollView || !m_scrollViewContent || m_movingRow)
        return;
    // Compares the right edge of the visible part with the end of the drawn clips. With a row
    // position of 500 and a viewport 300 wide, a scroll value of 200 or more asks for the next
    // page.
    const double right = m_scrollView->horizontalScrollBar()->value() + m_scrollView->viewport()->width();
    if (right >= m_scrollViewContent->width() - kRightMargin)
        renderClippings(true);
}

// ---- taps ---------------------------------------------------------------------------------

void PVLClipboardManagerWidget::clippingTapped(PVLTouchBarButton* button)
{
    // A button of a row that is no longer shown (a long press opened the menu).
    if (!button || !button->parentWidget() || !m_scrollView || m_scrollView->isHidden())
        return;
    // The HUD appears before the paste starts, and just for a row whose trait asks for it. A
    // widget without a row or trait skips it and still pastes.
    Gesture* row = gesture();
    if (row && row->trait() && row->trait()->showHud())
        env().showHUDForGesture(row);
    switch (m_defaultOption) {
    case 1:
        return pasteAsPlainText(button);
    case 2:
        return pasteAsFile(button);
    case 3:
        return justCopy(button);
    case 4:
        return typePaste(button);
    case 5:
        return pasteAsOneLinePlainText(button);
    // Covers 0, which is also the value when nothing is configured, and any number without a case
    // of its own.
    default:
        return pasteWithFormat(button);
    }
}

void PVLClipboardManagerWidget::clippingIconTapped(PVLTouchBarButton* button)
{
    const PVLClipPtr clip = clipForButton(button);
    if (!clip)
        return;
    showClippingActionsForClip(clip);
    // The menu is built first, and the row's own child actions run in a later turn, after the
    // button's handler has returned. The gesture is looked up again then, as it may be gone.
    later([this] {
        if (Gesture* row = gesture())
            env().performActionForGestureChildren({row});
    });
}

void PVLClipboardManagerWidget::pressAndHold(PVLTouchBarPressRecognizer& recognizer)
{
    // Acts on the start of the hold alone, so one hold opens the menu once. Picture and text
    // button map to the same clip, which lets the text button go through the picture's handler. A
    // view that is not a button casts to null and finds no clip.
    if (recognizer.state() == PVLTouchBarPressRecognizer::State::Began)
        clippingIconTapped(qobject_cast<PVLTouchBarButton*>(recognizer.view()));
}

// ---- the menu -----------------------------------------------------------------------------

void PVLClipboardManagerWidget::showClippingActionsForClip(const PVLClipPtr& clip)
{
    if (!m_actionScrollView || !clip)
        return;
    m_scrollView->hide();
    m_actionScrollView->show();
    clearButtons(m_actionScrollViewContent);
    // Recording stays paused while the menu is open, so a copy made meanwhile does not reload the
    // row and close the menu under the user's finger.
    manager().setRefreshDisabled(true);

    using Action = void (PVLClipboardManagerWidget::*)(PVLTouchBarButton*);
    struct Entry
    {
        QString title;
        Action action;
        QVariantMap fixed;
        bool fontColor; // the widget's font colour when one is configured
        QColor background;
        // Space left in front of the button: 1 inside a group, 3 or 4 where a new group begins.
        double gap;
    };
    const bool picture = !clip->previewImage.isEmpty();
    const QString buttonColor = m_buttonColor;
    // left() and right() give the first and last button of a group their rounded corners, and
    // square the ones between. Values passed in are merged last and win over the defaults.
    const auto left = [](const QVariantMap& more = {}) {
        QVariantMap m{{kRadius, 5}, {kApplyTo, 1}};
        m.insert(more);
        return m;
    };
    const auto right = [](const QVariantMap& more = {}) {
        QVariantMap m{{kRadius, 5}, {kApplyTo, 2}};
        m.insert(more);
        return m;
    };
    const QVariantMap square{{kRadius, 0}, {kColor, buttonColor}};
    QList<Entry> entries{
        {QStringLiteral("Plain Text"),
         &PVLClipboardManagerWidget::pasteAsPlainText,
         left({{kColor, buttonColor}}),
         true,
         {},
         4},
        {QStringLiteral("With Format"), &PVLClipboardManagerWidget::pasteWithFormat, square, true, {}, 1},
        {QStringLiteral("As File"), &PVLClipboardManagerWidget::pasteAsFile, square, true, {}, 1},
        {QStringLiteral("Just Copy"), &PVLClipboardManagerWidget::justCopy, square, true, {}, 1},
        {QStringLiteral("Type"), &PVLClipboardManagerWidget::typePaste, square, true, {}, 1},
        {QStringLiteral("One Line"),
         &PVLClipboardManagerWidget::pasteAsOneLinePlainText,
         right({{kColor, buttonColor}}),
         true,
         {},
         1},
    };
    // With a picture, this entry becomes the rounded start of the second group. The favourite
    // entry then turns into a square middle one with a gap of 1; without a picture it is itself
    // the start, with a gap of 3.
    if (picture)
        entries << Entry{QStringLiteral("Edit Image"),
                         &PVLClipboardManagerWidget::editImage,
                         left({{kColor, PVLColor::stringFromColor(kEditColor)}}),
                         false,
                         {},
                         3};
    const QString starColor = PVLColor::stringFromColor(kStarColor);
    entries << Entry{clip->favorite ? QStringLiteral("Remove Favorite") : QStringLiteral("Make Favorite"),
                     &PVLClipboardManagerWidget::toggleFavorite,
                     picture ? QVariantMap{{kRadius, 0}, {kApplyTo, 0}, {kColor, starColor}}
                             : left({{kColor, starColor}}),
                     false,
                     {},
                     picture ? 1.0 : 3.0};
    entries << Entry{QStringLiteral("Delete"),
                     &PVLClipboardManagerWidget::deleteItem,
                     right({{kColor, PVLColor::stringFromColor(kDeleteColor)}}),
                     false,
                     {},
                     1};

    // The close button: the theme's close icon alone on black, 30 x 30 at the start.
    PVLTouchBarButton* close =
        makeButton(m_actionScrollViewContent, QStringLiteral(" "), {{kOnlyIcon, true}}, nullptr, nullptr);
    QObject::connect(close, &PVLTouchBarButton::clicked, close,
                     [self = QPointer<PVLClipboardManagerWidget>(this)](PVLTouchBarButton*) {
                         if (self)
                             self->closeActionMenu();
                     });
    close->setImage(QIcon::fromTheme(QStringLiteral("window-close")).pixmap(QSize(44, 44)).toImage());
    close->setImagePosition(PVLTouchBarButton::ImageOnly);
    close->setIconOnly(true);
    close->setBackgroundColor(Qt::black);
    close->setFrame(QRectF(0, 0, 30, 30));
    close->show();
    double x = 30;

    for (const Entry& entry : std::as_const(entries)) {
        QVariantMap fixed = entry.fixed;
        fixed.insert(fontSizes());
        PVLTouchBarButton* button = makeButton(m_actionScrollViewContent, entry.title, fixed, clip, entry.action);
        if (entry.fontColor && m_fontColor.isValid())
            button->setTitleColor(m_fontColor);
        button->adjustFrameForAttributedTitle();
        // The gap is added before the button is placed. The first entry stands at 30 + 4 = 34; if
        // it is 80 wide, x becomes 114 and the next one starts at 115.
        x += entry.gap;
        button->setFrame(QRectF(x, 0, button->frame().width(), kHeight));
        button->show();
        x += button->frame().width();
    }
    m_actionScrollViewContent->setGeometry(0, 0, int(std::lround(x + 3 + m_actionScrollView->x())), int(kHeight));
    // The same scroll view serves every clip, so it may still be scrolled to where the last menu
    // was left.
    m_actionScrollView->horizontalScrollBar()->setValue(0);
}

void PVLClipboardManagerWidget::closeActionMenu()
{
    if (!m_actionScrollView)
        return;
    m_actionScrollView->hide();
    // The row was hidden but not cleared, so it comes back as it was, at its old scroll position
    // and without a reload.
    m_scrollView->show();
    // Copies made from now on are recorded again.
    manager().setRefreshDisabled(false);
}

// ---- clip actions -------------------------------------------------------------------------

void PVLClipboardManagerWidget::pasteWithFormat(PVLTouchBarButton* sender)
{
    pasteClip(Variant::WithFormat, sender);
}

void PVLClipboardManagerWidget::pasteAsPlainText(PVLTouchBarButton* sender)
{
    pasteClip(Variant::PlainText, sender);
}

void PVLClipboardManagerWidget::pasteAsFile(PVLTouchBarButton* sender)
{
    pasteClip(Variant::File, sender);
}

void PVLClipboardManagerWidget::typePaste(PVLTouchBarButton* sender)
{
    pasteClip(Variant::Typed, sender);
}

void PVLClipboardManagerWidget::pasteAsOneLinePlainText(PVLTouchBarButton* sender)
{
    pasteClip(Variant::OneLine, sender);
}

void PVLClipboardManagerWidget::pasteClip(Variant variant, PVLTouchBarButton* sender)
{
    // The copy of the pointer is handed on to the blocks below, so the paste no longer depends on
    // the button, which a redraw may release in the meantime.
    const PVLClipPtr clip = clipForButton(sender);
    if (!clip)
        return;
    const PVLTouchBarItemSettings s(json());
    const bool restore = s.truth(QLatin1String(kRestoreKey));
    const bool moveToFront = s.truth(QLatin1String(kMoveToFrontKey));

    std::function<void()> copyBlock;
    double delay = 0;
    switch (variant) {
    case Variant::WithFormat:
    case Variant::Typed:
        // Runs when the manager gets to the copy step, not at the tap, so the clip's state is
        // tested at that moment.
        copyBlock = [clip] {
            // A clip deleted in the meantime pastes nothing, never what the pasteboard
            // happens to hold.
            if (!PVLClipActions::restoreClip(*clip))
                pvl::generalPasteboard().clearContents();
        };
        break;
    case Variant::PlainText:
    case Variant::OneLine: {
        const QString text = clip->stringForItem();
        // The text is read at the time of the tap. A null text, unlike an empty one, means there
        // is nothing to paste as plain text, and the pasteboard is left untouched.
        if (variant == Variant::PlainText && text.isNull())
            return;
        const QString pasted = variant == Variant::OneLine ? PVLClipActions::oneLine(text) : text;
        copyBlock = [pasted] {
            pvl::Pasteboard& p = pvl::generalPasteboard();
            p.clearContents();
            p.setString(pasted);
        };
        break;
    }
    case Variant::File: {
        PVLClipboardManager& m = manager();
        m.savePid();
        const QImage picture = clip->imageForItem();
        // No value means the question was cancelled; a name with an empty path means the file was
        // not written. Both end the paste before the pasteboard is touched, but just the second is
        // logged.
        const std::optional<QString> name = PVLClipActions::askFileName(!picture.isNull());
        const QString path = name ? PVLClipActions::writeClipFile(*clip, *name, picture) : QString();
        if (path.isEmpty()) {
            if (name)
                PVLLog(logTag(), "paste as file: nothing was written, nothing is pasted");
            // A cancelled or failed paste keeps nothing from being recorded.
            m.setRefreshDisabled(false);
            return;
        }
        m.hideClipboardManagerWindow();
        // Puts the new file's URL on the pasteboard rather than the clip's content, so the
        // receiving app gets a file.
        copyBlock = [path] { PVLClipboardOverviewVC::copyURLsToClipboard({QUrl::fromLocalFile(path)}); };
        delay = kFilePasteDelay;
        break;
    }
    }

    // A reload closes the menu. Pasting with format, typing and one line reload every time; plain
    // text and file do so only when the pasted clip moves to the front, and otherwise keep the
    // menu open.
    const bool reloads = moveToFront || (variant != Variant::PlainText && variant != Variant::File);
    QPointer<PVLClipboardManagerWidget> self(this);
    const auto finish = [self, clip, moveToFront, reloads] {
        if (self) {
            // The new date is stored before loadClips(), so the reload reads the clip with it. A
            // clip deleted while the paste was under way is not written to.
            if (moveToFront && !clip->isDeleted())
                self->manager().store().setDate(clip, pvl::clock().currentDateTime());
            if (reloads)
                self->loadClips();
            else
                // The menu stays shown: copies made meanwhile are recorded.
                self->manager().setRefreshDisabled(false);
        }
    };
    // The app reads the pasteboard after the keystroke reached it: with restore on, the
    // earlier content goes back once it has had the time to.
    if (restore)
        manager().pasteRestoringClipboard(delay, copyBlock, variant == Variant::Typed, finish);
    else
        manager().paste(1, delay, copyBlock, false, variant == Variant::Typed, finish);
}

void PVLClipboardManagerWidget::justCopy(PVLTouchBarButton* sender)
{
    const PVLClipPtr clip = clipForButton(sender);
    if (!clip)
        return;
    PVLClipActions::restoreClip(*clip);
    // Nothing is pasted here; the reload closes the menu and turns recording on again.
    loadClips();
}

void PVLClipboardManagerWidget::toggleFavorite(PVLTouchBarButton* sender)
{
    const PVLClipPtr clip = clipForButton(sender);
    if (!clip || clip->isDeleted())
        return;
    // Favourite clips are queried separately, so the reload can move the clip to the other group
    // as well as redraw its star.
    manager().store().setFavorite(clip, !clip->favorite);
    loadClips();
}

void PVLClipboardManagerWidget::deleteItem(PVLTouchBarButton* sender)
{
    const PVLClipPtr clip = clipForButton(sender);
    if (!clip || clip->isDeleted())
        return;
    // The reload that follows closes the menu, whose entries still refer to the deleted clip, and
    // releases the clip's buttons in the row.
    manager().store().deleteClipping(clip);
    loadClips();
}

void PVLClipboardManagerWidget::openInMarkup(PVLTouchBarButton* sender)
{
    const PVLClipPtr clip = clipForButton(sender);
    if (!clip)
        return;
    const QImage picture = clip->imageForItem();
    if (picture.isNull()) {
        PVLClipActions::tellNoPicture();
        return;
    }
    // The editor can answer after the widget is gone. The weak pointer is tested before anything
    // reaches for "this", so a late answer is dropped.
    const bool started = m_markup.edit(picture, [this, alive = std::weak_ptr<int>(m_alive)](const QImage& edited) {
        if (!alive.lock())
            return;
        if (edited.isNull()) {
            // A cancelled edit leaves the menu shown and recording on.
            manager().setRefreshDisabled(false);
            return;
        }
        pvl::Pasteboard& pasteboard = pvl::generalPasteboard();
        pasteboard.clearContents();
        // The edited picture goes to the pasteboard as PNG, and the check after it lets the
        // manager look at the pasteboard straight away. The original clip is not changed here.
        pasteboard.writeObjects({pvl::PasteboardItem{{pvl::Pasteboard::kPNG, PVLImageHelpers::pngData(edited)}}});
        manager().checkForPasteboardChanges(true);
        renderClippings();
    });
    // Without a started edit there is no result to wait for, so recording is turned on again here.
    if (!started)
        manager().setRefreshDisabled(false);
}
