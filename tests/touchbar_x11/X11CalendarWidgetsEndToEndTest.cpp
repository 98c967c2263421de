// End to end, the calendar widgets on the strip of the running program on a real X
// display (Xvfb with openbox): a vdir folder filled by khal (three events today, one on
// a Saturday of the month), the next-events widget and the month row on the bar, read in
// xwd screenshots (colours of today, weekends and calendars, the badges); xdotool clicks
// open a day's view, step to the day before, open the new-event window (found with
// xwininfo) and go back to the month; an item tapped with the desktop's application
// chosen is handed to xdg-open, whose handler in the test's data folder notes the file.

#include "PvlStripProgram.h"

#include "model/Trait.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTimeZone>

namespace {

constexpr qint64 kTouchBarClass = 12;
constexpr qint64 kCalendarWidget = 658;
constexpr qint64 kNextEventsWidget = 659;

// The colours the screenshots tell apart.
const QRgb kCalendarColour = qRgb(30, 144, 255); // the "Work" calendar's colour file
const QRgb kTodayColour = qRgb(230, 120, 0);
const QRgb kWeekendColour = qRgb(0, 150, 70);
const QRgb kDateColour = qRgb(120, 0, 120);
const QRgb kNavigationGrey = qRgb(59, 59, 59);
const QRgb kBadgeRed = qRgb(255, 59, 48);

QString colourString(QRgb c)
{
    return QStringLiteral("%1, %2, %3, 255").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

QByteArray json(const QVariantMap& map)
{
    return QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact);
}

// Runs of columns of the colour on the row, left to right.
QList<std::pair<int, int>> runs(const QImage& shot, QRgb colour, int row)
{
    QList<std::pair<int, int>> out;
    for (int x = 0; x < shot.width(); ++x) {
        const QRgb p = shot.pixel(x, row);
        const bool hit = qAbs(qRed(p) - qRed(colour)) < 6 && qAbs(qGreen(p) - qGreen(colour)) < 6 &&
            qAbs(qBlue(p) - qBlue(colour)) < 6;
        if (!hit)
            continue;
        if (!out.isEmpty() && out.last().second == x - 1)
            out.last().second = x;
        else
            out << std::make_pair(x, x);
    }
    return out;
}

// Pixels near the colour (each channel within 40) in the columns.
int pixelsNear(const QImage& shot, QRgb colour, std::pair<int, int> columns)
{
    int n = 0;
    for (int x = std::max(0, columns.first); x <= columns.second && x < shot.width(); ++x)
        for (int y = 0; y < shot.height(); ++y) {
            const QRgb p = shot.pixel(x, y);
            n += qAbs(qRed(p) - qRed(colour)) < 40 && qAbs(qGreen(p) - qGreen(colour)) < 40 &&
                qAbs(qBlue(p) - qBlue(colour)) < 40;
        }
    return n;
}

class X11CalendarWidgetsEndToEndTest : public PvlStripProgramTest
{
protected:
    void SetUp() override
    {
        PvlStripProgramTest::SetUp();
        for (const char* tool : {"khal", "xdg-open", "xdg-mime", "xwininfo"})
            ASSERT_FALSE(QStandardPaths::findExecutable(tool).isEmpty()) << tool;
        root = pivolan.home.path() + "/calendars";
        ASSERT_TRUE(QDir().mkpath(root + "/work"));
        write(root + "/work/displayname", "Work\n");
        write(root + "/work/color", "#1e90ff\n");
        // khal in the program's configuration folder, in the system's zone (the program's).
        const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
        ASSERT_TRUE(QDir().mkpath(pivolan.configHome() + "/khal"));
        write(pivolan.configHome() + "/khal/config",
              QStringLiteral("[calendars]\n[[work]]\npath = %1/work\n[locale]\ntimeformat = %H:%M\n"
                             "dateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\ndatetimeformat = %Y-%m-%d %H:%M\n"
                             "longdatetimeformat = %Y-%m-%d %H:%M\ndefault_timezone = %2\nlocal_timezone = %2\n"
                             "[default]\ndefault_calendar = work\n")
                  .arg(root, zone == "UTC" ? QStringLiteral("Etc/UTC") : zone));
        env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", pivolan.home.path());
        env.insert("XDG_CONFIG_HOME", pivolan.configHome());
        env.insert("XDG_DATA_HOME", pivolan.dataHome());
        env.remove("XDG_CURRENT_DESKTOP");
        env.remove("DESKTOP_SESSION");
        todayDate = QDate::currentDate();
        const QString today = todayDate.toString("yyyy-MM-dd");
        khal({"new", "-a", "work", today, "08:00", "09:00", "Alpha"});
        khal({"new", "-a", "work", today, "12:00", "13:00", "Beta"});
        khal({"new", "-a", "work", today, "18:00", "19:00", "Gamma"});
        saturday = QDate(todayDate.year(), todayDate.month(), 1);
        while (saturday.dayOfWeek() != 6)
            saturday = saturday.addDays(1);
        khal({"new", "-a", "work", saturday.toString("yyyy-MM-dd"), "10:00", "11:00", "Brunch"});
        ASSERT_EQ(QDir(root + "/work").entryList({"*.ics"}).size(), 4);

        // The handler of calendar files that xdg-open finds in the test's folders: it notes
        // the path it was given.
        const QString recorder = pivolan.home.path() + "/record-ics";
        write(recorder, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1/opened'\n").arg(pivolan.home.path()));
        QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(QDir().mkpath(pivolan.dataHome() + "/applications"));
        write(pivolan.dataHome() + "/applications/pvl-ics-recorder.desktop",
              QStringLiteral(
                  "[Desktop Entry]\nType=Application\nName=ICS recorder\nExec=%1 %f\nMimeType=text/calendar;\n")
                  .arg(recorder));
        write(pivolan.configHome() + "/mimeapps.list",
              "[Default Applications]\ntext/calendar=pvl-ics-recorder.desktop\n");
        const QString ics = QDir(root + "/work").entryInfoList({"*.ics"}).first().filePath();
        ASSERT_EQ(ProgramUnderTest::runTool(env, "xdg-mime", {"query", "filetype", ics}).trimmed(), "text/calendar");
        ASSERT_EQ(ProgramUnderTest::runTool(env, "xdg-mime", {"query", "default", "text/calendar"}).trimmed(),
                  "pvl-ics-recorder.desktop");

        writeStore([&](pvl::ObjectContext& store, Preset* master, APP* global) {
            const auto widget = [&](qint64 type, const QVariantMap& settings, qint64 order) {
                Gesture* g = PvlRows::addTrigger(store, global, master, type, kTouchBarClass, -1);
                g->setDesc(QStringLiteral("Calendar %1").arg(type));
                g->setEnabledNew(true);
                g->setOrder(order);
                Trait* t = store.insert<Trait>();
                t->setBezierPath(json(settings));
                g->setTrait(t);
            };
            widget(kNextEventsWidget,
                   {{"PVLTouchBarCalendarShowNextEvent", 1000},
                    {"PVLTouchBarCalendarShowDate", true},
                    {"PVLTouchBarCalendarUseCalendarColor", true},
                    {"PVLTouchBarCalendarDefaultApp", 1},
                    {"PVLTouchBarCalendarDisplayFormat", "{eventTitle}"},
                    {"PVLTouchBarButtonColor", colourString(kDateColour)}},
                   1);
            widget(kCalendarWidget,
                   {{"PVLTBWidgetWidth", 520},
                    {"PVLTouchBarCalendarTodayHighlightColor", colourString(kTodayColour)},
                    {"PVLTouchBarCalendarWeekendHighlightColor", colourString(kWeekendColour)},
                    {"PVLTouchBarCalendarDisplayFormat", "{eventTitle}"}},
                   2);
        });
        pivolan.inProgramFolders([&] {
            pvl::UserDefaults defaults;
            defaults.setObject("PVLCalendarFolder", root);
            defaults.setObject("PVLLanguageOverride", "en");
            ASSERT_TRUE(defaults.synchronize());
        });
    }

    static void write(const QString& path, const QString& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    void khal(const QStringList& args)
    {
        int code = -1;
        const QString out = ProgramUnderTest::runTool(env, "khal", args, {}, &code, true);
        ASSERT_EQ(code, 0) << out.toStdString();
    }

    QImage screenshot(const QString& name) { return pvlWindowShot(display, strip, pivolan.home.path(), name); }
    QList<std::pair<int, int>> runsOf(const QImage& shot, QRgb colour) { return runs(shot, colour, kStripHeight - 3); }
    // The grey buttons of the calendar widget (right of the next events; the bar's escape
    // button on the left is grey too).
    QList<std::pair<int, int>> greysOf(const QImage& shot)
    {
        QList<std::pair<int, int>> out = runsOf(shot, kNavigationGrey);
        out.removeIf([&](std::pair<int, int> r) { return r.first < calendarLeft; });
        return out;
    }
    // First to last column of a colour that shows in one place (a badge may cut the run).
    std::pair<int, int> spanOf(const QImage& shot, QRgb colour)
    {
        return pvlColourSpan(shot, colour, kStripHeight - 3);
    }

    // Waits until the strip's screenshot satisfies the condition; the last screenshot.
    QImage waitForShot(const QString& name, const std::function<bool(const QImage&)>& ok)
    {
        QImage shot;
        ProgramUnderTest::waitUntil([&] {
            shot = screenshot(name);
            return !shot.isNull() && ok(shot);
        });
        return shot;
    }

    void clickAt(int stripX)
    {
        const auto w = display.windowInfo(strip);
        ASSERT_TRUE(w.has_value());
        ASSERT_TRUE(display.run("xdotool",
                                {"mousemove", "--sync", QString::number(w->client.x() + stripX),
                                 QString::number(w->client.y() + kStripHeight / 2), "click", "1"}));
    }
    void clickOn(std::pair<int, int> s) { clickAt((s.first + s.second) / 2); }

    QString root;
    int calendarLeft = 0;
    QProcessEnvironment env;
    QDate todayDate;
    QDate saturday;
};

TEST_F(X11CalendarWidgetsEndToEndTest, TheWidgetsShowTheVdirAndTheDayViewIsDrivenByClicks)
{
    startProgram();

    // Both widgets: the date button and today's three items in the calendar's colour on
    // the left; the month row with today's cell and the weekends in their colours.
    QImage shot = waitForShot("start", [&](const QImage& s) {
        return runsOf(s, kCalendarColour).size() == 3 && spanOf(s, kTodayColour).first >= 0 &&
            spanOf(s, kDateColour).first >= 0;
    });
    const QList<std::pair<int, int>> items = runsOf(shot, kCalendarColour);
    ASSERT_EQ(items.size(), 3) << pivolan.logLines().join('\n').toStdString();
    calendarLeft = items[2].second + 1;
    EXPECT_EQ(greysOf(shot).size(), 3) << "⟨, the month and ⟩";
    const auto date = spanOf(shot, kDateColour);
    EXPECT_NEAR(date.second - date.first + 1, 40, 2) << "the date button";
    EXPECT_EQ(items[0].first, date.second + 2) << "one point after the date";
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(items[i].first, items[i - 1].second + 2) << "buttons one point apart";
    // Rounded: the last item's right corners, not the middle one's (the corner pixels of
    // the top row are the strip's black where the radius cuts).
    const auto corner = [&](int x) { return qGray(shot.pixel(x, 0)) < 20; };
    EXPECT_TRUE(corner(items[2].second)) << "the last item's right corner is round";
    EXPECT_FALSE(corner(items[1].second)) << "the middle item is square";
    EXPECT_TRUE(corner(date.first)) << "the date's left corner is round";
    // Today's badge: three items, the red capsule on the date button and on today's cell.
    EXPECT_GT(pixelsNear(shot, kBadgeRed, date), 10);
    const auto todayCell = spanOf(shot, kTodayColour);
    EXPECT_NEAR(todayCell.second - todayCell.first + 1, 40, 2);
    EXPECT_GT(pixelsNear(shot, kBadgeRed, todayCell), 10);
    EXPECT_GT(todayCell.first, items[2].second) << "the month row stands right of the next events";
    const QList<std::pair<int, int>> weekends = runsOf(shot, kWeekendColour);
    EXPECT_FALSE(weekends.isEmpty()) << "weekend cells";

    // A tap on an item: its file goes to the desktop's application for calendar files.
    clickOn(items[0]);
    QString opened;
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        QFile f(pivolan.home.path() + "/opened");
        opened = f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
        return !opened.isEmpty();
    })) << pivolan.logLines().join('\n').toStdString();
    EXPECT_TRUE(opened.startsWith(root + "/work/")) << opened.toStdString();
    EXPECT_TRUE(opened.endsWith(".ics")) << opened.toStdString();
    QFile alpha(opened);
    ASSERT_TRUE(alpha.open(QIODevice::ReadOnly));
    EXPECT_TRUE(alpha.readAll().contains("SUMMARY:Alpha"));

    // A click on today's cell opens its day view: the date in today's colour, wider than a
    // cell, the navigation group gone, the day's three items beside it.
    clickOn(todayCell);
    shot = waitForShot("day", [&](const QImage& s) {
        const auto t = spanOf(s, kTodayColour);
        return runsOf(s, kCalendarColour).size() == 6 && t.first >= 0 && t.second - t.first > 60;
    });
    ASSERT_EQ(runsOf(shot, kCalendarColour).size(), 6) << "three items in the day view";
    const QList<std::pair<int, int>> greys = greysOf(shot);
    ASSERT_EQ(greys.size(), 3) << "⟨, + and ⟩ in the day view's grey";
    const auto plus = greys[1];

    // "+": the new-event window.
    clickOn(plus);
    ASSERT_TRUE(ProgramUnderTest::waitUntil([&] {
        return display.run("xwininfo", {"-name", "New Event"}).has_value();
    })) << "the new-event window";
    ASSERT_TRUE(display.run("xdotool", {"search", "--name", "^New Event$", "windowunmap"}).has_value());

    // "⟨": the day before, whose date button is not in today's colour.
    clickOn(greys[0]);
    shot = waitForShot("before",
                       [&](const QImage& s) { return spanOf(s, kTodayColour).first < 0 && greysOf(s).size() == 4; });
    const QList<std::pair<int, int>> before = greysOf(shot);
    ASSERT_EQ(before.size(), 4) << "⟨, the date, + and ⟩";

    // The date button leads back to the month row.
    clickOn(before[1]);
    shot = waitForShot("back", [&](const QImage& s) {
        const auto t = spanOf(s, kTodayColour);
        return runsOf(s, kCalendarColour).size() == 3 && t.first >= 0 && t.second - t.first < 45;
    });
    EXPECT_EQ(runsOf(shot, kCalendarColour).size(), 3);
    const auto cell = spanOf(shot, kTodayColour);
    EXPECT_NEAR(cell.second - cell.first + 1, 40, 2) << "today's cell again";
}

} // namespace
