#pragma once

#include "platform/core/Clock.h"
#include "platform/core/DistributedNotificationCenter.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/sim/SimDesktop.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// The base fixture of every test that touches the program's globals: its own home,
// data, configuration and temporary folders; a virtual clock; fresh notification
// centres on an in-memory bus; fresh user defaults; a fresh simulated desktop. All are
// installed for the test and removed afterwards.
class PvlTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Deletes what the test left to be deleted later (closed windows, objects given
    // deleteLater) while the test's notification centres and clock still exist; left
    // pending, they would be deleted in the next test, against freed centres.
    ~PvlTest() override;
    static void deletePostponedObjects();

    QString homePath() const { return m_home.path(); }
    // Advances the virtual clock and then runs queued main-thread work.
    void advance(double seconds);
    // Runs queued main-thread work (posted closures, queued signals) without moving time.
    static void processEvents();

    QTemporaryDir m_home;
    pvl::VirtualClock clock;
    pvl::NotificationCenter center;
    pvl::InMemoryNotificationBus bus;
    std::unique_ptr<pvl::InMemoryDistributedCenter> distributed;
    std::unique_ptr<pvl::UserDefaults> defaults;
    pvl::SimDesktop desktop;

private:
    QHash<QByteArray, QByteArray> m_savedEnv;
};
