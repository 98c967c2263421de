#pragma once

#include <QString>
#include <QStringList>

// The program's command line, read before anything else starts: --help and --version
// print their text and end the program, a wrong option ends it with the error and the
// usage; nothing else is started for them, not even the application object. Qt's own
// options (-platform, -display, ...) are known and left for Qt; files and links are the
// arguments that are no options.
class PVLCommandLine
{
public:
    enum class Outcome
    {
        Run,
        Help,
        Version,
        Error
    };

    // arguments: the whole command line, the program first; version: the program's.
    static PVLCommandLine parse(const QStringList& arguments, const QString& version);
    // The command line of main's arguments (in the locale's encoding).
    static QStringList argumentsOf(int argc, char** argv);

    Outcome outcome() const { return m_outcome; }
    // Started at login by the installed autostart entry.
    bool autostart() const { return m_autostart; }
    // What --help prints, and what follows an error.
    const QString& usage() const { return m_usage; }
    // The text the outcome prints: the usage, the version line, or the error followed by
    // the usage; empty to run.
    QString text() const;
    // Prints the text (errors on the error output, the rest on the standard output) and
    // returns the program's exit status: 0, or 2 for a wrong command line.
    int printAndExitStatus() const;

private:
    Outcome m_outcome = Outcome::Run;
    bool m_autostart = false;
    QString m_usage;
    QString m_version;
    QString m_error;
    QString m_programName;
};
