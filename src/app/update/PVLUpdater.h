#pragma once

#include "app/startup/PVLUpdaterEngine.h"
#include "app/update/PVLFeedFetcher.h"
#include "app/update/PVLUpdateItem.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

// The software-update service: reads the feed, tells the application delegate what it
// found, and installs an update when the program quits.
//
// An update is installed only when the feed and the file came over HTTPS and the file's
// Ed25519 signature checks out against the program's update key; any other update (or
// one that fails the check) is offered as a download the user opens in the browser.
// Installing replaces the program's executable file at quit, in one step.
class PVLUpdater : public QObject, public PVLUpdaterEngine
{
    Q_OBJECT
public:
    struct Options
    {
        // The running build number.
        QString runningBuild;
        // The program's update key (raw Ed25519 public key, 32 bytes); without one
        // nothing is installed.
        QByteArray publicKey;
        // Where a verified update waits for the quit.
        QString stagingFolder;
        // The file an update replaces.
        QString installPath;
    };

    // The program's update key, Base64 of the raw Ed25519 public key whose private half
    // signs the releases. It is set by the release build; while it is empty no update is
    // installed and every update is offered as a download.
    static constexpr const char* kProgramUpdateKey = "";

    // Settings of the updater in the user defaults.
    static constexpr const char* kAutomaticallyDownloadsUpdatesKey = "PVLAutomaticallyDownloadsUpdates";

    PVLUpdater(std::shared_ptr<PVLFeedFetcher> fetcher, Options options, QObject* parent = nullptr);
    ~PVLUpdater() override;

    // ---- PVLUpdaterEngine
    void setDelegate(PivolanAppDelegate* delegate) override;
    void checkForUpdateInformation() override;
    void setFeedURL(const QUrl& url) override;
    QUrl feedURL() const override { return m_feedURL; }
    void checkForUpdatesInBackground() override;
    void checkForUpdates() override;
    bool automaticallyChecksForUpdates() const override;
    bool automaticallyDownloadsUpdates() const override;

    // The update waiting for the quit, if any.
    std::optional<PVLUpdateItem> stagedUpdate() const;
    // Installs the staged update (the signature is checked again first); false when
    // there was none or it could not be installed. Runs when the event loop ends.
    bool installStagedUpdate();
    // Whether a check is under way.
    bool isChecking() const { return m_checking; }

signals:
    // A check has come to its end (with or without an update).
    void checkFinished();

private:
    enum class Kind
    {
        Information,
        Background,
        Interactive
    };
    void check(Kind kind);
    void feedArrived(Kind kind, const PVLFetchResult& result);
    void downloadArrived(const PVLUpdateItem& item, const PVLFetchResult& result);
    void stage(const PVLUpdateItem& item, const QByteArray& file);
    void offerDownload(const PVLUpdateItem& item);
    void finish();
    QUrl feedURLWithParameters() const;

    std::shared_ptr<PVLFeedFetcher> m_fetcher;
    Options m_options;
    QPointer<PivolanAppDelegate> m_delegate;
    QUrl m_feedURL;
    bool m_checking = false;
    std::optional<PVLUpdateItem> m_staged;
    QString m_stagedFile;
};
