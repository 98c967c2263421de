#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <functional>

// One edit of a picture in an application outside the program. The picture is written
// to a copy, the application is started on it, and every save of the copy comes back as
// the edited picture. Desktop openers and running editors often take the file over and
// return at once, so the end of the started process is no sign that the edit is done:
// the copy is watched for as long as the edit object lives, and looked at again whenever
// the caller asks (the user came back). The copy is never deleted while an editor may
// hold it; copies of past edits go after a day. Main thread.
class PVLExternalImageEdit : public QObject
{
    Q_OBJECT
public:
    // How the editor is started: program and arguments; whether it started. Tests
    // install their own; none starts real processes.
    using Starter = std::function<bool(const QString& program, const QStringList& arguments)>;

    // Writes the picture to a new copy in the folder and starts the editor on it:
    // `program` (a program of the user's choice) followed until it ends, else the
    // desktop's default application for PNG pictures, started from its desktop entry and
    // followed by its process. Null (with the reason) when the copy could not be written
    // or no editor started.
    static PVLExternalImageEdit* start(const QImage& picture, const QString& folder, const QString& program,
                                       const Starter& starter, QObject* parent, QString* error);
    // The same with a program and its arguments (the copy's path follows them); an empty
    // list starts the desktop's default application.
    static PVLExternalImageEdit* start(const QImage& picture, const QString& folder, const QStringList& command,
                                       const Starter& starter, QObject* parent, QString* error);
    ~PVLExternalImageEdit() override;

    QString path() const { return m_path; }
    // Reads the copy when it changed since it was last read, and tells edited().
    void checkForChanges();
    // Whether the started process still runs (false once it ended or when none is known).
    bool editorRunning() const { return m_pid != 0; }

signals:
    // The copy holds a new picture.
    void edited(const QImage& picture);
    // The started process ended (after the copy was looked at once more).
    void ended();

private:
    PVLExternalImageEdit(QString path, QByteArray written, QObject* parent);
    bool launchDefault(QString* error);
    void processEnded();

    QString m_path;
    QByteArray m_lastRead; // the copy's bytes as last written or read
    QFileSystemWatcher m_watcher;
    qint64 m_pid = 0;
    // The editor started as the program's child, while it runs.
    QPointer<QProcess> m_process;
};
