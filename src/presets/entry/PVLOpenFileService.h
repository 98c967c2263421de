#pragma once

#include <QDBusContext>
#include <QObject>
#include <QStringList>

#include <functional>

// Files opened with the program. The desktop starts "pivolan <path>" for a preset file
// (through the desktop entry and MIME types written by installOpenWithFiles); while a
// copy runs, the new process hands the path over on the session bus (method "OpenFile"
// of the program's bus name) and ends without starting, so the running copy stays. The
// desktop entry takes URLs as well (%u): a "file:" URL is a path, other URLs are left to
// the URL scheme handling ("OpenURL").
class PVLOpenFileService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.diduzuro.Pivolan")
public:
    static constexpr const char* kObjectPath = "/com/diduzuro/Pivolan";

    // The paths among the program's arguments (everything after the program that is no
    // option), made absolute.
    static QStringList filesFromArguments(const QStringList& arguments);
    // Hands the files to a running copy; false when none runs (or it cannot be reached).
    static bool handOverToRunningCopy(const QStringList& files);
    // Calls the bus method of the running copy with each item in turn; false when none
    // runs or a call fails. logItems names the items in the log.
    static bool handOverToRunningCopy(const QString& method, const QStringList& items, bool logItems);

    // Serves OpenFile on the session bus for this process.
    bool registerOnBus();
    // Opens the files once the launch has run (each after the previous one's questions).
    static void openAfterLaunch(const QStringList& files);

    // MIME types the desktop entry lists besides the preset files (URL schemes of
    // "x-scheme-handler/..."), added before installOpenWithFiles.
    static void addHandledMimeTypes(const QStringList& types);
    // What OpenURL does with a URL: true when it is one the program handles. Installed
    // by the URL scheme handling; without it OpenURL refuses every URL.
    static void setURLOpener(std::function<bool(const QString&)> opener);

    // Writes the desktop entry and the MIME package into the user's data folder and
    // refreshes the desktop's caches when they changed; logs "open-with files ready".
    static void installOpenWithFiles();

public Q_SLOTS:
    // Called over the bus by another process of the same user: true when the file is of a
    // kind the program handles; it is opened on the main queue.
    Q_SCRIPTABLE bool OpenFile(const QString& path);
    // A URL given to a second start of the program (same user only).
    Q_SCRIPTABLE bool OpenURL(const QString& url);

private:
    bool calledBySameUser();
};
