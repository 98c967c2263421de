#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class PVLActionTable;
class WindowController;

// The legacy window's choosers: actions configured by picking a file, folder or
// application in the desktop's open panel instead of a sheet. Each writes the chosen item
// into the selected row and stores it. Cancel leaves the row alone; a panel answer
// without an item, an unreadable file and a file too big to copy are reported and write
// nothing.
namespace PVLLegacyChoosers {

// The largest file the launch chooser copies into the store.
constexpr qint64 kMaxCopiedFileSize = 16 * 1024 * 1024;

// The absolute file URL string of a local path: file scheme, percent escapes, a
// trailing slash for a folder ("/Apps/My App/" is "file:///Apps/My%20App/").
QString fileURLString(const QString& path);
// The bytes of the file a copy stores, or the reason it cannot (unreadable, a folder,
// above kMaxCopiedFileSize).
struct FileRead
{
    std::optional<QByteArray> bytes;
    QString problem;
};
FileRead readFileToCopy(const QString& path);

// chooseOpenAppWithApp: (157) and chooseOpenFolderWithApp: (176).
void chooseOpenWithApp(WindowController& wc, bool folderOnly);
// chooseShowHideApp: (177): the chosen application's identity; the row keeps its shortcut.
void chooseShowHideApp(WindowController& wc);
// chooseLaunchApp: (49), with the option to copy the file into the store.
void chooseLaunchApp(WindowController& wc);
// chooseWorkflow: (138).
void chooseWorkflow(WindowController& wc);

void registerOperations(WindowController& wc, PVLActionTable& table);

} // namespace PVLLegacyChoosers
