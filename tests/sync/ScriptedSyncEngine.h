/*
 * Leeches and merges are queued and finish only when a test calls answer, while deleeching,
 * processing and cloud removal complete inside the call. Operations report a short string through
 * the engine's record callback, so the order of the strings is the order of the calls. The engine
 * makes a new ensemble on each request and keeps the newest in last, where a test sets its flags,
 * calls its delegate or answers it. The account link only stores what it is told; starting an
 * authorisation does not make it authorised.
 */
#pragma once

// A sync engine whose ensembles answer when the test says so, recording what the
// manager asked of them, and an account link that records the authorisations.

#include "presets/sync/ZODAccountLink.h"
#include "presets/sync/ZODSyncEngine.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <thread>

class ScriptedEnsemble : public ZODPersistentStoreEnsemble
{
public:
    // The callback is invoked without a check, so it must not be empty.
    explicit ScriptedEnsemble(std::function<void(const QString&)> record) : m_record(std::move(record)) { }

    bool leeched = false;
    bool leeching = false;
    bool merging = false;
    bool dismantled = false;
    // Not owned; tests call it directly to play the engine's own events.
    ZODPersistentStoreEnsembleDelegate* delegate = nullptr;

    void setDelegate(ZODPersistentStoreEnsembleDelegate* d) override { delegate = d; }
    bool isLeeched() const override { return leeched; }
    bool isLeeching() const override { return leeching; }
    bool isMerging() const override { return merging; }

    void leechPersistentStore(ZODErrorCompletion c) override
    {
        m_record("leech");
        leeching = true;
        // Both flags are settled before c runs, so a manager that looks at the ensemble from its
        // completion sees the final state. With an error leeched becomes false.
        m_pending.push_back([this, c](const ZODSyncError& e) {
            leeching = false;
            leeched = !e;
            c(e);
        });
    }
    void merge(ZODErrorCompletion c) override { startMerge("merge", std::move(c)); }
    void mergeWithOptions(int options, ZODErrorCompletion c) override
    {
        // Options 4 are recorded as "merge:4", which tells them from a plain "merge".
        startMerge(QStringLiteral("merge:%1").arg(options), std::move(c));
    }
    // Deleeching and processing answer at once.
    void deleechPersistentStore(ZODErrorCompletion c) override
    {
        m_record("deleech");
        leeched = false;
        c(std::nullopt);
    }
    void processPendingChanges(ZODErrorCompletion c) override
    {
        m_record("process");
        c(std::nullopt);
    }
    void dismantle() override
    {
        // The pending queue is left alone, so a merge running at this moment can still be answered
        // later.
        m_record("dismantle");
        dismantled = true;
    }

    // Must be true before answer is called, which takes the front of the queue unchecked.
    bool hasPending() const { return !m_pending.empty(); }
    // Answers the oldest operation still running, on this thread or on another one.
    void answer(const ZODSyncError& error = std::nullopt, bool fromAnotherThread = false)
    {
        // Taken off the queue before it is called, because the completion may start another
        // operation and push onto the same queue.
        auto c = std::move(m_pending.front());
        m_pending.pop_front();
        // The join keeps the captured references valid and means the completion has run when
        // answer returns.
        if (fromAnotherThread)
            std::thread([&] { c(error); }).join();
        else
            c(error);
    }

private:
    // Leaves leeched untouched, so a failed merge does not undo the leech.
    void startMerge(const QString& name, ZODErrorCompletion c)
    {
        m_record(name);
        merging = true;
        m_pending.push_back([this, c](const ZODSyncError& e) {
            merging = false;
            c(e);
        });
    }
    std::function<void(const QString&)> m_record;
    std::deque<ZODErrorCompletion> m_pending;
};

class ScriptedFileSystem : public ZODCloudFileSystem
{
public:
    explicit ScriptedFileSystem(QString f) : folder(std::move(f)) { }
    QString description() const override { return folder; }
    QString folder;
};

class ScriptedSyncEngine : public ZODSyncEngine
{
public:
    // Every call of the manager, in order ("leech", "merge", "remove MainStore.v2", ...).
    std::function<void(const QString&)> record = [](const QString&) {};
    std::shared_ptr<ScriptedEnsemble> last;
    int ensemblesMade = 0;
    QString lastEnsembleIdentifier;

    std::shared_ptr<ZODPersistentStoreEnsemble> makeEnsemble(const QString& identifier, const QString&,
                                                             pvl::ObjectContext*,
                                                             const std::shared_ptr<ZODCloudFileSystem>&) override
    {
        ++ensemblesMade;
        lastEnsembleIdentifier = identifier;
        // Looks up record at call time, so a callback set later also serves existing ensembles;
        // the engine must outlive their use.
        last = std::make_shared<ScriptedEnsemble>([this](const QString& s) { record(s); });
        return last;
    }
    void removeCloudData(const QString& identifier, const std::shared_ptr<ZODCloudFileSystem>& fs,
                         ZODErrorCompletion c) override
    {
        record("remove " + identifier + " from " + fs->description());
        c(std::nullopt);
    }
    std::shared_ptr<ZODCloudFileSystem> makeFolderFileSystem(const QString& folder) override
    {
        return std::make_shared<ScriptedFileSystem>(folder);
    }
};

class ScriptedAccountLink : public ZODAccountLink
{
public:
    bool authorized = false;
    QString appKey;
    QStringList states; // sent with each authorisation
    QString token;
    int unlinks = 0;

    void setupWithAppKey(const QString& key) override { appKey = key; }
    bool hasAuthorizedClient() const override { return authorized; }
    void authorizeDesktopApplication(const QString& state, const std::function<void(const QUrl&)>& openURL) override
    {
        states << state;
        // Opened within the call, carrying the same state that was just stored, so a test can
        // build a matching redirect from states.
        openURL(QUrl("https://accounts.example/authorize?state=" + state));
    }
    void setAuthorizedClient(const QString& accessToken) override
    {
        token = accessToken;
        authorized = true;
    }
    void unlinkAndResetClients() override
    {
        ++unlinks;
        authorized = false;
        token.clear();
    }
};
