#pragma once

#include "platform/calendar/CalendarStore.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "touchbar/PVLTagView.h"
#include "widgets/PVLCalendarDay.h"
#include "widgets/PVLWidgetVC.h"

#include <QPointer>
#include <QStringList>

#include <optional>

class PVLCalendarService;
class PVLDateFormatter;
class PVLTouchBarButton;

// The bar's next-events widget (trigger type 659): optionally a date button (today's day
// with the weekday and a badge of today's item count), then today's next item, a row of
// today's items (all, or those still to come), the notice "No More Events", or nothing.
// It rebuilds when its view is put on (or taken off) the bar, when the calendars change
// ("PVLCalendarUpdated") and two seconds after the item it shows has ended; one such
// refresh is pending at a time. Item texts come from calendar files of any origin and are
// shown as plain text. Main thread.
class PVLCalendarTodayButtonWidgetVC : public PVLWidgetVC, public PVLTagViewDelegate
{
    Q_OBJECT
public:
    static constexpr qint64 kType = 659;
    static constexpr double kHeight = 30;
    static constexpr double kDateWidth = 40;

    // service: the calendar service (the program's when null).
    explicit PVLCalendarTodayButtonWidgetVC(Gesture* row, PVLCalendarService* service = nullptr);
    ~PVLCalendarTodayButtonWidgetVC() override;

    // Queues one rebuild on the main thread; from any thread.
    void updateEvent();
    // The rebuild itself (main thread).
    void rebuild();
    void didMoveToSuperview(PVLTagView* view) override;
    void calendarDidChange();

    // Taps.
    void calendarButtonTapped();
    void showEvent(const pvl::CalendarItem& item);
    void addEvent(const PVLCalendarDayRef& day);

    // What the last rebuild made, for whoever lays the bar out or checks it.
    PVLTouchBarButton* dateButton() const { return m_dateButton; }
    QWidget* dateContainer() const { return m_dateContainer; }
    // The item buttons left to right (the single item or the notice, or the row).
    QList<PVLTouchBarButton*> itemButtons() const;
    // The pending refresh at the end of the shown item (invalid when none).
    pvl::Timer pendingRefresh() const { return m_refresh; }
    std::optional<QStringList> calendarNames() const { return m_calendarNames; }
    double fontSizeLine1() const { return m_fontSizeLine1; }
    double fontSizeLine2() const { return m_fontSizeLine2; }

protected:
    std::unique_ptr<QWidget> makeView() override;

private:
    PVLCalendarService& service();
    PVLTouchBarButton* makeItemButton(const QString& title, const QVariantMap& fixed);
    void buildDatePart(const PVLCalendarDay& day, const std::optional<pvl::CalendarItem>& single, qint64 mode);
    void scheduleRefresh(const std::optional<pvl::CalendarItem>& shown);

    PVLCalendarService* m_service = nullptr;
    std::optional<QStringList> m_calendarNames;
    double m_fontSizeLine1 = 13;
    double m_fontSizeLine2 = 10;
    std::unique_ptr<PVLDateFormatter> m_dayNameFormatter;
    pvl::ScopedObserver m_calendarObserver;
    pvl::Timer m_refresh;
    QPointer<QWidget> m_tagView;
    QPointer<QWidget> m_dateContainer;
    QPointer<PVLTouchBarButton> m_dateButton;
    QList<QPointer<PVLTouchBarButton>> m_itemButtons;
};
