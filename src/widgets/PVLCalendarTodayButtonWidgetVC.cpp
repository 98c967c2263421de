/*
 * Shows today as a row of buttons: an optional date button with a badge, then either one item or a
 * list of them. Being placed in a view, a calendar change and the refresh timer all lead to
 * updateEvent, which posts rebuild to the main thread. A rebuild asks the service for the day,
 * deletes the old child widgets, lays out new ones from left to right, announces the new frame and
 * sets one timer for the item that decides the next change. The date part must be built before the
 * items, because they are placed after its width.
 */
#include "widgets/PVLCalendarTodayButtonWidgetVC.h"

#include "app/PVLLog.h"
#include "model/Gesture.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/MainThread.h"
#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarContainerView.h"
#include "touchbar/PVLTouchBarItemSettings.h"
#include "widgets/PVLCalendarService.h"
#include "widgets/PVLCalendarWidgetSupport.h"
#include "widgets/PVLDateFormatter.h"
#include "widgets/PVLTouchBarCalendarBadgeView.h"
#include "widgets/PVLWidgetEnvironment.h"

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

// The mode of "PVLTouchBarCalendarShowNextEvent": 0 nothing, 1 the next item, 1000 all
// of today's items, 1001 the remaining ones (any other value of 2 or more is 1000).
qint64 modeOf(const QVariantMap& json)
{
    const qint64 mode = support::integerSetting(json, "PVLTouchBarCalendarShowNextEvent");
    if (mode < 1)
        return 0;
    if (mode == 1 || mode == 1001)
        return mode;
    return 1000;
}

double seconds(const QDateTime& d)
{
    return double(d.toMSecsSinceEpoch()) / 1000.0;
}

} // namespace

PVLCalendarTodayButtonWidgetVC::PVLCalendarTodayButtonWidgetVC(Gesture* row, PVLCalendarService* service)
    : PVLWidgetVC(row), m_service(service)
{
    m_calendarObserver = support::observeUpdates(this, "CALENDAR UDPATED", [this] { calendarDidChange(); });
    const QVariantMap settings = json();
    // Font sizes and calendar names are read once here, while rebuild reads the other settings
    // afresh each time. Without a setting the lines get sizes 13 and 10.
    m_fontSizeLine2 = double(PVLTouchBarItemSettings(settings).fontSizeLine2().value_or(10));
    m_fontSizeLine1 = PVLTouchBarItemSettings(settings).buttonFontSize().value_or(13);
    m_dayNameFormatter = std::make_unique<PVLDateFormatter>(QStringLiteral("E"), support::widgetLocale());
    m_calendarNames = support::calendarNames(settings);
}

PVLCalendarTodayButtonWidgetVC::~PVLCalendarTodayButtonWidgetVC()
{
    // A pending refresh must not outlive the widget.
    m_refresh.cancel();
}

PVLCalendarService& PVLCalendarTodayButtonWidgetVC::service()
{
    // Falls back to the shared service at each call, so a widget made without a service does not
    // create the shared one before it is needed.
    return m_service ? *m_service : *PVLCalendarService::sharedInstance();
}

std::unique_ptr<QWidget> PVLCalendarTodayButtonWidgetVC::makeView()
{
    auto view = std::make_unique<PVLTagView>();
    // The view starts with no width; rebuild gives it one once the buttons are measured.
    view->setGeometry(0, 0, 0, int(kHeight));
    view->setDelegate(this);
    // Only a borrowed pointer: the caller owns the view, and the item buttons are made as its
    // children.
    m_tagView = view.get();
    return view;
}

void PVLCalendarTodayButtonWidgetVC::didMoveToSuperview(PVLTagView*)
{
    updateEvent();
}

void PVLCalendarTodayButtonWidgetVC::calendarDidChange()
{
    updateEvent();
}

void PVLCalendarTodayButtonWidgetVC::updateEvent()
{
    // The posted call can run after the widget is gone; the guarded pointer then turns it into
    // nothing.
    QPointer<PVLCalendarTodayButtonWidgetVC> self(this);
    pvl::MainThread::post([self] {
        if (self)
            self->rebuild();
    });
}

QList<PVLTouchBarButton*> PVLCalendarTodayButtonWidgetVC::itemButtons() const
{
    QList<PVLTouchBarButton*> out;
    // Buttons deleted in the meantime leave null pointers in the list, which are skipped.
    for (const QPointer<PVLTouchBarButton>& b : m_itemButtons)
        if (b)
            out << b.data();
    return out;
}

PVLTouchBarButton* PVLCalendarTodayButtonWidgetVC::makeItemButton(const QString& title, const QVariantMap& fixed)
{
    auto* button = new PVLTouchBarButton(m_tagView);
    // Titles come from calendar files: never HTML, never an icon placeholder.
    button->setPlainTextTitles(true);
    button->setFixedJSON(fixed);
    button->setTitle(title, support::resizedIcon(gesture(), json()));
    // Comes after the title and the settings, because the fitted size depends on them; callers
    // read the frame to place the button.
    button->adjustFrameForAttributedTitle();
    m_itemButtons << button;
    return button;
}

void PVLCalendarTodayButtonWidgetVC::rebuild()
{
    QWidget* view = this->view();
    // No day while the machine sleeps: the widget keeps what it shows.
    const PVLCalendarDayRef day = service().todaysDayWithEventsForCalendars(m_calendarNames);
    if (!day)
        return;

    view->setGeometry(view->x(), 0, 0, int(kHeight));
    // Only direct children are deleted, since each takes its own children with it; a recursive
    // search would leave pointers to widgets already freed.
    for (QWidget* child : view->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    m_itemButtons.clear();

    const QVariantMap settings = json();
    const qint64 mode = modeOf(settings);
    const qint64 kind = support::integerSetting(settings, "PVLTouchBarCalendarItemsToShow");
    const bool always = support::boolSetting(settings, "PVLTouchBarCalendarShowNextEventAlways");
    const bool calendarColour = support::boolSetting(settings, "PVLTouchBarCalendarUseCalendarColor");
    const QString format = support::stringSetting(settings, "PVLTouchBarCalendarDisplayFormat");
    const QString timeFormat = support::stringSetting(settings, "PVLTouchBarCalendarTimeFormat");

    std::optional<CalendarItem> single;
    QList<CalendarItem> items;
    if (mode == 1) {
        // Clamped because a plain narrowing could wrap into a valid restriction: 4294967297 would
        // become 1, whereas INT_MAX matches no pass and yields no item.
        single = service().nextEvent(*day, int(std::clamp<qint64>(kind, INT_MIN, INT_MAX)));
        if (single && kind >= 1 && !support::fitsKind(*single, kind))
            single.reset();
    } else if (mode >= 2) {
        // Both list modes filter by kind in the same way. The first remaining item also becomes
        // the single one, which affects the date button's corners, the button shown under the
        // always setting and the refresh time.
        const QList<CalendarItem> source = mode == 1001 ? service().remainingEvents(*day) : day->events;
        items = support::filteredByKind(source, kind);
        if (!items.isEmpty())
            single = items.first();
    }

    const bool datePart = support::boolSetting(settings, "PVLTouchBarCalendarShowDate");
    if (datePart)
        buildDatePart(*day, single, mode);
    const double dateWidth = datePart && m_dateContainer ? m_dateContainer->width() : 0;

    // The background of an item: its calendar's colour when asked for, else the item
    // colour of the settings, else the grey.
    const QString configuredColour = PVLTouchBarItemSettings(settings).buttonColor().isValid()
        ? support::stringSetting(settings, "PVLTouchBarButtonColor")
        : support::greyColourString();
    auto colourFor = [&](const std::optional<CalendarItem>& item) {
        return item && calendarColour ? support::calendarColourString(*item) : configuredColour;
    };

    // The always setting wins over the list modes: mode 1000 with it shows one button, for the
    // first item or the notice that none is left. In mode 1 without an item and without that
    // setting, neither branch runs and only the date part, if any, remains.
    const bool singleItem = (single && mode == 1) || (mode >= 1 && always);
    if (singleItem) {
        const QString c = colourFor(single);
        QVariantMap fixed = settings;
        if (datePart && (single || mode != 0)) {
            // Counterpart of the corner choice in buildDatePart. Beside a date part the item
            // button gets the value 2 and the date button 1. A setting of 1 instead gives the item
            // button a radius of 0, just as a setting of 2 does for the date button.
            if (support::integerSetting(settings, "PVLTouchBarApplyCornerRadiusTo") == 1) {
                fixed.insert(kApplyTo, 0);
                fixed.insert(kRadius, 0);
            } else {
                fixed.insert(kApplyTo, 2);
            }
        }
        fixed.insert(kFontSize, m_fontSizeLine1);
        fixed.insert(kFontSize2, m_fontSizeLine2);
        fixed.insert(kAlignment, 1);
        fixed.insert(kColour, c);
        // Inserted after the default alignment of 1, so an alignment in the settings wins.
        if (settings.contains(kAlignment))
            fixed.insert(kAlignment, settings.value(kAlignment));
        PVLTouchBarButton* button = nullptr;
        if (single) {
            button = makeItemButton(service().eventDescriptionWithFormat(format, *single, true, timeFormat), fixed);
            // The click handler keeps its own copy, because the local item is gone when rebuild
            // returns.
            const CalendarItem item = *single;
            QPointer<PVLCalendarTodayButtonWidgetVC> self(this);
            QObject::connect(button, &PVLTouchBarButton::clicked, button, [self, item] {
                if (self)
                    self->showEvent(item);
            });
        } else {
            button = makeItemButton(pvl::localizedString("No More Events"), fixed);
            button->setBackgroundColor(PVLTouchBarItemSettings(fixed).colour(kColour));
            QPointer<PVLCalendarTodayButtonWidgetVC> self(this);
            // The handler shares ownership of the day, which therefore lives as long as the
            // button's connection.
            const PVLCalendarDayRef shownDay = day;
            QObject::connect(button, &PVLTouchBarButton::clicked, button, [self, shownDay] {
                if (self)
                    self->addEvent(shownDay);
            });
        }
        support::attachPressRecognizer(button, gesture());
        // One unit separates the date part from the button. With a date part 30 wide and a fitted
        // title 80 wide, the button starts at 31 and the view becomes 111 wide.
        const double x = datePart ? dateWidth + 1 : 0;
        const QRectF fitted = button->frame();
        button->setFrame(QRectF(x, fitted.y(), fitted.width(), fitted.height()));
        button->show();
        view->setGeometry(view->x(), 0, int(std::lround(x + fitted.width())), int(kHeight));
    } else if (mode >= 2) {
        // The view's width was reset to 0 above and set by buildDatePart to that of the date
        // container, so it is the starting point here.
        double x = datePart ? view->width() + 1 : 0;
        const PVLTouchBarItemSettings s(settings);
        const std::optional<double> radius = s.number(kRadius);
        const qint64 applyTo = support::integerSetting(settings, "PVLTouchBarApplyCornerRadiusTo");
        // r1 is for the first button and r2 for the last. With a radius of 8, a setting of 1 gives
        // 8 and 5, a setting of 2 gives 5 and 8, and 0 gives 8 for both. Without a radius both are
        // 5.
        const double r1 = !radius || applyTo > 1 ? 5 : *radius;
        const double r2 = radius && (applyTo == 0 || applyTo == 2) ? *radius : 5;
        // Builds a new map instead of copying the settings, so list buttons take over no other
        // setting, such as a fixed width. Without a corner value the key is left out altogether.
        auto looks = [&](double corner, std::optional<qint64> corners, const QString& colour) {
            QVariantMap fixed{{kRadius, corner},
                              {kColour, colour},
                              {kAlignment, 1},
                              {kFontSize, m_fontSizeLine1},
                              {kFontSize2, m_fontSizeLine2}};
            if (corners)
                fixed.insert(kApplyTo, *corners);
            return fixed;
        };
        for (qsizetype i = 0; i < items.size(); ++i) {
            const CalendarItem& item = items[i];
            const QString c = colourFor(item);
            // Only a first button without a date part before it gets r1; the others start with
            // radius 0. Of three items without a date part, the first gets r1 with 1, the second 0
            // with 2, and the third is restyled after the loop.
            const QVariantMap fixed = i > 0 || datePart
                ? looks(0, 2, c)
                : looks(r1, items.size() >= 2 ? std::optional<qint64>(1) : std::nullopt, c);
            PVLTouchBarButton* button =
                makeItemButton(service().eventDescriptionWithFormat(format, item, false, timeFormat), fixed);
            QPointer<PVLCalendarTodayButtonWidgetVC> self(this);
            QObject::connect(button, &PVLTouchBarButton::clicked, button, [self, item] {
                if (self)
                    self->showEvent(item);
            });
            const QRectF fitted = button->frame();
            button->setFrame(QRectF(x, 0, fitted.width(), fitted.height()));
            button->show();
            // The gap is added after each button, the last one included: widths of 50 and 60
            // without a date part place the buttons at 0 and 51 and make the view 112 wide.
            x += fitted.width() + 1;
        }
        // The last button gets the end radius r2 once the row is complete, keeping the colour read
        // back from its own settings. A lone item without a date part is both first and last, so
        // it gets the corner value 0 instead of 2.
        if (!m_itemButtons.isEmpty()) {
            PVLTouchBarButton* last = m_itemButtons.last();
            const qint64 lastCorners = items.size() == 1 && !datePart ? 0 : 2;
            last->setFixedJSON(looks(r2, lastCorners, last->fixedJSON().value(kColour).toString()));
        }
        view->setGeometry(view->x(), 0, int(std::lround(x)), int(kHeight));
    }

    // Posted only now, when the view has its final width, so whoever lays out the bar reads the
    // new size.
    pvl::NotificationCenter::defaultCenter().post(QLatin1String(PVLTouchBarContainerView::kForceUpdateTouchBarFrames));
    scheduleRefresh(single);
}

void PVLCalendarTodayButtonWidgetVC::buildDatePart(const PVLCalendarDay& day, const std::optional<CalendarItem>& single,
                                                   qint64 mode)
{
    const QVariantMap settings = json();
    QWidget* view = this->view();
    auto* container = new QWidget(view);
    container->setGeometry(0, 0, int(kDateWidth), int(kHeight));
    // Kept for rebuild, which reads its width to place the items.
    m_dateContainer = container;

    QVariantMap fixed = settings;
    const qint64 applyTo = support::integerSetting(settings, "PVLTouchBarApplyCornerRadiusTo");
    // With no item button to come, the date button keeps the configured corners. Otherwise it gets
    // the half that matches its neighbour.
    if (!single && !support::boolSetting(settings, "PVLTouchBarCalendarShowNextEventAlways")) {
        fixed.insert(kApplyTo, applyTo);
    } else if (mode != 0) {
        if (applyTo == 2) {
            fixed.insert(kApplyTo, 0);
            fixed.insert(kRadius, 0);
        } else {
            fixed.insert(kApplyTo, 1);
        }
    }
    // The date button's width is set below to kDateWidth, so the fixed-width setting is taken out
    // of its copy.
    fixed.remove(QStringLiteral("PVLTouchBarButtonUseFixedWidth"));

    auto* button = new PVLTouchBarButton(container);
    button->setFixedJSON(fixed);
    button->setTitle(QString::number(day.dayDate.date().day()));
    button->setGesture(gesture());
    button->setRepresentedObject(gesture());
    QPointer<PVLCalendarTodayButtonWidgetVC> self(this);
    QObject::connect(button, &PVLTouchBarButton::clicked, button, [self] {
        if (self)
            self->calendarButtonTapped();
    });
    m_dateButton = button;

    auto* badge = new PVLTouchBarCalendarBadgeView(container);
    badge->setGeometry(container->rect());
    badge->setTextColor(button->titleColor());
    // Set at each build because the system's zone can change while the formatter lives on.
    // Midnight in Berlin is still the evening before in New York, so an old zone could show the
    // wrong weekday.
    m_dayNameFormatter->setTimeZoneName(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    badge->setDay(m_dayNameFormatter->format(seconds(day.dayDate)));
    // Counts all events and reminders of the day, whatever kind the items are limited to; a day
    // without any gets no number.
    badge->setBadge(day.events.isEmpty() ? QString() : QString::number(day.events.size()));

    button->setFrame(QRectF(0, 0, kDateWidth, kHeight));
    button->setImage(button->image());
    // The long press is heard where the finger lands: on the date button over the
    // container.
    support::attachPressRecognizer(button, gesture());
    button->show();
    // Raised above the date button, its sibling, which would otherwise be able to cover it.
    badge->raise();
    badge->show();
    container->show();
    view->setGeometry(view->x(), 0, container->width(), int(kHeight));
}

void PVLCalendarTodayButtonWidgetVC::scheduleRefresh(const std::optional<CalendarItem>& shown)
{
    // One pending refresh: a rebuild replaces the one before, so refreshes never pile up
    // and a widget the bar dropped is not held on to.
    m_refresh.cancel();
    m_refresh = pvl::Timer();
    const double d = service().eventEndSecondsFromNowForRefresh(shown ? &*shown : nullptr);
    // No item, or one whose end has passed, gives -1: no timer is set, and the next rebuild waits
    // for a calendar change or another placing of the view.
    if (d <= 0)
        return;
    QPointer<PVLCalendarTodayButtonWidgetVC> self(this);
    m_refresh = pvl::clock().callAfter(d, [self] {
        if (self)
            self->updateEvent();
    });
}

void PVLCalendarTodayButtonWidgetVC::calendarButtonTapped()
{
    if (gesture())
        PVLWidgetEnvironment::shared().performActionForGesture(gesture());
}

void PVLCalendarTodayButtonWidgetVC::showEvent(const CalendarItem& item)
{
    support::openItem(service(), item, json());
}

void PVLCalendarTodayButtonWidgetVC::addEvent(const PVLCalendarDayRef& day)
{
    // The notice carries the day it was shown for, so the new event is on that day.
    if (day)
        support::addEventOnDay(service(), day->dayDate, json());
}
