#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// One question to the user for a file or folder to open.
struct PVLFileDialogRequest
{
    QString title{};
    QString directory{}; // where the dialog starts
    bool chooseFiles = true;
    bool chooseDirectories = false;
    QStringList allowedFileTypes{}; // extensions without the dot; empty: any file
};

// Runs the file dialogs of the forms: a modal dialog in the program, a stand-in that
// tests install. The answer is the chosen item's absolute path, nothing when the user
// cancelled.
class PVLFileDialogRunner
{
public:
    using Runner = std::function<std::optional<QString>(const PVLFileDialogRequest&)>;

    static std::optional<QString> run(const PVLFileDialogRequest& request);
    // Installs a stand-in; an empty one restores the modal dialog.
    static void setRunner(Runner runner);

    // The desktop's applications folder, where a dialog for choosing an app starts.
    static QString applicationsFolder();
};
