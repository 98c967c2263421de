#include "capture/PVLExternalImageEdit.h"

#include "app/PVLLog.h"
#include "app/ui/PVLImageHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <QUuid>

// GLib's headers use the name Qt keeps as a macro.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace {

constexpr const char* kEditLogTag = "xw";
constexpr qint64 kKeepCopiesSeconds = 24 * 60 * 60;

QByteArray readCopy(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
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
    if (m_childWatch)
        g_source_remove(m_childWatch);
}

PVLExternalImageEdit* PVLExternalImageEdit::start(const QImage& picture, const QString& folder, const QString& program,
                                                  const Starter& starter, QObject* parent, QString* error)
{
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
        started = starter(program.isEmpty() ? QStringLiteral("xdg-open") : program, {path});
        if (!started)
            *error = QStringLiteral("could not start %1").arg(program);
    } else if (!program.isEmpty()) {
        auto* process = new QProcess(edit);
        connect(process, &QProcess::finished, edit, [edit] { edit->processEnded(); });
        process->start(program, {path});
        started = process->waitForStarted(5000);
        if (started)
            edit->m_pid = process->processId();
        else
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
    GAppInfo* app = g_app_info_get_default_for_type("image/png", FALSE);
    if (!app) {
        *error = QStringLiteral("no application of this desktop opens PNG pictures");
        return false;
    }
    const QByteArray uri = QUrl::fromLocalFile(m_path).toEncoded();
    GList* uris = g_list_append(nullptr, const_cast<char*>(uri.constData()));
    GPid pid = 0;
    GError* failure = nullptr;
    bool launched = false;
    if (G_IS_DESKTOP_APP_INFO(app)) {
        launched = g_desktop_app_info_launch_uris_as_manager(
            G_DESKTOP_APP_INFO(app), uris, nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
            nullptr, nullptr, [](GDesktopAppInfo*, GPid p, gpointer data) { *static_cast<GPid*>(data) = p; }, &pid,
            &failure);
    } else {
        launched = g_app_info_launch_uris(app, uris, nullptr, &failure);
    }
    if (!launched)
        *error = QStringLiteral("could not start %1: %2")
                     .arg(QString::fromUtf8(g_app_info_get_name(app)),
                          QString::fromUtf8(failure ? failure->message : "no reason given"));
    else
        PVLLog(kEditLogTag, "editing %1 in %2", m_path, QString::fromUtf8(g_app_info_get_name(app)));
    if (failure)
        g_error_free(failure);
    g_list_free(uris);
    g_object_unref(app);
    if (launched && pid > 0)
        follow(pid);
    return launched;
}

void PVLExternalImageEdit::follow(qint64 pid)
{
    m_pid = pid;
    // Reaps the child and tells when it ends.
    m_childWatch = g_child_watch_add(
        GPid(pid),
        [](GPid p, gint, gpointer data) {
            g_spawn_close_pid(p);
            auto* edit = static_cast<PVLExternalImageEdit*>(data);
            edit->m_childWatch = 0;
            edit->processEnded();
        },
        this);
}

void PVLExternalImageEdit::processEnded()
{
    m_pid = 0;
    // An editor that saved and quit; an opener that handed the file over changed
    // nothing yet, and the copy stays watched.
    checkForChanges();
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
