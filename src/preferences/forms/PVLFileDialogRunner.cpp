/*
 * Answers one file-or-folder question with an absolute path. An installed runner gets the request
 * first; without one, a modal dialog built from the request is shown. The dialog keeps an accepted
 * folder itself, because the stock file mode enters folders instead of returning them. The answer
 * is read only after exec() reports acceptance, so cancelling gives nothing.
 */
#include "preferences/forms/PVLFileDialogRunner.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

PVLFileDialogRunner::Runner& installed()
{
    // Built on first use, so installing a runner does not depend on static initialization order.
    static PVLFileDialogRunner::Runner runner;
    return runner;
}

// A dialog that also takes the selected folder as the answer when folders may be chosen:
// a double click still opens a folder, the accept button chooses it.
class FileOrFolderDialog : public QFileDialog
{
public:
    FileOrFolderDialog(const PVLFileDialogRequest& request)
        : QFileDialog(nullptr, request.title, request.directory), m_folders(request.chooseDirectories)
    {
        setAcceptMode(QFileDialog::AcceptOpen);
        if (request.chooseDirectories && !request.chooseFiles)
            setFileMode(QFileDialog::Directory);
        else
            setFileMode(QFileDialog::ExistingFile);
        // The mixed choice relies on the accept() override below, so it uses Qt's own dialog
        // rather than the platform's.
        if (request.chooseDirectories && request.chooseFiles)
            setOption(QFileDialog::DontUseNativeDialog, true);
        if (!request.allowedFileTypes.isEmpty()) {
            QStringList patterns;
            // The types png and jpg become the single filter "*.png *.jpg".
            for (const QString& type : request.allowedFileTypes)
                patterns << QStringLiteral("*.") + type;
            setNameFilter(patterns.join(QLatin1Char(' ')));
        }
    }
    void accept() override
    {
        const QStringList files = selectedFiles();
        if (m_folders && files.size() == 1 && QFileInfo(files.first()).isDir()) {
            // Calling done() directly bypasses the base accept(), which in file mode would open
            // the folder and keep the dialog running.
            m_folder = files.first();
            done(QDialog::Accepted);
            return;
        }
        QFileDialog::accept();
    }
    std::optional<QString> answer() const
    {
        if (!m_folder.isEmpty())
            return QFileInfo(m_folder).absoluteFilePath();
        const QStringList files = selectedFiles();
        if (files.isEmpty())
            return std::nullopt;
        return QFileInfo(files.first()).absoluteFilePath();
    }

private:
    bool m_folders = false;
    QString m_folder;
};

} // namespace

std::optional<QString> PVLFileDialogRunner::run(const PVLFileDialogRequest& request)
{
    if (installed())
        return installed()(request);
    FileOrFolderDialog dialog(request);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.answer();
}

void PVLFileDialogRunner::setRunner(Runner runner)
{
    installed() = std::move(runner);
}

QString PVLFileDialogRunner::applicationsFolder()
{
    // The system's folder holds the installed apps; the user's own comes after it.
    const QString own = QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation);
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    // Moving the user's folder to the end also avoids listing it twice; an empty path fails the
    // isDir() test below.
    folders.removeAll(own);
    folders << own;
    for (const QString& folder : folders)
        if (QFileInfo(folder).isDir())
            return folder;
    return QDir::homePath();
}
