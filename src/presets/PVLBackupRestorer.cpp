/*
 * Finds older store copies below a folder, lets the user pick one and notes the choice in the user
 * defaults before a restart. createFileList gathers the copies and leaves out the store in use;
 * windowDidLoad sorts them and fills the pop-up in the same order, so that a pop-up index is also
 * an index into m_backups. restore depends on that match. The dialog itself copies or changes no
 * store file.
 */
#include "presets/PVLBackupRestorer.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "platform/core/UserDefaults.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kBackupToRestoreKey = QStringLiteral("PVLBackupToRestore");
const QString kWal = QStringLiteral("-wal");
const QString kShm = QStringLiteral("-shm");
// Every store file's name begins so (the versioned names and the older fixed ones).
const QString kStorePrefix = QStringLiteral("pvl_data_store");

} // namespace

// Works in two passes: the walk collects relative paths in a set, where a store and its "-wal"
// file fall together, and the second pass checks and dates each of them. The set has no fixed
// order, so a caller that shows the list must sort it.
QList<PVLBackupRestorer::Backup> PVLBackupRestorer::createFileList(const QString& directory,
                                                                   const QString& currentStoreFileName)
{
    const QDir root(directory);
    QSet<QString> candidates;
    QDirIterator it(directory, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = root.relativeFilePath(it.next());
        // Tested on the whole relative path, so files inside a folder with this text in its name
        // are skipped as well.
        if (relative.contains(QLatin1String("PVLClip")))
            continue;
        const QString name = QFileInfo(relative).fileName();
        // A "-wal" file stands for its store: "old/data-wal" gives "old/data", which is a
        // candidate whatever its name begins with.
        if (relative.contains(kWal))
            candidates.insert(QString(relative).remove(kWal));
        else if (name.startsWith(kStorePrefix) && !name.contains(kShm))
            candidates.insert(relative);
    }
    QList<Backup> list;
    for (const QString& file : std::as_const(candidates)) {
        // The path is relative to the folder, so a file of the same name in a subfolder is still
        // listed.
        if (file == currentStoreFileName)
            continue;
        const QString path = QStringLiteral("%1/%2").arg(directory, file);
        const QFileInfo main(path);
        // Only a copy whose store file is there can be restored.
        if (!main.isFile() || main.isSymLink())
            continue;
        QDateTime date = main.lastModified();
        // SQLite can write changes to the "-wal" file while the store file stays untouched: a
        // store of 10:00 with a "-wal" file of 10:05 is dated 10:05.
        for (const QString& companion : {kWal, kShm}) {
            const QFileInfo c(path + companion);
            if (c.isFile() && c.lastModified() > date)
                date = c.lastModified();
        }
        list.append({file, path, date});
    }
    return list;
}

PVLBackupRestorer::PVLBackupRestorer(QWidget* parent)
    : PVLBackupRestorer(
          PivolanAppDelegate::shared() ? PivolanAppDelegate::shared()->applicationSupportDirectory() : QString(),
          PivolanAppDelegate::shared() ? PivolanAppDelegate::shared()->storeFileName() : QString(), parent)
{ }

PVLBackupRestorer::PVLBackupRestorer(const QString& directory, const QString& currentStoreFileName, QWidget* parent)
    : QDialog(parent), m_directory(directory), m_currentStoreFileName(currentStoreFileName)
{
    setWindowTitle(QStringLiteral("Restore Settings from Backup"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Choose the backup to restore. Pivolan restarts and uses it from then "
                                                "on; the current settings are kept beside it."),
                                 this));
    m_popup = new QComboBox(this);
    layout->addWidget(m_popup);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* restoreButton = buttons->addButton(QStringLiteral("Restore"), QDialogButtonBox::AcceptRole);
    QPushButton* cancelButton = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(restoreButton, &QPushButton::clicked, this, &PVLBackupRestorer::restore);
    connect(cancelButton, &QPushButton::clicked, this, &PVLBackupRestorer::cancel);
    layout->addWidget(buttons);
    // Comes last because it fills m_popup, which has to exist by then.
    windowDidLoad();
}

void PVLBackupRestorer::windowDidLoad()
{
    m_backups = createFileList(m_directory, m_currentStoreFileName);
    // Equal dates fall back to the file name, which makes the order the same each time although
    // the set's order is not.
    std::sort(m_backups.begin(), m_backups.end(), [](const Backup& a, const Backup& b) {
        return a.date > b.date || (a.date == b.date && a.file < b.file);
    });
    const QLocale locale;
    for (const Backup& b : std::as_const(m_backups))
        m_popup->addItem(
            QStringLiteral("%1 - Last Modified: %2").arg(b.file, locale.toString(b.date, QLocale::LongFormat)), b.file);
}

void PVLBackupRestorer::restore()
{
    // With an empty list the index is -1 and nothing is recorded.
    const int index = m_popup->currentIndex();
    // Only a name of the list is recorded: the restore at the next start copies it.
    if (index >= 0 && index < m_backups.size()) {
        pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
        defaults.setString(kBackupToRestoreKey, m_backups[index].file);
        // Written out now, because the program is about to restart and the next start has to find
        // the name.
        defaults.synchronize();
        PVLLog("STORE", "backup to restore at the next start: %1", m_backups[index].file);
    }
    done(1);
    hide();
    if (m_restart)
        m_restart();
    else if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        delegate->restartApp();
}

void PVLBackupRestorer::cancel()
{
    // The result -1 tells a cancelled dialog from a confirmed one, which ends with 1.
    done(-1);
    hide();
}
