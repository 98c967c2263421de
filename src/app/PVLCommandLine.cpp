/*
 * Turns main's arguments into an outcome: run on, or print a text and end. argumentsOf decodes the
 * arguments, and parse declares the options, builds the usage text and stores the outcome with
 * what its text needs. text and printAndExitStatus only read that result, so they belong after
 * parse.
 */
#include "app/PVLCommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>

#include <cstdio>

namespace {

// The options QGuiApplication, QApplication and the X11 platform plug-in read and take out
// of the command line; they pass here unchanged and unlisted.
const char* const kQtOptionsWithValue[] = {"platform",        "platformpluginpath",
                                           "platformtheme",   "plugin",
                                           "qwindowgeometry", "qwindowicon",
                                           "qwindowtitle",    "qmljsdebugger",
                                           "session",         "display",
                                           "geometry",        "style",
                                           "stylesheet",      "name",
                                           "title",           "visual"};
// Unlike the options above, these take no value; an argument after one of them is read on its own.
const char* const kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

} // namespace

QStringList PVLCommandLine::argumentsOf(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

PVLCommandLine PVLCommandLine::parse(const QStringList& arguments, const QString& version)
{
    PVLCommandLine line;
    line.m_version = version;
    // first() needs a non-empty list, hence the fixed name for an empty one. Only the file name of
    // the path is kept: "/usr/bin/pivolan" shows as "pivolan".
    line.m_programName = arguments.isEmpty() ? QStringLiteral("pivolan") : QFileInfo(arguments.first()).fileName();

    QCommandLineParser parser;
    // "-version" as well as "--version", as the X programs' options are written.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Pivolan runs actions when you use your triggers: mouse and touchpad gestures, keyboard\n"
                       "shortcuts, drawings, remotes and more. It lives in the status area of the desktop's\n"
                       "panel; its windows are opened from there.\n\n"
                       "A second start with files or links hands them to the copy that runs already, which\n"
                       "stays. A second start without them replaces the running copy: that copy saves its\n"
                       "settings and ends, and the new one runs in its place."));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Prints this text and ends."));
    const QCommandLineOption showVersion(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                                         QStringLiteral("Prints the version and ends."));
    const QCommandLineOption autostart(
        QStringLiteral("autostart"),
        QStringLiteral("Used by the autostart entry at login: ends at once unless \"Launch "
                       "Pivolan on Startup\" is on."));
    parser.addOption(help);
    parser.addOption(showVersion);
    parser.addOption(autostart);
    // The parser has to know that these take a value. Undeclared, "-platform offscreen" would fail
    // as an unknown option; declared as a flag, it would leave "offscreen" behind as a positional
    // argument.
    for (const char* name : kQtOptionsWithValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char* name : kQtFlags) {
        QCommandLineOption option{QString::fromLatin1(name)};
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    // Serves the usage text only: the parser does not check positional arguments against it, and
    // the files and links are not stored in the result.
    parser.addPositionalArgument(QStringLiteral("file|link"),
                                 QStringLiteral("Preset files (.pvlpreset, .pvlpresetcompressed) and plug-ins "
                                                "(.pvltouchbarplugin) to import, pvl: links to open."),
                                 QStringLiteral("[file|link...]"));

    // The parser names the program only through an application object, which does not
    // exist yet.
    line.m_usage = parser.helpText().replace(QLatin1String("<executable_name>"), line.m_programName);
    // parse() only reports, whereas process() would print and end the program itself. The order of
    // the tests decides between several options: an unknown option beside --help is an error, and
    // --help wins over --version. With none of these the outcome stays Run.
    if (!parser.parse(arguments)) {
        line.m_outcome = Outcome::Error;
        line.m_error = parser.errorText();
    } else if (parser.isSet(help)) {
        line.m_outcome = Outcome::Help;
    } else if (parser.isSet(showVersion)) {
        line.m_outcome = Outcome::Version;
    }
    // Stored whatever the outcome is, so callers should look at the outcome first.
    line.m_autostart = parser.isSet(autostart);
    return line;
}

QString PVLCommandLine::text() const
{
    switch (m_outcome) {
    case Outcome::Run:
        break;
    case Outcome::Help:
        return m_usage;
    case Outcome::Version:
        return QStringLiteral("Pivolan %1\n").arg(m_version);
    case Outcome::Error:
        // One arg() call with all three texts fills the places in a single pass. In chained calls,
        // a "%3" typed by the user and repeated in the error text would be taken for a place to
        // fill.
        return QStringLiteral("%1: %2\n\n%3").arg(m_programName, m_error, m_usage);
    }
    return {};
}

int PVLCommandLine::printAndExitStatus() const
{
    // Encoded for the locale, the counterpart of the decoding in argumentsOf.
    const QByteArray bytes = text().toLocal8Bit();
    std::FILE* stream = m_outcome == Outcome::Error ? stderr : stdout;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // Pushes the text out of the stdio buffer now, so it does not depend on how the program ends
    // afterwards.
    std::fflush(stream);
    // For Run the text is empty, so nothing is written and the status is 0. The caller must test
    // the outcome, since 0 alone does not tell Run from Help or Version.
    return m_outcome == Outcome::Error ? 2 : 0;
}
