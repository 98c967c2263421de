/*
 * Fills a touch bar widget with one of two views: a scrolling row of a month's days, or one day's
 * items with buttons to step, go back and add an event. loadCalendarItems reads the month on a
 * worker thread and posts the days back to buildMonthRow, which is skipped if a newer load or a
 * day view has taken over. showEvents likewise queues buildDayView. Both views fill the same
 * scroll content after clearContent. Day cells are cached between rows, so calendar changes,
 * midnight and the next item's end clear that cache before rebuilding.
 */
#include "widgets/PVLCalendarWidgetVC.h"

#include "app/PVLColor.h"
#include "app/PVLLog.h"
#include "app/ui/PVLSharedControls.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/MainThread.h"
#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarItemSettings.h"
#include "touchbar/PVLTouchBarScrolling.h"
#include "widgets/PVLCalendarService.h"
#include "widgets/PVLCalendarWidgetSupport.h"
#include "widgets/PVLDateFormatter.h"
#include "widgets/PVLTouchBarCalendarBadgeView.h"

#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QThreadPool>
#include <QTimeZone>

using pvl::CalendarItem;
namespace support = PVLCalendarWidgetSupport;

namespace {

const QString kRadius = QStringLiteral("PVLTouchBarButtonCornerRadius");
const QString kApplyTo = QStringLiteral("PVLTouchBarApplyCornerRadiusTo");
const QString kColour = QStringLiteral("PVLTouchBarButtonColor");
const QString kAlignment = QStringLiteral("PVLTouchBarButtonTextAlignment");
const QString kFontSize = QStringLiteral("PVLTouchBarButtonFontSize");
const QString kFontSize2 = QStringLiteral("PVLTouchBarButtonFontSizeLine2");
// Marks a widget in the scroll content as a day cell and holds its cache key. clearContent and
// dayCells use it to tell cells from the placeholder and the item buttons.
const char* const kCellKeyProperty = "pvlCalendarCellKey";

QString colourString(const QColor& c)
{
    return PVLColor::stringFromColor(c);
}

// The grey of the navigation group, black, and the day view's grey.
QString navigationGrey()
{
    return colourString(QColor::fromRgbF(0.23f, 0.23f, 0.23f, 1.0f));
}
QString black()
{
    return colourString(QColor(Qt::black));
}
QString dayViewGrey()
{
    return colourString(QColor::fromRgbF(0.235f, 0.238f, 0.238f, 1.0f));
}

double seconds(const QDateTime& d)
{
    // The formatters and the clock count in seconds, Qt in milliseconds: 1500 ms becomes 1.5.
    return double(d.toMSecsSinceEpoch()) / 1000.0;
}

// A fixed look: corner radius, the corners it goes on (none: all) and the background.
QVariantMap looks(double radius, std::optional<qint64> corners, const QString& colour)
{
    QVariantMap fixed{{kRadius, radius}};
    if (corners)
        fixed.insert(kApplyTo, *corners);
    if (!colour.isEmpty())
        fixed.insert(kColour, colour);
    return fixed;
}

// The month reads and their neighbours' prefetches.
QThreadPool& loads()
{
    // Made on first use and not deleted, so no pool destructor runs at exit. Two jobs run at a
    // time; further ones queue.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

// Whether the day is a weekend day as the user's locale counts working days.
bool isWeekend(const QDate& date)
{
    // QLocale lists the working days, so the weekend is whatever is left over: with a working week
    // from Sunday to Thursday it is Friday and Saturday.
    return !QLocale::system().weekdays().contains(Qt::DayOfWeek(date.dayOfWeek()));
}

} // namespace

// Blocks until the queued reads and prefetches have finished. The jobs hold the service by bare
// pointer, so a service passed to the constructor must stay alive until then. Results already
// posted to the main thread are still delivered afterwards.
void PVLCalendarWidgetVC::waitForLoads()
{
    loads().waitForDone();
}

PVLCalendarWidgetVC::PVLCalendarWidgetVC(Gesture* row, PVLCalendarService* service)
    : PVLWidgetVC(row), m_service(service)
{
    // The lambda can hold a bare this because observeUpdates tests the object on the main thread
    // before calling it.
    m_calendarObserver = support::observeUpdates(this, "CALENDAR UDPATEDW", [this] { calendarDidChange(); });
    const QVariantMap settings = json();
    const PVLTouchBarItemSettings s(settings);
    // A missing width counts as 0 and the rest is held between 0 and the bar's width, so -50 also
    // gives 0.
    m_width = int(
        std::clamp(s.number(QStringLiteral("PVLTBWidgetWidth")).value_or(0), 0.0, PVLTouchBarItemSettings::kBarWidth));
    m_locale = support::widgetLocale();
    m_dayNameFormatter = std::make_unique<PVLDateFormatter>(QStringLiteral("E"), m_locale);
    m_yearFormatter = std::make_unique<PVLDateFormatter>(QStringLiteral("MMM"), m_locale);
    const QString dateFormat = support::stringSetting(settings, "PVLTouchBarCalendarDateFormat");
    // A format of fewer than two characters gives way to the locale's short date. buildDayView
    // looks at the same setting's length to decide whether the weekday is put in front.
    m_shortDateFormatter = std::make_unique<PVLDateFormatter>(
        dateFormat.size() >= 2 ? dateFormat : PVLDateFormatter::shortDatePattern(m_locale), m_locale);
    const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    m_dayNameFormatter->setTimeZoneName(zone);
    m_shortDateFormatter->setTimeZoneName(zone);
    // Offset 0 belongs with monthNameForNumber, which formats a UTC date; the other two formatters
    // work in the system's zone because they are given real days.
    m_yearFormatter->setTimeZoneOffset(0);
    // Colours that do not parse take the defaults.
    m_todayHighlightColor = s.colour(QStringLiteral("PVLTouchBarCalendarTodayHighlightColor")).isValid()
        ? support::stringSetting(settings, "PVLTouchBarCalendarTodayHighlightColor")
        : colourString(QColor::fromRgbF(0.527f, 0.442f, 1.0f, 1.0f));
    // Left empty when the setting does not parse; buildMonthRow then uses the navigation grey for
    // weekends.
    if (s.colour(QStringLiteral("PVLTouchBarCalendarWeekendHighlightColor")).isValid())
        m_weekendHighlightColor = support::stringSetting(settings, "PVLTouchBarCalendarWeekendHighlightColor");
    m_calNames = support::calendarNames(settings);
    m_fontSizeLine1 = s.buttonFontSize().value_or(13);
    m_fontSizeLine2 = s.fontSizeLine2().value_or(10);
}

// Cells parked by clearContent have no parent widget, so nothing but the cache would delete them.
// The timers are cancelled first so that neither refresh stays pending.
PVLCalendarWidgetVC::~PVLCalendarWidgetVC()
{
    m_nextEventRefreshBlock.cancel();
    m_midnight.cancel();
    clearDayCellCache();
}

PVLCalendarService& PVLCalendarWidgetVC::service()
{
    return m_service ? *m_service : *PVLCalendarService::sharedInstance();
}

QString PVLCalendarWidgetVC::dayName(const QDateTime& date) const
{
    return m_dayNameFormatter->format(seconds(date));
}

std::unique_ptr<QWidget> PVLCalendarWidgetVC::makeView()
{
    auto view = std::make_unique<PVLTagView>();
    view->setGeometry(0, 0, m_width, int(kHeight));
    view->setDelegate(this);
    // Set before viewDidLoad, which parents the containers to m_tagView and takes its size from
    // it.
    m_tagView = view.get();
    viewDidLoad();
    return view;
}

void PVLCalendarWidgetVC::viewDidLoad()
{
    m_leftContainer = new QWidget(m_tagView);
    m_leftContainer->setGeometry(0, 0, 0, int(kHeight));
    auto* scroll = new PVLParentScrollingScrollview(m_tagView);
    scroll->setGeometry(m_tagView->rect());
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    m_scrollViewContent = new QWidget;
    // Only a starting width: buildMonthRow and buildDayView resize the content to what they have
    // laid out.
    m_scrollViewContent->setGeometry(0, 0, 1200, int(kHeight));
    scroll->setWidget(m_scrollViewContent);
    // With a mouse the days past the widget's width are reached with the wheel or a drag.
    new PVLTouchBarScrolling(scroll);
    m_scrollView = scroll;
    const QDate today = support::today();
    m_currentMonth = today.month();
    m_currentYear = today.year();
}

// The view passed in is not looked at, so any move rebuilds. With the today view switched on, the
// month row is skipped and its navigation group is not built until showMonthView first runs. If
// the service gives no day for today, nothing is added.
void PVLCalendarWidgetVC::didMoveToSuperview(PVLTagView*)
{
    if (support::boolSetting(json(), "PVLTouchBarCalendarTodayView")) {
        m_scrollView->show();
        if (const PVLCalendarDayRef today = service().todaysDayWithEventsForCalendars(m_calNames))
            showEvents(today->events, today, true);
        return;
    }
    showMonthView();
}

// ---- month row

PVLTouchBarButton* PVLCalendarWidgetVC::navigationButton(QPointer<PVLTouchBarButton>& slot, const QString& title,
                                                         std::function<void()> action)
{
    // The action is connected only when the button is created; a later call with a filled slot
    // changes the title and drops the new action. Handlers of reused buttons must therefore read
    // the current state, such as m_shownDay, instead of capturing a day.
    if (!slot) {
        slot = new PVLTouchBarButton;
        QObject::connect(slot.data(), &PVLTouchBarButton::clicked, slot.data(),
                         [action = std::move(action)] { action(); });
    }
    slot->setTitle(title);
    return slot;
}

// The two arrows use local slots, so each call makes new ones. showMonthView therefore calls this
// only while the left container has no children.
void PVLCalendarWidgetVC::buildNavigationGroup()
{
    QPointer<PVLCalendarWidgetVC> self(this);
    double x = 0;
    // The looks are set before the frame is measured, since they carry the font size. Each button
    // starts one pixel after the one before: widths of 30, 50 and 30 start at 0, 31 and 82 and
    // make the group 113 wide.
    auto place = [&](PVLTouchBarButton* button, const QVariantMap& fixed) {
        button->setParent(m_leftContainer);
        button->setFixedJSON(fixed);
        button->adjustFrameForAttributedTitle();
        button->setFrame(QRectF(x, 0, button->frame().width(), button->frame().height()));
        button->show();
        x += button->frame().width() + 1;
    };
    QPointer<PVLTouchBarButton> back, forward;
    QVariantMap arrow = looks(5, 1, navigationGrey());
    arrow.insert(kFontSize, 16);
    place(navigationButton(back, QStringLiteral("⟨"),
                           [self] {
                               if (self)
                                   self->goBackward();
                           }),
          arrow);
    // The month title does nothing when tapped.
    place(navigationButton(m_monthButton, monthNameForNumber(m_currentMonth), [] {}), looks(0, 0, navigationGrey()));
    arrow.insert(kApplyTo, 2);
    place(navigationButton(forward, QStringLiteral("⟩"),
                           [self] {
                               if (self)
                                   self->goForward();
                           }),
          arrow);
    m_leftContainer->setGeometry(0, 0, int(std::lround(x)), int(kHeight));
}

void PVLCalendarWidgetVC::dropDayViewButtons()
{
    for (QPointer<PVLTouchBarButton>* slot :
         {&m_prevDayButton, &m_nextDayButton, &m_backToMonthButton, &m_newEventButton}) {
        delete slot->data();
        *slot = nullptr;
    }
    // Forgetting the day also cancels a day view that is still queued, because showEvents compares
    // its day with m_shownDay before building.
    m_shownDay.reset();
}

// Brings back the month row from any state: closes a day view, builds the navigation group if
// needed and starts a load. The row itself appears later, when the worker's result arrives.
void PVLCalendarWidgetVC::showMonthView()
{
    // The containers used below are made in viewDidLoad, so the view is asked for first; a
    // calendar change can arrive before the widget is on the bar.
    view();
    m_leftContainer->show();
    dropDayViewButtons();
    if (m_leftContainer->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty())
        buildNavigationGroup();
    loadCalendarItems();
    m_scrollView->show();
}

void PVLCalendarWidgetVC::clearContent()
{
    if (!m_scrollViewContent)
        return;
    // A cell is kept only if the cache still holds this very widget under its key. It loses its
    // parent here, and from then on the cache is its only owner until buildMonthRow parents it
    // again.
    for (QWidget* child : m_scrollViewContent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        // Cached cells stay for the next row; everything else goes.
        if (child->property(kCellKeyProperty).isValid() &&
            m_cachedDayButtons.value(child->property(kCellKeyProperty).toString()) == child)
            child->setParent(nullptr);
        else
            delete child;
    }
}

// Deletes cells that are on show as well as parked ones; Qt takes a deleted child out of its
// parent. The QPointers turn null when a cell has already gone, and deleting null does nothing.
void PVLCalendarWidgetVC::clearDayCellCache()
{
    for (const QPointer<QWidget>& cell : std::as_const(m_cachedDayButtons))
        delete cell.data();
    m_cachedDayButtons.clear();
}

// Shows a placeholder at once and fetches the month in the background. It reads m_currentMonth and
// m_currentYear, so callers set both first.
void PVLCalendarWidgetVC::loadCalendarItems()
{
    view();
    dropDayViewButtons();
    const int left = m_leftContainer->width();
    // The row takes what the navigation group leaves, after a gap of 3: in a widget 400 wide with
    // a group of 113 it starts at 116 and is 284 wide. The width stops at 0 when the group fills
    // the widget.
    m_scrollView->setGeometry(left + 3, 0, std::max(0, m_tagView->width() - left - 3), m_tagView->height());
    clearContent();
    auto* placeholder = new PVLTouchBarButton(m_scrollViewContent);
    placeholder->setFixedJSON(looks(6, std::nullopt, black()));
    placeholder->setTitle(pvl::localizedString("Loading Calendar Events..."));
    placeholder->adjustFrameForAttributedTitle();
    placeholder->show();
    scheduleMidnightRedraw();

    // The worker gets copies, since the members may change on the main thread while it reads. It
    // carries the QPointer along but does not look through it.
    const int month = m_currentMonth;
    const int year = m_currentYear;
    const std::optional<QStringList> names = m_calNames;
    PVLCalendarService* svc = &service();
    // Each load takes a new number. After three quick taps on an arrow only the result whose
    // number still equals m_loadToken is laid out.
    const quint64 token = ++m_loadToken;
    ++m_loading;
    QPointer<PVLCalendarWidgetVC> self(this);
    loads().start([svc, month, year, names, token, self] {
        const std::optional<QList<PVLCalendarDayRef>> days = svc->listOfDaysForMonth(month, year, names);
        pvl::MainThread::post([self, days, token] {
            if (!self)
                return;
            // Counted down before the token is compared, so that an overtaken load is still taken
            // off the count.
            --self->m_loading;
            // Only the last month asked for is shown.
            if (token != self->m_loadToken || self->dayViewShown())
                return;
            self->buildMonthRow(days.value_or(QList<PVLCalendarDayRef>()));
        });
        // The neighbours' months into the service's cache, for the arrows.
        const int next = nextMonth(month);
        const int previous = previousMonth(month);
        // The year moves along with the wrap: from December 2026 the next month is 1 of 2027, from
        // January 2026 the previous one is 12 of 2025. The results are dropped here, as the calls
        // are made for the service's cache.
        svc->listOfDaysForMonth(next, next == 1 ? year + 1 : year, names);
        svc->listOfDaysForMonth(previous, previous == 12 ? year - 1 : year, names);
    });
}

// Lays the cells out from left to right, links neighbouring days for the day view's arrows, puts
// the next item after today's cell and finally picks the scroll position. An empty list leaves an
// empty row.
void PVLCalendarWidgetVC::buildMonthRow(const QList<PVLCalendarDayRef>& days)
{
    clearContent();
    m_nextItemButton = nullptr;
    const QVariantMap settings = json();
    const bool showNext = support::boolSetting(settings, "PVLTouchBarCalendarShowNextEvent");
    const qint64 kind = support::integerSetting(settings, "PVLTouchBarCalendarItemsToShow");
    const QDate today = support::today();
    const QString weekendColour = m_weekendHighlightColor.isEmpty() ? navigationGrey() : m_weekendHighlightColor;
    QPointer<PVLCalendarWidgetVC> self(this);

    double x = 0;
    // F is true while the previous day was the first day of a weekend; the test further down moves
    // it on to the current day. T becomes the scroll position that leaves 15 pixels before today's
    // cell, and D the width of today's cell with its next item. Both stay 0 in a month without
    // today.
    bool F = false;
    double T = 0;
    double D = 0;
    PVLCalendarDayRef previous;
    PVLTouchBarButton* previousButton = nullptr;
    for (qsizetype i = 0; i < days.size(); ++i) {
        const PVLCalendarDayRef& day = days[i];
        const int n = int(i + 1);
        // The link forward owns the next day while the link back is weak, so the chain forms no
        // ownership cycle. previousDay in openDay must therefore be locked and may come back
        // empty.
        if (previous) {
            previous->nextDay = day;
            day->previousDay = previous;
        }
        const QString weekday = dayName(day->dayDate);
        const QDate date = day->dayDate.toLocalTime().date();
        const bool isToday = date == today;
        // The weekday's name, day, month and year, so the 5th of January 2026 is looked up as
        // "Mon|5|1|2026" where the weekday reads "Mon". Colours, badge and position are not part
        // of the key.
        const QString key = QStringLiteral("%1|%2|%3|%4").arg(weekday).arg(n).arg(m_currentMonth).arg(m_currentYear);

        std::optional<CalendarItem> next;
        if (isToday && showNext) {
            // The service takes an int, so the 64-bit kind is clamped rather than cut: 4294967297
            // would otherwise wrap to 1 and ask for timed events. fitsKind then checks the answer
            // against the unclamped kind.
            next = service().nextEvent(*day, int(std::clamp<qint64>(kind, INT_MIN, INT_MAX)));
            if (next && !support::fitsKind(*next, kind))
                next.reset();
            if (next)
                scheduleNextEventRefresh(*next);
        }

        const bool weekend = isWeekend(date);
        // Traced over Friday to Monday with a weekend of Saturday and Sunday: F is false, true,
        // false, false. So on a weekend day F tells the first day (true) from the second (false).
        if (!F) {
            F = weekend;
        } else if (weekend) {
            F = false;
        } else {
            // The weekend had just one day, as when the month starts on a Sunday. Its button was
            // built as the opening half of a pair and now gets the closing corners, keeping its
            // colour.
            if (previousButton)
                previousButton->setFixedJSON(looks(5, 2, colourString(previousButton->backgroundColor())));
            F = false;
        }

        QString colour = black();
        if (isToday) {
            colour = m_todayHighlightColor;
            T = x - 15;
        }

        // A cached cell comes back as it was built: same position, colours, badge and tap target.
        // Whatever changes one of these has to call clearDayCellCache before the row is rebuilt.
        QWidget* cell = m_cachedDayButtons.value(key).data();
        PVLTouchBarButton* button = nullptr;
        if (cell) {
            button = dayButtonOf(cell);
        } else {
            cell = new QWidget;
            cell->setProperty(kCellKeyProperty, key);
            cell->setGeometry(int(std::lround(x)), 0, int(kCellWidth), int(kHeight));
            button = new PVLTouchBarButton(cell);
            if (weekend && !isToday)
                colour = weekendColour;
            QVariantMap fixed;
            // The first weekend day takes corner setting 1, as the back arrow does, and the second
            // takes 2, as the forward arrow does. When the next item follows the second day, the
            // cell has radius 0 and the item's button closes the group instead.
            if (weekend)
                fixed = F ? looks(5, 1, colour) : next ? looks(0, 0, colour) : looks(5, 2, colour);
            else
                fixed = looks(5, isToday && !day->events.isEmpty() && next ? 1 : 0, colour);
            button->setFixedJSON(fixed);
            button->setTitle(QString::number(n));
            QObject::connect(button, &PVLTouchBarButton::clicked, button, [self, day] {
                if (self)
                    self->calendarButtonTapped(day);
            });
            auto* badge = new PVLTouchBarCalendarBadgeView(cell);
            badge->setGeometry(cell->rect());
            badge->setDay(weekday);
            badge->setBadge(day->events.isEmpty() ? QString() : QString::number(day->events.size()));
            button->setFrame(QRectF(0, 0, kCellWidth, kHeight));
            button->setImage(button->image());
            button->show();
            badge->raise();
            badge->show();
            m_cachedDayButtons.insert(key, cell);
        }
        cell->setParent(m_scrollViewContent);
        cell->show();
        x += cell->width() + 1;

        if (isToday) {
            D = button ? button->width() : kCellWidth;
            if (next && !day->events.isEmpty()) {
                // False only when today is the first weekend day: the second day's cell follows,
                // so the item button has radius 0 and a gap of 1. Otherwise it ends the group with
                // radius 5 and a gap of 4.
                const bool closes = !(F && weekend);
                QVariantMap fixed = looks(5 * closes, 2 * closes, m_todayHighlightColor);
                fixed.insert(kFontSize, m_fontSizeLine1);
                fixed.insert(kFontSize2, m_fontSizeLine2);
                fixed.insert(kAlignment, 1);
                auto* nextButton = new PVLTouchBarButton(m_scrollViewContent);
                // Item text is shown as plain characters, so markup in a title is not interpreted.
                nextButton->setPlainTextTitles(true);
                nextButton->setFixedJSON(fixed);
                nextButton->setTitle(service().eventDescriptionWithFormat(
                                         support::stringSetting(settings, "PVLTouchBarCalendarDisplayFormat"), *next,
                                         true, support::stringSetting(settings, "PVLTouchBarCalendarTimeFormat")),
                                     support::resizedIcon(gesture(), settings));
                // The handler keeps its own copy, because next ends with this pass of the loop
                // while the button lives on.
                const CalendarItem item = *next;
                QObject::connect(nextButton, &PVLTouchBarButton::clicked, nextButton, [self, item] {
                    if (self)
                        self->showEvent(item);
                });
                nextButton->adjustFrameForAttributedTitle();
                nextButton->setFrame(QRectF(x, 0, nextButton->frame().width(), nextButton->frame().height()));
                nextButton->show();
                x += nextButton->frame().width() + (closes ? 4 : 1);
                D += nextButton->frame().width();
                m_nextItemButton = nextButton;
            } else if (!weekend) {
                x += 4;
            }
        }
        previous = day;
        previousButton = button;
    }
    // Resized only: the scroll area keeps the content where its scroll bar says.
    m_scrollViewContent->resize(int(std::lround(x)), int(kHeight));

    const double V = m_scrollView->viewport()->width();
    // If today lies within the first viewport width, the row scrolls to just before it. Otherwise
    // today's group is brought to the right edge: with today at 600, T is 585, and with V 400 and
    // D 100 the point is 100 + 185 + 30 = 315. The view then ends at 715, 15 past the group's end
    // at 700.
    m_scrollPoint = T <= V ? T : D + (T - V) + 30;
    // Back from a day view: where the row was when the day view opened.
    if (m_restoreScrollPosition) {
        // Used once and then cleared, so the next month change goes by today's position again.
        m_scrollPoint = *m_restoreScrollPosition;
        m_restoreScrollPosition.reset();
    }
    QPointer<QScrollArea> scroll(m_scrollView);
    const int point = int(std::lround(m_scrollPoint));
    // setValue holds the point to the scroll bar's range, which depends on the content's new size.
    // The -15 that results when today is the first cell therefore ends up at the start of the row.
    pvl::MainThread::post([scroll, point] {
        if (scroll)
            scroll->horizontalScrollBar()->setValue(point);
    });
}

// Has the row rebuilt once the shown item has run out. The previous timer is cancelled before
// anything else, so at most one is pending, even when no new one is set.
void PVLCalendarWidgetVC::scheduleNextEventRefresh(const CalendarItem& item)
{
    m_nextEventRefreshBlock.cancel();
    m_nextEventRefreshBlock = pvl::Timer();
    const double d = service().eventEndSecondsFromNowForRefresh(&item);
    // An item that has already caused a refresh sets no second timer. Without this test, a rebuild
    // that finds the same item again could go on scheduling itself.
    if (d <= 0 || m_refreshedStartForEventUUID == item.calendarItemIdentifier)
        return;
    QPointer<PVLCalendarWidgetVC> self(this);
    const QString identifier = item.calendarItemIdentifier;
    m_nextEventRefreshBlock = pvl::clock().callAfter(d, [self, identifier] {
        if (!self)
            return;
        self->m_refreshedStartForEventUUID = identifier;
        // The cells after today stand where the old item button's width put them, so they have to
        // be built anew.
        self->clearDayCellCache();
        self->showMonthView();
    });
}

void PVLCalendarWidgetVC::scheduleMidnightRedraw()
{
    // Today's cell is coloured when it is built: at local midnight the row is built again,
    // so that today moves on (an open day view stays; going back rebuilds the row).
    m_midnight.cancel();
    const QDateTime now = pvl::clock().currentDateTime().toLocalTime();
    const QDateTime midnight(now.date().addDays(1), QTime(0, 0));
    // At least one second, so that half a second before midnight gives 1.0 instead of a timer that
    // fires at once. Taking the difference between two points in time also gets days of 23 or 25
    // hours right.
    const double delay = std::max(1.0, seconds(midnight) - pvl::clock().now());
    QPointer<PVLCalendarWidgetVC> self(this);
    m_midnight = pvl::clock().callAfter(delay, [self] {
        if (!self)
            return;
        // The cache goes even while a day view is open, so the row built on return has the new day
        // highlighted. In that case only the timer is set again; loadCalendarItems would set it by
        // itself.
        self->clearDayCellCache();
        if (self->dayViewShown())
            self->scheduleMidnightRedraw();
        else
            self->loadCalendarItems();
    });
}

QString PVLCalendarWidgetVC::monthNameForNumber(int month) const
{
    // The middle of the month at noon UTC names the month in every zone.
    const QDateTime middle(QDate(2001, std::clamp(month, 1, 12), 15), QTime(12, 0), QTimeZone::utc());
    // Only the month's name comes from the fixed date, so its year 2001 does not matter; the
    // second line is m_currentYear. Callers must have updated the year before asking for the
    // title.
    return m_yearFormatter->format(seconds(middle)) + QStringLiteral("\n%1").arg(m_currentYear);
}

// Landing on 12 means that January was left, so the year goes down by one. Month and year are both
// settled before the load and the new title read them.
void PVLCalendarWidgetVC::goBackward()
{
    m_currentMonth = previousMonth(m_currentMonth);
    if (m_currentMonth == 12)
        --m_currentYear;
    loadCalendarItems();
    if (m_monthButton)
        m_monthButton->setTitle(monthNameForNumber(m_currentMonth));
}

// The mirror of goBackward: landing on 1 means that December was left, and the year goes up.
void PVLCalendarWidgetVC::goForward()
{
    m_currentMonth = nextMonth(m_currentMonth);
    if (m_currentMonth == 1)
        ++m_currentYear;
    loadCalendarItems();
    if (m_monthButton)
        m_monthButton->setTitle(monthNameForNumber(m_currentMonth));
}

// Badges and tap targets in cached cells still belong to the old items, so the cache is emptied
// before the row loads. An open day view gives way to the month row.
void PVLCalendarWidgetVC::calendarDidChange()
{
    clearDayCellCache();
    showMonthView();
}

void PVLCalendarWidgetVC::calendarButtonTapped(const PVLCalendarDayRef& day)
{
    if (day)
        showEvents(day->events, day);
}

QList<QWidget*> PVLCalendarWidgetVC::dayCells() const
{
    QList<QWidget*> out;
    if (!m_scrollViewContent)
        return out;
    for (QWidget* child : m_scrollViewContent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->property(kCellKeyProperty).isValid())
            out << child;
    // Sorted by position, since children are listed in the order they were parented and not by
    // where they stand.
    std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    return out;
}

// Looks at direct children only; gives null for a null cell or one without a button.
PVLTouchBarButton* PVLCalendarWidgetVC::dayButtonOf(QWidget* cell)
{
    return cell ? cell->findChild<PVLTouchBarButton*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// ---- day view

void PVLCalendarWidgetVC::showEvents(const QList<CalendarItem>& items, const PVLCalendarDayRef& day, bool)
{
    if (!day)
        return;
    view();
    m_leftContainer->hide();
    // Where the month row stood; days stepped through later keep it.
    if (!dayViewShown())
        m_previousScrollPosition = m_scrollView->horizontalScrollBar()->value();
    // Set after the scroll position is saved, and before the build is queued, which compares
    // against it.
    m_shownDay = day;
    const QList<CalendarItem> kept =
        support::filteredByKind(items, support::integerSetting(json(), "PVLTouchBarCalendarItemsToShow"));
    QPointer<PVLCalendarWidgetVC> self(this);
    // The day is compared by identity, so a build overtaken by another day or by the month row
    // does nothing. If the forward arrow is tapped twice before the first build runs, only the
    // second day is laid out.
    pvl::MainThread::post([self, kept, day] {
        if (self && self->m_shownDay == day)
            self->buildDayView(kept, day);
    });
}

// Places the four navigation buttons directly on the widget and the day's items in the scroll
// content beside them. Stepping from day to day reuses the four buttons and changes their titles
// and looks.
void PVLCalendarWidgetVC::buildDayView(const QList<CalendarItem>& items, const PVLCalendarDayRef& day)
{
    clearContent();
    m_nextItemButton = nullptr;
    const QVariantMap settings = json();
    QPointer<PVLCalendarWidgetVC> self(this);
    double x = 0;
    auto place = [&](PVLTouchBarButton* button, const QVariantMap& fixed, double gapAfter) {
        button->setParent(m_tagView);
        button->setFixedJSON(fixed);
        button->adjustFrameForAttributedTitle();
        button->setFrame(QRectF(x, 0, button->frame().width(), button->frame().height()));
        button->show();
        button->raise();
        x += button->frame().width() + gapAfter;
    };

    QVariantMap arrow = looks(5, 1, dayViewGrey());
    arrow.insert(kFontSize, 16);
    // These handlers read m_shownDay at the time of the tap, since the button and its connection
    // survive from one day to the next.
    place(navigationButton(m_prevDayButton, QStringLiteral("⟨"),
                           [self] {
                               if (self && self->m_shownDay)
                                   self->previousDay(self->m_shownDay);
                           }),
          arrow, 1);

    const QString dateFormat = support::stringSetting(settings, "PVLTouchBarCalendarDateFormat");
    const QString date = m_shortDateFormatter->format(seconds(day->dayDate));
    // A format of up to two characters gets an arrow and the weekday in front: "dd" on 5 January
    // gives "▲", the weekday and "05". A longer one such as "dd.MM" stands alone as "05.01".
    const QString title = dateFormat.size() < 3 ? QStringLiteral("▲ %1 %2").arg(dayName(day->dayDate), date) : date;
    const bool isToday = day->dayDate.toLocalTime().date() == support::today();
    QVariantMap dateLooks =
        looks(0, std::nullopt, isToday && !m_todayHighlightColor.isEmpty() ? m_todayHighlightColor : QString());
    dateLooks.insert(kFontSize, 13);
    dateLooks.insert(kFontSize2, 13);
    place(navigationButton(m_backToMonthButton, title,
                           [self] {
                               if (self)
                                   self->goBack();
                           }),
          dateLooks, 1);

    QVariantMap plusLooks = looks(0, std::nullopt, dayViewGrey());
    plusLooks.insert(kFontSize, m_fontSizeLine1);
    plusLooks.insert(kFontSize2, m_fontSizeLine2);
    place(navigationButton(
              m_newEventButton,
              QStringLiteral("<html><span style=\"color:white; font-size:16; font-weight:bold;\">+</span></html>"),
              [self] {
                  if (self && self->m_shownDay)
                      self->addNewEvent(self->m_shownDay);
              }),
          plusLooks, 1);

    arrow.insert(kApplyTo, 2);
    place(navigationButton(m_nextDayButton, QStringLiteral("⟩"),
                           [self] {
                               if (self && self->m_shownDay)
                                   self->nextDay(self->m_shownDay);
                           }),
          arrow, 1);

    // The scroll area keeps the widget's full width and so reaches past its right edge by x; the
    // content is widened by the same amount at the end to make up for it.
    m_scrollView->setGeometry(int(std::lround(x)), 0, m_tagView->width(), m_tagView->height());

    double position = 5;
    const QString format = support::stringSetting(settings, "PVLTouchBarCalendarDisplayFormat");
    const QString timeFormat = support::stringSetting(settings, "PVLTouchBarCalendarTimeFormat");
    QList<PVLTouchBarButton*> buttons;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const CalendarItem& item = items[i];
        // The items form one rounded group: a single item has radius 5 with no corner setting, the
        // first of several takes setting 1 and those after it radius 0. The last is closed once
        // all are placed.
        const bool only = items.size() == 1;
        QVariantMap fixed = only ? looks(5, std::nullopt, support::calendarColourString(item))
            : i == 0             ? looks(5, 1, support::calendarColourString(item))
                                 : looks(0, std::nullopt, support::calendarColourString(item));
        fixed.insert(kAlignment, 1);
        fixed.insert(kFontSize, m_fontSizeLine1);
        fixed.insert(kFontSize2, m_fontSizeLine2);
        auto* button = new PVLTouchBarButton(m_scrollViewContent);
        button->setPlainTextTitles(true);
        button->setFixedJSON(fixed);
        button->setTitle(service().eventDescriptionWithFormat(format, item, false, timeFormat),
                         support::resizedIcon(gesture(), settings));
        QObject::connect(button, &PVLTouchBarButton::clicked, button, [self, item] {
            if (self)
                self->showEvent(item);
        });
        button->adjustFrameForAttributedTitle();
        button->setFrame(QRectF(position, 0, button->frame().width(), button->frame().height()));
        button->show();
        position += button->frame().width() + 1;
        buttons << button;
    }
    if (buttons.size() > 1) {
        PVLTouchBarButton* last = buttons.last();
        // Starts from a copy of the button's current looks, so its calendar colour and font sizes
        // stay and only radius and corners change.
        QVariantMap fixed = last->fixedJSON();
        fixed.insert(kRadius, 5);
        fixed.insert(kApplyTo, 2);
        last->setFixedJSON(fixed);
    }
    if (items.isEmpty()) {
        auto* none = new PVLTouchBarButton(m_scrollViewContent);
        QVariantMap fixed = looks(5, std::nullopt, black());
        fixed.insert(kAlignment, 1);
        none->setFixedJSON(fixed);
        none->setTitle(pvl::localizedString("No Events"));
        // The notice carries the day it stands for: a new event goes on that day.
        QObject::connect(none, &PVLTouchBarButton::clicked, none, [self, day] {
            if (self)
                self->addNewEvent(day);
        });
        none->adjustFrameForAttributedTitle();
        none->setFrame(QRectF(5, 0, none->frame().width(), none->frame().height()));
        none->show();
        position = 5 + none->frame().width() + 1;
    }
    // The extra width lets the last item scroll into sight. With the area at 150 in a widget 400
    // wide, 250 pixels show; items ending at 600 make the content 750, the furthest scroll is 350,
    // and 350 + 250 reaches 600.
    m_scrollViewContent->resize(int(std::lround(position + m_scrollView->x())), int(kHeight));
    m_scrollView->horizontalScrollBar()->setValue(0);
}

QList<PVLTouchBarButton*> PVLCalendarWidgetVC::eventButtons() const
{
    // Empty unless a day view is shown. On a day without items the list holds the "No Events"
    // notice.
    QList<PVLTouchBarButton*> out;
    if (!m_scrollViewContent || !dayViewShown())
        return out;
    out = m_scrollViewContent->findChildren<PVLTouchBarButton*>(QString(), Qt::FindDirectChildrenOnly);
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->frame().x() < b->frame().x(); });
    return out;
}

void PVLCalendarWidgetVC::openDay(const PVLCalendarDayRef& from, int step)
{
    if (!from)
        return;
    // Days of a loaded month are linked, so stepping inside it needs no read. At the month's ends,
    // or when the weak link back has expired, the day is loaded below: one step on from 31 January
    // gives 1 February.
    PVLCalendarDayRef linked = step < 0 ? from->previousDay.lock() : from->nextDay;
    if (linked) {
        showEvents(linked->events, linked);
        return;
    }
    // One calendar day on, at its own local midnight (a fixed step of 86,400 s would land
    // an hour off across a change of daylight-saving time).
    auto day = std::make_shared<PVLCalendarDay>();
    day->dayDate = QDateTime(from->dayDate.toLocalTime().date().addDays(step), QTime(0, 0));
    // When the service returns nothing the day keeps an empty list, and the view shows the "No
    // Events" notice.
    if (const auto items = service().loadAppointmentsFromDate(day->dayDate, 1, m_calNames))
        day->events = *items;
    showEvents(day->events, day);
}

void PVLCalendarWidgetVC::previousDay(const PVLCalendarDayRef& day)
{
    openDay(day, -1);
}

void PVLCalendarWidgetVC::nextDay(const PVLCalendarDayRef& day)
{
    openDay(day, 1);
}

void PVLCalendarWidgetVC::goBack()
{
    clearContent();
    // The row comes back where it was when the day view opened.
    m_restoreScrollPosition = m_previousScrollPosition;
    // The load started here ends in buildMonthRow, which is where the saved position is applied.
    showMonthView();
}

// Serves both the plus button and the "No Events" notice; the settings are read at the time of the
// tap and decide which application takes the new event.
void PVLCalendarWidgetVC::addNewEvent(const PVLCalendarDayRef& day)
{
    if (day)
        support::addEventOnDay(service(), day->dayDate, json());
}

// Handles taps on the month row's next item as well as on the day view's items.
void PVLCalendarWidgetVC::showEvent(const CalendarItem& item)
{
    support::openItem(service(), item, json());
}
