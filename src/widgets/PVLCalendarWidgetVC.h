#pragma once

#include "platform/calendar/CalendarStore.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "touchbar/PVLTagView.h"
#include "widgets/PVLCalendarDay.h"
#include "widgets/PVLWidgetVC.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

#include <optional>

class PVLCalendarService;
class PVLDateFormatter;
class PVLTouchBarButton;
#include <QScrollArea>

// The bar's calendar widget (trigger type 658). Its month row: a fixed navigation group
// (previous month, the month's short name and year, next month) and a row of one 40 × 30
// cell per day of the month (the day's number, its weekday and a badge of its item
// count), today and weekends coloured, today's next item beside today's cell; the row
// scrolls by touch only. A tap on a day opens the day view in its place: the day's items
// as buttons with the previous and next day, the date (back to the month row) and "+"
// for a new event. Months are read on a worker thread (their neighbours fetched ahead);
// the row is built again when the calendars change, at the end of today's next item and
// at local midnight. Item texts come from calendar files of any origin and are shown as
// plain text. Main thread.
class PVLCalendarWidgetVC : public PVLWidgetVC, public PVLTagViewDelegate
{
    Q_OBJECT
public:
    static constexpr qint64 kType = 658;
    static constexpr double kHeight = 30;
    static constexpr double kCellWidth = 40;

    // service: the calendar service (the program's when null).
    explicit PVLCalendarWidgetVC(Gesture* row, PVLCalendarService* service = nullptr);
    ~PVLCalendarWidgetVC() override;

    // ---- month row
    void didMoveToSuperview(PVLTagView* view) override;
    void showMonthView();
    void loadCalendarItems();
    void goBackward();
    void goForward();
    static int previousMonth(int month) { return month == 1 ? 12 : month - 1; }
    static int nextMonth(int month) { return month == 12 ? 1 : month + 1; }
    // The month's short name, a line break and the shown year.
    QString monthNameForNumber(int month) const;
    void calendarDidChange();
    void calendarButtonTapped(const PVLCalendarDayRef& day);

    // ---- day view
    void showEvents(const QList<pvl::CalendarItem>& items, const PVLCalendarDayRef& day,
                    bool explicitlyShowToday = false);
    void previousDay(const PVLCalendarDayRef& day);
    void nextDay(const PVLCalendarDayRef& day);
    void goBack();
    void addNewEvent(const PVLCalendarDayRef& day);
    void showEvent(const pvl::CalendarItem& item);

    // ---- what is shown
    int width() const { return m_width; }
    int currentMonth() const { return m_currentMonth; }
    int currentYear() const { return m_currentYear; }
    QString todayHighlightColor() const { return m_todayHighlightColor; }
    QString weekendHighlightColor() const { return m_weekendHighlightColor; }
    std::optional<QStringList> calNames() const { return m_calNames; }
    QWidget* leftContainer() const { return m_leftContainer; }
    QScrollArea* scrollView() const { return m_scrollView; }
    QWidget* scrollViewContent() const { return m_scrollViewContent; }
    PVLTouchBarButton* monthButton() const { return m_monthButton; }
    // Whether a month is being read (the row shows "Loading Calendar Events..." then).
    bool isLoading() const { return m_loading > 0; }
    // The day cells of the row in order, and the next-item button (null when none).
    QList<QWidget*> dayCells() const;
    static PVLTouchBarButton* dayButtonOf(QWidget* cell);
    PVLTouchBarButton* nextItemButton() const { return m_nextItemButton; }
    // Where the last built row scrolled to (its horizontal position).
    double scrollPoint() const { return m_scrollPoint; }
    int cachedDayButtonCount() const { return int(m_cachedDayButtons.size()); }
    // The day view's buttons (null while the month row shows) and its item buttons.
    PVLTouchBarButton* prevDayButton() const { return m_prevDayButton; }
    PVLTouchBarButton* backToMonthButton() const { return m_backToMonthButton; }
    PVLTouchBarButton* newEventButton() const { return m_newEventButton; }
    PVLTouchBarButton* nextDayButton() const { return m_nextDayButton; }
    QList<PVLTouchBarButton*> eventButtons() const;
    PVLCalendarDayRef shownDay() const { return m_shownDay; }
    bool dayViewShown() const { return m_shownDay != nullptr; }
    pvl::Timer pendingNextEventRefresh() const { return m_nextEventRefreshBlock; }
    pvl::Timer pendingMidnightRedraw() const { return m_midnight; }
    // Blocks until the month reads started so far (and their neighbours') have finished.
    static void waitForLoads();

protected:
    std::unique_ptr<QWidget> makeView() override;

private:
    PVLCalendarService& service();
    void viewDidLoad();
    void buildNavigationGroup();
    void dropDayViewButtons();
    void clearContent();
    void clearDayCellCache();
    void buildMonthRow(const QList<PVLCalendarDayRef>& days);
    void scheduleNextEventRefresh(const pvl::CalendarItem& item);
    void scheduleMidnightRedraw();
    void buildDayView(const QList<pvl::CalendarItem>& items, const PVLCalendarDayRef& day);
    PVLTouchBarButton* navigationButton(QPointer<PVLTouchBarButton>& slot, const QString& title,
                                        std::function<void()> action);
    void openDay(const PVLCalendarDayRef& from, int step);
    QString dayName(const QDateTime& date) const;

    PVLCalendarService* m_service = nullptr;
    int m_width = 0;
    int m_currentMonth = 1;
    int m_currentYear = 2000;
    double m_previousScrollPosition = 0;
    std::optional<double> m_restoreScrollPosition;
    pvl::Timer m_nextEventRefreshBlock;
    QString m_refreshedStartForEventUUID;
    pvl::Timer m_midnight;
    QString m_todayHighlightColor;
    QString m_weekendHighlightColor;
    std::optional<QStringList> m_calNames;
    double m_fontSizeLine1 = 13;
    double m_fontSizeLine2 = 10;
    QString m_locale;
    std::unique_ptr<PVLDateFormatter> m_dayNameFormatter;
    std::unique_ptr<PVLDateFormatter> m_shortDateFormatter;
    std::unique_ptr<PVLDateFormatter> m_yearFormatter;
    pvl::ScopedObserver m_calendarObserver;

    QPointer<QWidget> m_tagView;
    QPointer<QWidget> m_leftContainer;
    QPointer<PVLTouchBarButton> m_monthButton;
    QPointer<QScrollArea> m_scrollView;
    QPointer<QWidget> m_scrollViewContent;
    QPointer<PVLTouchBarButton> m_prevDayButton;
    QPointer<PVLTouchBarButton> m_nextDayButton;
    QPointer<PVLTouchBarButton> m_backToMonthButton;
    QPointer<PVLTouchBarButton> m_newEventButton;
    QPointer<PVLTouchBarButton> m_nextItemButton;
    PVLCalendarDayRef m_shownDay;
    // Cells by weekday name, day number, month and year; owned here.
    QHash<QString, QPointer<QWidget>> m_cachedDayButtons;
    int m_loading = 0;
    quint64 m_loadToken = 0;
    double m_scrollPoint = 0;
};
