/*
 * Takes an update from the feed to the replaced program file, one check at a time. A check runs
 * from check through feedArrived and, for an installable update, on to downloadArrived, the
 * signature check and stage; each of these steps is started by the callback of the one before.
 * Every path of a started check that reaches its end goes through finish, which frees the updater
 * for the next one. A staged file then waits on disk until the application is about to quit, when
 * installStagedUpdate verifies it again and writes it over the install path.
 */
#include "app/update/PVLUpdater.h"

#include "app/PVLLog.h"
#include "app/PVLRegisteredDefaults.h"
#include "app/PivolanAppDelegate.h"
#include "app/update/PVLUpdateFeed.h"
#include "app/update/PVLUpdateSignature.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrlQuery>

namespace {

bool isHttps(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !url.host().isEmpty();
}

// Translates only the message; the informative text and the buttons must come already localized.
// Returns the index of the chosen button, 0 being the first in the list.
int showAlert(const char* message, const QString& informative, const QStringList& buttons)
{
    pvl::AlertRequest alert;
    alert.messageText = pvl::localizedString(message);
    alert.informativeText = informative;
    alert.buttons = buttons;
    return pvl::desktop().runModalAlert(alert).buttonIndex;
}

QString availableText(const char* format, const PVLUpdateItem& item)
{
    return pvl::localizedString(format).arg(item.displayVersionString, QCoreApplication::applicationVersion());
}

} // namespace

PVLUpdater::PVLUpdater(std::shared_ptr<PVLFeedFetcher> fetcher, Options options, QObject* parent)
    : QObject(parent), m_fetcher(std::move(fetcher)), m_options(std::move(options))
{
    // aboutToQuit comes after the main event loop has ended, so the install has to do its work
    // synchronously. With this as the context, the connection goes away with the updater.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { installStagedUpdate(); });
}

PVLUpdater::~PVLUpdater() = default;

void PVLUpdater::setDelegate(PivolanAppDelegate* delegate)
{
    m_delegate = delegate;
}

void PVLUpdater::setFeedURL(const QUrl& url)
{
    m_feedURL = url;
}

bool PVLUpdater::automaticallyChecksForUpdates() const
{
    return pvl::UserDefaults::standard().boolForKey(
        QLatin1String(PVLRegisteredDefaults::kAutomaticallyChecksForUpdatesKey));
}

bool PVLUpdater::automaticallyDownloadsUpdates() const
{
    return pvl::UserDefaults::standard().boolForKey(QLatin1String(kAutomaticallyDownloadsUpdatesKey));
}

void PVLUpdater::checkForUpdateInformation()
{
    check(Kind::Information);
}

void PVLUpdater::checkForUpdatesInBackground()
{
    check(Kind::Background);
}

void PVLUpdater::checkForUpdates()
{
    check(Kind::Interactive);
}

std::optional<PVLUpdateItem> PVLUpdater::stagedUpdate() const
{
    return m_staged;
}

// Adds the delegate's parameters to those the feed address already has. A bool is sent as 1 or 0,
// where QVariant's own text would be "true" or "false"; without a delegate the address stays as it
// is.
QUrl PVLUpdater::feedURLWithParameters() const
{
    QUrl url = m_feedURL;
    if (!m_delegate)
        return url;
    QUrlQuery query(url);
    for (const QVariant& entry : m_delegate->feedParametersForUpdater()) {
        const QVariantMap parameter = entry.toMap();
        const QVariant value = parameter.value(QStringLiteral("value"));
        query.addQueryItem(parameter.value(QStringLiteral("key")).toString(),
                           value.typeId() == QMetaType::Bool ? QString::number(int(value.toBool())) : value.toString());
    }
    url.setQuery(query);
    return url;
}

void PVLUpdater::check(Kind kind)
{
    // A call during a running check, or without a valid address, is dropped silently:
    // checkFinished is not emitted for it.
    if (m_checking || !m_feedURL.isValid())
        return;
    m_checking = true;
    // The fetcher is shared and may outlive the updater, so the callback goes through a QPointer
    // and does nothing once the updater is gone.
    QPointer<PVLUpdater> self(this);
    m_fetcher->fetch(feedURLWithParameters(), [self, kind](const PVLFetchResult& result) {
        if (self)
            self->feedArrived(kind, result);
    });
}

// The kind decides how much the user sees: a failed read or the lack of a newer version brings an
// alert only for an interactive check. A check for information stops after telling the delegate,
// before any question or download.
void PVLUpdater::feedArrived(Kind kind, const PVLFetchResult& result)
{
    QString error = result.error;
    std::optional<QList<PVLUpdateItem>> items;
    if (result.ok())
        items = PVLUpdateFeed::parse(result.data, &error);
    if (!items) {
        PVLLog("UPD", "update feed not read: %1", error);
        if (kind == Kind::Interactive)
            showAlert(
                "Update Error!",
                pvl::localizedString("An error occurred in retrieving update information. Please try again later."),
                {pvl::localizedString("OK")});
        finish();
        return;
    }
    const std::optional<PVLUpdateItem> update = PVLUpdateFeed::newestUpdate(*items, m_options.runningBuild);
    if (!update) {
        if (kind == Kind::Interactive)
            showAlert("You're up-to-date!",
                      pvl::localizedString("Pivolan %1 is currently the newest version available.")
                          .arg(QCoreApplication::applicationVersion()),
                      {pvl::localizedString("OK")});
        finish();
        return;
    }
    if (m_delegate)
        m_delegate->updaterDidFindValidUpdate(*update);
    if (kind == Kind::Information) {
        finish();
        return;
    }
    // Only what came over HTTPS with a signature, and with a key to check it, is installed.
    const bool installable = isHttps(result.finalURL) && isHttps(update->fileURL) && !update->signature.isEmpty() &&
        m_options.publicKey.size() == PVLUpdateSignature::kPublicKeySize;
    // This offer appears for background checks as well as interactive ones. The feed is judged by
    // the address it finally came from, the file here by the address the feed names;
    // downloadArrived later tests where the file really came from.
    if (!installable) {
        PVLLog("UPD", "update %1 offered as a download only: no HTTPS or no signature", update->versionString);
        offerDownload(*update);
        finish();
        return;
    }
    // With automatic downloads on, the test stops at its first half and no question is shown.
    // Otherwise only button 0, Install Update, goes on.
    if (!automaticallyDownloadsUpdates() &&
        showAlert(
            "A new version of Pivolan is available!",
            availableText("Pivolan %1 is now available—you have %2. It is installed when Pivolan quits.", *update),
            {pvl::localizedString("Install Update"), pvl::localizedString("Remind Me Later")}) != 0) {
        finish();
        return;
    }
    // finish is not called here: m_checking stays true through download and verification, so no
    // second check can start meanwhile. The item is copied because the callback runs after this
    // method has returned.
    QPointer<PVLUpdater> self(this);
    const PVLUpdateItem item = *update;
    m_fetcher->fetch(item.fileURL, [self, item](const PVLFetchResult& download) {
        if (self)
            self->downloadArrived(item, download);
    });
}

void PVLUpdater::downloadArrived(const PVLUpdateItem& item, const PVLFetchResult& result)
{
    // A length of 0 or less means the feed gave no usable size, and the comparison is skipped.
    // With a length of 1000, a body of 998 bytes is refused before the signature is looked at.
    if (!result.ok() || !isHttps(result.finalURL) || (item.length > 0 && result.data.size() != item.length)) {
        PVLLog("UPD", "update %1 not downloaded: %2", item.versionString,
               result.ok() ? QStringLiteral("wrong size or not over HTTPS") : result.error);
        offerDownload(item);
        finish();
        return;
    }
    QPointer<PVLUpdater> self(this);
    const QByteArray file = result.data;
    PVLUpdateSignature::verify(file, item.signature, m_options.publicKey, [self, item, file](bool valid) {
        if (!self)
            return;
        if (valid) {
            self->stage(item, file);
        } else {
            PVLLog("UPD", "update %1: the signature does not check out", item.versionString);
            self->offerDownload(item);
        }
        self->finish();
    });
}

// Keeps the verified file under the staging folder, in a subfolder named after the build. The
// folder must exist before open, and QSaveFile puts the file in place only at commit. m_staged is
// set after that, so it never names a file that was not fully written; on failure the user is
// offered the download instead.
void PVLUpdater::stage(const PVLUpdateItem& item, const QByteArray& file)
{
    const QString folder = QDir(m_options.stagingFolder).filePath(item.versionString);
    const QString path = QDir(folder).filePath(QStringLiteral("update"));
    QSaveFile out(path);
    if (!QDir().mkpath(folder) || !out.open(QIODevice::WriteOnly) || out.write(file) != file.size() || !out.commit()) {
        PVLLog("UPD", "update %1 could not be kept for the quit", item.versionString);
        offerDownload(item);
        return;
    }
    m_staged = item;
    m_stagedFile = path;
    if (m_delegate)
        m_delegate->updaterWillInstallUpdateOnQuit(item);
}

void PVLUpdater::offerDownload(const PVLUpdateItem& item)
{
    const int choice =
        showAlert("A new version of Pivolan is available!",
                  availableText("Pivolan %1 is now available—you have %2. It cannot be installed automatically; "
                                "you can download it.",
                                item),
                  {pvl::localizedString("Download"), pvl::localizedString("Remind Me Later")});
    // Any answer but the first button leaves things as they are; a later check can offer the same
    // update again.
    if (choice == 0)
        pvl::desktop().openURL(item.fileURL);
}

void PVLUpdater::finish()
{
    // Cleared before the signal, so that a slot connected to checkFinished can start a new check
    // at once.
    m_checking = false;
    emit checkFinished();
}

bool PVLUpdater::installStagedUpdate()
{
    if (!m_staged)
        return false;
    const PVLUpdateItem item = *m_staged;
    // Forgotten before the attempt, so a second call returns false instead of installing twice.
    m_staged.reset();
    QFile staged(m_stagedFile);
    // A file that cannot be opened gives empty bytes, which count as not installed.
    const QByteArray file = staged.open(QIODevice::ReadOnly) ? staged.readAll() : QByteArray();
    // The file waited on disk: it is checked again before it replaces the program.
    bool installed = !file.isEmpty() && PVLUpdateSignature::verifyNow(file, item.signature, m_options.publicKey);
    if (installed) {
        QSaveFile target(m_options.installPath);
        // The permissions are set before commit, so the new program is executable from the moment
        // it takes the old one's place. If a step before commit fails, QSaveFile discards its
        // temporary file and the old program stays.
        installed = target.open(QIODevice::WriteOnly) && target.write(file) == file.size() &&
            target.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                  QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                  QFileDevice::ExeOther) &&
            target.commit();
    }
    // The staged copy goes whether or not the install worked; after a failure the update has to be
    // downloaded again.
    QFile::remove(m_stagedFile);
    if (installed) {
        PVLLog("UPD", "installed update %1", item.versionString);
    } else {
        PVLLog("UPD", "update %1 not installed", item.versionString);
        if (m_delegate)
            m_delegate->updaterDidCancelInstallUpdateOnQuit(item);
    }
    return installed;
}
