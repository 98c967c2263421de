#include "capture/PVLExternalImageEdit.h"

#include "app/PVLLog.h"
#include "app/ui/PVLImageHelpers.h"
#include "platform/gio/DesktopEntryLauncher.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QUuid>

namespace {

constexpr const char* kEditLogTag = "xw";
constexpr qint64 kKeepCopiesSeconds = 24 * 60 * 60;

// The editor may have left anything there: only a regular file within the bound of
// a picture is read.
constexpr qint64 kMaxCopyBytes = 20971519;

QByteArray readCopy(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() > kMaxCopyBytes)
        return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(kMaxCopyBytes) : QByteArray();
}

// Copies of earlier edits that no editor can still be working on.
void removeOldEditCopies(const QString& folder)
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-kKeepCopiesSeconds);
    for (const QFileInfo& info : QDir(folder).entryInfoList({QStringLiteral("Markup_*.png")}, QDir::Files))
        if (info.lastModified() < before)
            QFile::remove(info.filePath());
}

} // namespace

PVLExternalImageEdit::PVLExternalImageEdit(QString path, QByteArray written, QObject* parent)
    : QObject(parent), m_path(std::move(path)), m_lastRead(std::move(written))
{
    // Editors save in place or write a new file and rename it over the copy: the folder
    // is watched for the second, and the copy is watched again after each change.
    m_watcher.addPath(m_path);
    m_watcher.addPath(QFileInfo(m_path).absolutePath());
    const auto changed = [this] {
        if (!m_watcher.files().contains(m_path) && QFile::exists(m_path))
            m_watcher.addPath(m_path);
        checkForChanges();
    };
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, changed);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, changed);
}

PVLExternalImageEdit::~PVLExternalImageEdit()
{
    // The user's editor outlives the edit (another edit, the program quitting): its
    // process is let go, not killed with its work, and reaped when it ends.
    if (QProcess* process = m_process.data(); process && process->state() != QProcess::NotRunning) {
        process->disconnect(this);
        process->setParent(nullptr);
        connect(process, &QProcess::finished, process, &QObject::deleteLater);
    }
}

PVLExternalImageEdit* PVLExternalImageEdit::start(const QImage& picture, const QString& folder, const QString& program,
                                                  const Starter& starter, QObject* parent, QString* error)
{
    return start(picture, folder, program.isEmpty() ? QStringList() : QStringList{program}, starter, parent, error);
}

PVLExternalImageEdit* PVLExternalImageEdit::start(const QImage& picture, const QString& folder,
                                                  const QStringList& command, const Starter& starter, QObject* parent,
                                                  QString* error)
{
    const QString program = command.value(0);
    const QStringList arguments = command.mid(1);
    QDir().mkpath(folder);
    removeOldEditCopies(folder);
    const QString path =
        folder + QStringLiteral("/Markup_%1.png").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    QImage copy = picture;
    if (!PVLImageHelpers::saveAsImageType(copy, PVLImageHelpers::PVLBitmapImageFileType::PNG, false, path)) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return nullptr;
    }
    auto* edit = new PVLExternalImageEdit(path, readCopy(path), parent);
    bool started = false;
    if (starter) {
        started = starter(program.isEmpty() ? QStringLiteral("xdg-open") : program, QStringList(arguments) << path);
        if (!started)
            *error = QStringLiteral("could not start %1").arg(program);
    } else if (!program.isEmpty()) {
        auto* process = new QProcess(edit);
        connect(process, &QProcess::finished, edit, [edit] { edit->processEnded(); });
        process->start(program, QStringList(arguments) << path);
        started = process->waitForStarted(5000);
        if (started) {
            edit->m_pid = process->processId();
            edit->m_process = process;
        } else
            *error = QStringLiteral("could not start %1: %2").arg(program, process->errorString());
    } else {
        started = edit->launchDefault(error);
    }
    if (!started) {
        delete edit;
        QFile::remove(path); // nobody got it
        return nullptr;
    }
    return edit;
}

bool PVLExternalImageEdit::launchDefault(QString* error)
{
    // The launcher reaps the editor's process whether or not this edit is still there.
    const pvl::DesktopEntryLauncher::Result launched =
        pvl::DesktopEntryLauncher::launchDefaultFor(QStringLiteral("image/png"), {m_path}, {}, [edit = QPointer(this)] {
            if (edit)
                edit->processEnded();
        });
    if (!launched.started) {
        *error = launched.message;
        return false;
    }
    PVLLog(kEditLogTag, "editing %1 in %2", m_path, launched.application);
    m_pid = launched.pid;
    return true;
}

void PVLExternalImageEdit::processEnded()
{
    m_pid = 0;
    // An editor that saved and quit; an opener that handed the file over changed
    // nothing yet, and the copy stays watched.
    checkForChanges();
    emit ended();
}

void PVLExternalImageEdit::checkForChanges()
{
    const QByteArray bytes = readCopy(m_path);
    if (bytes.isEmpty() || bytes == m_lastRead)
        return;
    // A save in progress may leave a partial file: it is read when it is whole.
    const QImage picture = QImage::fromData(bytes);
    if (picture.isNull())
        return;
    m_lastRead = bytes;
    emit edited(picture);
}
