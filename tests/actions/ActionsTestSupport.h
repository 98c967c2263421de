/*
 * Lets a test drive PVLActions and compare plain text lines instead of effects on the system.
 * ActionsTest::SetUp wires the fakes and a delegate into one neighbours struct, make() builds the
 * primitives from it, and row() supplies a Gesture to act on. The recorders and the poster's
 * observer turn what reaches them into text and add it to one shared Log, which take() reads and
 * empties. Topic answers are set by the test beforehand, while script replies are kept until the
 * test calls them.
 */
#pragma once

// The action primitives over recording fakes: every topic operation, script request,
// tap switch and posted event lands in one ordered log, so a test reads what the
// primitives did and in which order.

#include "PvlTest.h"

#include "actions/PVLActions.h"
#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLEventSource.h"
#include "model/Gesture.h"
#include "platform/core/MainThread.h"
#include "platform/events/SystemInformation.h"
#include "platform/sim/SimEventPoster.h"
#include "platform/store/ObjectContext.h"

#include <QColor>
#include <QPointF>

#include <memory>
#include <mutex>
#include <thread>

namespace actionstest {

// Turns an argument into stable text for the log. Types without a case use their own string form,
// so the number 5 reads "5". Lists and maps are joined with a plus sign, because the comma already
// separates arguments in RecordingTopic.
inline QString describe(const QVariant& v)
{
    // Checked first, as an invalid value would otherwise become empty text and look like an empty
    // string.
    if (!v.isValid())
        return QStringLiteral("nil");
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("YES") : QStringLiteral("NO");
    case QMetaType::QPointF: {
        const QPointF p = v.toPointF();
        return QStringLiteral("{%1,%2}").arg(p.x()).arg(p.y());
    }
    case QMetaType::QColor:
        // Alpha comes first in this form: opaque red reads "#ffff0000".
        return v.value<QColor>().name(QColor::HexArgb);
    case QMetaType::VoidStar:
        // An address differs from run to run, so a pointer is logged as a fixed word, whatever it
        // points to.
        return QStringLiteral("row");
    case QMetaType::QStringList:
        return v.toStringList().join(QLatin1Char('+'));
    case QMetaType::QVariantMap: {
        QStringList pairs;
        const QVariantMap map = v.toMap();
        // The map iterates in key order, so the text does not depend on the order of insertion.
        // Values go through describe again: a true "a" and an invalid "b" read "a=YES+b=nil".
        for (auto it = map.begin(); it != map.end(); ++it)
            pairs << it.key() + "=" + describe(it.value());
        return pairs.join(QLatin1Char('+'));
    }
    default:
        return v.toString();
    }
}

// Names follow the order of the table, not the order in which flags were combined: command with
// control reads "ctrl+cmd". Bits outside the table are dropped without a trace.
inline QString flagNames(quint64 flags)
{
    QStringList names;
    const std::pair<quint64, const char*> all[] = {
        {PVLEventSource::kFn, "fn"},       {PVLEventSource::kControl, "ctrl"}, {PVLEventSource::kOption, "opt"},
        {PVLEventSource::kShift, "shift"}, {PVLEventSource::kCommand, "cmd"},  {PVLEventSource::kNumericPad, "num"}};
    for (const auto& [flag, name] : all)
        if (flags & flag)
            names << QString::fromLatin1(name);
    return names.join(QLatin1Char('+'));
}

// "keyDown 8 cmd kbd session": type, key code or button, flags, marker, tap.
inline QString describe(const pvl::SyntheticEvent& e)
{
    using T = pvl::SyntheticEvent::Type;
    // Indexed by the enum's value, so the names must keep the order of SyntheticEvent::Type, and a
    // type added there needs its name at the same place here.
    static const char* const types[] = {"keyDown",     "keyUp",        "flagsChanged", "leftDown", "leftUp",
                                        "rightDown",   "rightUp",      "otherDown",    "otherUp",  "moved",
                                        "leftDragged", "rightDragged", "otherDragged", "scroll",   "systemDefined",
                                        "appDefined",  "gesture"};
    QStringList parts{QString::fromLatin1(types[int(e.type)])};
    // Application-defined events carry only their name, with a note if they went to a tap other
    // than Application.
    if (e.type == T::ApplicationDefined)
        return parts.first() + (e.tap == pvl::EventTap::Application ? QString() : QStringLiteral(" wrong tap"));
    // Relies on the mouse types being consecutive in the enum. A left press reads like "leftDown
    // b0 c1 @10,20"; a scroll lies outside the range and shows its key code instead.
    const bool mouse = e.type >= T::LeftMouseDown && e.type <= T::OtherMouseDragged;
    parts << (mouse ? QStringLiteral("b%1 c%2 @%3,%4")
                          .arg(e.button)
                          .arg(e.clickState)
                          .arg(e.location.x())
                          .arg(e.location.y())
                    : QString::number(e.keyCode));
    if (e.flags)
        parts << flagNames(e.flags);
    // A zero marker is spelled out as "unmarked", while a value not in this table adds no word.
    const std::pair<qint64, const char*> markers[] = {{PVLEventSource::kPointerMarker, "ptr"},
                                                      {PVLEventSource::kKeyboardMarker, "kbd"},
                                                      {PVLEventSource::kRestoreReleaseMarker, "rel"},
                                                      {PVLEventSource::kRestoreDragMarker, "drg"},
                                                      {0, "unmarked"}};
    for (const auto& [value, name] : markers)
        if (e.marker == value)
            parts << QString::fromLatin1(name);
    if (!e.fromSource)
        parts << QStringLiteral("nosource");
    // Every tap other than HID reads "session" here.
    parts << (e.tap == pvl::EventTap::HID ? QStringLiteral("hid") : QStringLiteral("session"));
    return parts.join(QLatin1Char(' '));
}

// One ordered log, written from any thread.
class Log
{
public:
    void add(const QString& line)
    {
        std::lock_guard lock(m_mutex);
        m_lines << line;
    }
    // Reads and empties under one lock, so a line added from another thread lands either in this
    // result or in the next, never in neither.
    QStringList take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_lines, {});
    }

private:
    std::mutex m_mutex;
    QStringList m_lines;
};

// Logs each operation as topic, name and arguments, then answers from results by operation name. A
// name without an entry gets an invalid QVariant.
class RecordingTopic : public PVLActionTopic
{
public:
    explicit RecordingTopic(Log& log) : m_log(log) { }
    QVariant perform(const PVLOperation& op) override
    {
        QStringList args;
        for (const QVariant& a : op.arguments)
            args << describe(a);
        m_log.add(
            QStringLiteral("%1:%2(%3)").arg(QLatin1String(PVLActionTopicName(op.topic)), op.name, args.join(',')));
        // Stored without a lock, so a test should read it only after the call has finished.
        lastThread = std::this_thread::get_id();
        const auto it = results.find(op.name);
        return it == results.end() ? QVariant() : it.value();
    }
    QHash<QString, QVariant> results;
    std::thread::id lastThread;

private:
    Log& m_log;
};

// Runs no script. Each request with a reply goes through keep(), which logs it and stores the
// reply, so replies stand in the order of the requests.
class RecordingScripts : public PVLScriptActions
{
public:
    explicit RecordingScripts(Log& log) : m_log(log) { }
    void initHelperConnection() override { m_log.add("scripts:initHelperConnection"); }
    void runAppleScriptOnMainThread(const QString& s, bool js, const PVLReply& r) override
    {
        keep(QStringLiteral("runAppleScriptOnMainThread(%1,%2)").arg(s, js ? "YES" : "NO"), r);
    }
    void runAppleScriptInBackground(const QString& s, bool js, const PVLReply& r) override
    {
        keep(QStringLiteral("runAppleScriptInBackground(%1,%2)").arg(s, js ? "YES" : "NO"), r);
    }
    void runAppleScripWithPathOnMainThread(const QString& p, const PVLReply& r) override
    {
        keep(QStringLiteral("runAppleScripWithPathOnMainThread(%1)").arg(p), r);
    }
    void runAppleScripWithPathInBackground(const QString& p, const PVLReply& r) override
    {
        keep(QStringLiteral("runAppleScripWithPathInBackground(%1)").arg(p), r);
    }
    void runShellTaskWithLaunchPath(const QString& l, const QString& p, const QString& s, const QString& e,
                                    const PVLReply& r) override
    {
        // A null last argument is written as "nil", which keeps it apart from an empty one.
        keep(QStringLiteral("runShellTaskWithLaunchPath(%1,%2,%3,%4)").arg(l, p, s, e.isNull() ? "nil" : e), r);
    }
    // The replies handed over, to be answered by the test.
    QList<PVLReply> replies;

private:
    void keep(const QString& call, const PVLReply& reply)
    {
        m_log.add("scripts:" + call);
        replies << reply;
    }
    Log& m_log;
};

// Writes one line for each switch; ActionsTest::take() later folds matching neighbours into "taps
// on" or "taps off".
class RecordingTaps : public PVLEventTapSwitches
{
public:
    explicit RecordingTaps(Log& log) : m_log(log) { }
    void disableEventTapWithGestures() override { m_log.add("taps:-gestures"); }
    void disableEventTapWithoutGestures() override { m_log.add("taps:-clicks"); }
    void enableEventTapWithGestures() override { m_log.add("taps:+gestures"); }
    void enableEventTapWithoutGestures() override { m_log.add("taps:+clicks"); }
    void toggleSlowMouse() override { m_log.add("taps:toggleSlowMouse"); }

private:
    Log& m_log;
};

// Answers from public fields that a test sets directly, and keeps the last modifiers and key code
// for it to read.
class FakeContext : public PVLShortcutContext
{
public:
    bool parallelsInFront() const override { return parallels; }
    bool oldShortcutSending() const override { return oldSending; }
    bool disableUpping() const override { return noUpping; }
    void setLastSentModifiers(quint64 flags) override { lastModifiers = flags; }
    void setLastSentKeyCode(qint64 keyCode) override { lastKeyCode = keyCode; }
    QString frontmostApp() const override { return frontmost; }
    bool parallels = false;
    bool oldSending = false;
    bool noUpping = false;
    quint64 lastModifiers = 0;
    // Starts at -1, since 0 is itself a key code and could not show that none was sent.
    qint64 lastKeyCode = -1;
    QString frontmost;
};

class FakeSystemInformation : public pvl::SystemInformation
{
public:
    pvl::SystemVersion version() const override { return v; }
    QString model() const override { return QStringLiteral("Test Machine"); }
    QString serialNumber() const override { return serial; }
    QString distribution() const override { return QStringLiteral("Test Linux 1"); }
    QString kernel() const override { return QStringLiteral("Linux 6.0-test (x86_64)"); }
    // A test can change this field to make version() report another system.
    pvl::SystemVersion v{10, 15, 7};
    QString serial;
};

class ActionsTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        pvl::setEventPoster(&poster);
        pvl::setSystemInformation(&system);
        // Posted events go into the same log as the topic calls, at the moment of posting, so
        // their relative order can be checked.
        poster.setObserver([this](const pvl::SyntheticEvent& e) { log.add("post:" + describe(e)); });
        delegate = std::make_unique<PivolanAppDelegate>();
        // One recorder for each topic, stored at the index equal to its id, which topic() relies
        // on. The recorders live on the heap, so the raw pointers stay valid as the vector grows.
        for (int i = 0; i < kPVLActionTopicCount; ++i) {
            topics.push_back(std::make_unique<RecordingTopic>(log));
            neighbours.topics[size_t(i)] = topics.back().get();
        }
        neighbours.scripts = &scripts;
        neighbours.taps = &taps;
        neighbours.context = &context;
        neighbours.delegate = delegate.get();
    }
    void TearDown() override
    {
        // The primitives go before the delegate they point to, and while the fake poster is still
        // installed to catch what they may post.
        actions.reset();
        delegate.reset();
        pvl::setEventPoster(nullptr);
        pvl::setSystemInformation(nullptr);
        PvlTest::TearDown();
    }
    // Call it after adjusting the neighbours or fakes that construction should see. A second call
    // replaces the earlier primitives, so references to those must no longer be used.
    PVLActions& make()
    {
        actions = std::make_unique<PVLActions>(neighbours);
        actions->setupWithSource(&source);
        // Drops the lines written during set-up, so a test's first take() starts with its own
        // actions.
        log.take();
        return *actions;
    }
    RecordingTopic& topic(PVLActionTopicId id) { return *topics[size_t(id)]; }
    // Needs the delegate from SetUp, in whose object context the row is inserted.
    Gesture* row(qint64 action = 0)
    {
        Gesture* g = delegate->managedObjectContext()->insert<Gesture>();
        g->setAction(action);
        return g;
    }
    // The log since the last call, with each pair of tap switches written as one entry.
    QStringList take()
    {
        QStringList lines = log.take();
        // Only adjacent lines in the order gestures, clicks are folded; a lone switch or the
        // reverse order stays visible. So "-gestures", "-clicks", a post, "+gestures", "+clicks"
        // become "taps off", the post, "taps on". The size is read anew on each pass because
        // folding shortens the list.
        for (int i = 0; i + 1 < lines.size(); ++i) {
            if (lines[i] == "taps:-gestures" && lines[i + 1] == "taps:-clicks")
                lines.replace(i, "taps off"), lines.removeAt(i + 1);
            else if (lines[i] == "taps:+gestures" && lines[i + 1] == "taps:+clicks")
                lines.replace(i, "taps on"), lines.removeAt(i + 1);
        }
        return lines;
    }

    // Declared first, hence destroyed last: the recorders below hold references to it.
    Log log;
    pvl::SimEventPoster poster;
    FakeSystemInformation system;
    PVLEventSource source;
    std::vector<std::unique_ptr<RecordingTopic>> topics;
    RecordingScripts scripts{log};
    RecordingTaps taps{log};
    FakeContext context;
    PVLActionsNeighbours neighbours;
    std::unique_ptr<PivolanAppDelegate> delegate;
    // Declared last, so it is destroyed before the fakes its neighbours point to.
    std::unique_ptr<PVLActions> actions;
};

} // namespace actionstest
