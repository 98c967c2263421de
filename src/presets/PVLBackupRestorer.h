#pragma once

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QComboBox;

// The sheet that lists the older copies of the configuration store in the
// application-support folder and records the one the user restores: the store opening
// at the next start puts it in place ("PVLBackupToRestore"). The store itself is not
// touched here.
class PVLBackupRestorer : public QDialog
{
    Q_OBJECT
public:
    struct Backup
    {
        QString file; // relative to the application-support folder
        QString path; // full path
        QDateTime date; // the newest change of the copy and its companions
    };

    // The store copies below directory, unsorted: every store file there (with or
    // without its "-wal" companion, which SQLite removes when it closes cleanly) and
    // whatever has a "-wal" companion, except the store in use (currentStoreFileName)
    // and the clipboard history's files.
    static QList<Backup> createFileList(const QString& directory, const QString& currentStoreFileName);

    // For the application delegate's folder and store.
    explicit PVLBackupRestorer(QWidget* parent = nullptr);
    PVLBackupRestorer(const QString& directory, const QString& currentStoreFileName, QWidget* parent = nullptr);

    // Newest first, as the pop-up lists them.
    QList<Backup> backups() const { return m_backups; }
    QComboBox* backupPopupButton() const { return m_popup; }
    // How the program restarts after Restore (the application delegate's restart unless set).
    void setRestartHandler(std::function<void()> restart) { m_restart = std::move(restart); }

public Q_SLOTS:
    // Records the backup chosen in the pop-up, hides the sheet and restarts the program.
    void restore();
    // Hides the sheet; nothing is recorded.
    void cancel();

private:
    void windowDidLoad();

    QString m_directory;
    QString m_currentStoreFileName;
    QList<Backup> m_backups;
    QComboBox* m_popup = nullptr; // a child of the sheet
    std::function<void()> m_restart;
};
