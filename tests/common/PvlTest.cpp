/*
 * Points the process's environment and global services at objects owned by the fixture, and puts
 * the environment back afterwards. SetUp saves the variables before overwriting them; TearDown
 * drains pending work first, then uninstalls the services and restores what was saved.
 */
#include "PvlTest.h"

#include <QCoreApplication>
#include <QDir>

namespace {
// A variable that SetUp overwrites must be listed here, or TearDown cannot restore it.
const char* const kEnvVars[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR"};
}

void PvlTest::SetUp()
{
    // A failure here leaves SetUp with nothing saved, so TearDown's restore loop has nothing to
    // do.
    ASSERT_TRUE(m_home.isValid());
    for (const char* v : kEnvVars)
        m_savedEnv.insert(v, qgetenv(v));
    const QString home = m_home.path();
    QDir(home).mkpath(".local/share");
    QDir(home).mkpath(".config");
    QDir(home).mkpath(".cache");
    QDir(home).mkpath("tmp");
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home + "/.local/share").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + "/.config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home + "/.cache").toLocal8Bit());
    qputenv("TMPDIR", (home + "/tmp").toLocal8Bit());

    pvl::setClock(&clock);
    pvl::NotificationCenter::setDefaultCenter(&center);
    distributed = std::make_unique<pvl::InMemoryDistributedCenter>(&bus);
    pvl::DistributedNotificationCenter::setShared(distributed.get());
    defaults = std::make_unique<pvl::UserDefaults>();
    pvl::UserDefaults::setStandard(defaults.get());
    pvl::setDesktop(&desktop);
}

PvlTest::~PvlTest()
{
    // Runs after a derived fixture's members are destroyed, but before this class's own, so it
    // catches deletions those members posted.
    deletePostponedObjects();
}

void PvlTest::deletePostponedObjects()
{
    // The event type must be named: a plain sendPostedEvents() leaves deletions posted at the same
    // loop level pending.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void PvlTest::TearDown()
{
    // Queued work may itself call deleteLater, so it runs before the deletions.
    processEvents();
    deletePostponedObjects();
    pvl::setDesktop(nullptr);
    pvl::UserDefaults::setStandard(nullptr);
    defaults.reset();
    pvl::DistributedNotificationCenter::setShared(nullptr);
    distributed.reset();
    pvl::NotificationCenter::setDefaultCenter(nullptr);
    pvl::setClock(nullptr);
    for (auto it = m_savedEnv.begin(); it != m_savedEnv.end(); ++it) {
        // A null value means the variable was unset, unlike one set to empty.
        if (it.value().isNull())
            qunsetenv(it.key().constData());
        else
            qputenv(it.key().constData(), it.value());
    }
}

void PvlTest::advance(double seconds)
{
    clock.advance(seconds);
    processEvents();
}

void PvlTest::processEvents()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
