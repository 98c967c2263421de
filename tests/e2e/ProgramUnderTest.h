#pragma once

// The program as a real process for the end-to-end tests: started from PVL_PIVOLAN with
// its own home, data and configuration folders on the offscreen platform, and ended again
// with its relaunch helper and any copy the helper started.

#include "PvlWaitUntil.h"
#include "platform/process/ProcessTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

class ProgramUnderTest
{
public:
    static constexpr int kTimeoutMs = 60000;

    QString program = qEnvironmentVariable("PVL_PIVOLAN");
    // Started as program with these arguments (a wrapper such as dbus-run-session).
    QStringList arguments;
    QTemporaryDir home;
    pvl::SystemProcessTable table;
    QList<QProcess*> started;

    QString dataHome() const { return home.path() + "/data"; }
    QString configHome() const { return home.path() + "/config"; }
    // The lines of the program's log files, oldest file first.
    QStringList logLines() const
    {
        QStringList lines;
        const QDir dir(dataHome() + "/Pivolan/Logs");
        for (const QString& name : dir.entryList({"*.log"}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                lines += QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        }
        return lines;
    }

    // The port the program's web server listens on as its log tells it, looking at the
    // lines from afterLine on (the latest start); 0 before it listens.
    quint16 loggedWebServerPort(qsizetype afterLine = 0) const
    {
        static const QRegularExpression listening(QStringLiteral("listening on 127\\.0\\.0\\.1 port (\\d+)"));
        quint16 port = 0;
        for (const QString& line : logLines().mid(afterLine)) {
            const QRegularExpressionMatch m = listening.match(line);
            if (m.hasMatch())
                port = m.captured(1).toUShort();
        }
        return port;
    }

    // Starts the program; the variables given are added to (or replace) its environment.
    QProcess* start(const QProcessEnvironment& extra = {})
    {
        auto* p = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", dataHome());
        env.insert("XDG_CONFIG_HOME", configHome());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        for (const QString& key : extra.keys())
            env.insert(key, extra.value(key));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        p->start(program, arguments);
        started << p;
        EXPECT_TRUE(p->waitForStarted(kTimeoutMs));
        return p;
    }

    // Starts the program on an X display (the real desktop's platform plug-in).
    QProcess* startOnDisplay(const QString& displayName)
    {
        QProcessEnvironment env;
        env.insert("DISPLAY", displayName);
        env.insert("QT_QPA_PLATFORM", "xcb");
        return start(env);
    }

    // Runs fn with the program's home, data and configuration folders as this process's
    // own (to write the program's store or settings with its own classes), then puts
    // this process's folders back.
    void inProgramFolders(const std::function<void()>& fn) const
    {
        const char* const variables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"};
        const QStringList folders = {home.path(), dataHome(), configHome()};
        QHash<QByteArray, QByteArray> saved;
        for (int i = 0; i < 3; ++i) {
            saved.insert(variables[i], qgetenv(variables[i]));
            qputenv(variables[i], folders[i].toLocal8Bit());
        }
        fn();
        for (auto it = saved.begin(); it != saved.end(); ++it) {
            if (it.value().isNull())
                qunsetenv(it.key().constData());
            else
                qputenv(it.key().constData(), it.value());
        }
    }

    // Ends whatever still runs of the program; its helper follows by itself. Copies
    // started by the helper are no children of this process: asked to end through the
    // bus, and ended at once when they do not.
    void endAll()
    {
        for (QProcess* p : started) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                p->waitForFinished(kTimeoutMs);
            }
            delete p;
        }
        started.clear();
        for (const char* identifier : {"com.diduzuro.Pivolan", "com.diduzuro.PVLRelaunch"}) {
            for (qint64 pid : table.applicationProcesses(identifier))
                table.terminate(pid);
            if (!waitUntil([&] { return table.applicationProcesses(identifier).isEmpty(); })) {
                ADD_FAILURE() << identifier << " did not end";
                for (qint64 pid : table.applicationProcesses(identifier))
                    table.forceTerminate(pid);
            }
        }
    }

    static bool waitUntil(const std::function<bool()>& condition) { return pvlWaitUntil(condition, kTimeoutMs); }

    // gdbus's arguments for a call of the running program's scripting command. The call
    // may wait nearly as long as the tests wait for anything: gdbus's own limit (25 s) is
    // short for a program whose main thread a busy machine holds up.
    static QStringList scriptingCallArguments(const QString& name, const QString& parameters)
    {
        return {"call",
                "--session",
                "--timeout",
                QString::number((kTimeoutMs - 5000) / 1000),
                "--dest",
                "com.diduzuro.Pivolan",
                "--object-path",
                "/com/diduzuro/Pivolan/Scripting",
                "--method",
                "com.diduzuro.Pivolan.Scripting.Command",
                name,
                parameters};
    }

    // Calls the running program's scripting command on the session bus with gdbus: its
    // answer as gdbus prints it ("([<'text'>],)", "(@av [],)" for none); empty when the
    // call failed. error, when given, receives gdbus's error output.
    static QString scriptingCommand(const QString& name, const QString& parameters, QString* error = nullptr)
    {
        QProcess gdbus;
        gdbus.start("gdbus", scriptingCallArguments(name, parameters));
        const bool ended = gdbus.waitForFinished(kTimeoutMs);
        if (error)
            *error = QString::fromUtf8(gdbus.readAllStandardError());
        if (!ended || gdbus.exitCode() != 0)
            return {};
        return QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed();
    }

    // Runs an outside tool to its end with the input on its standard input; its standard
    // output (and, with withErrors, its error output after it), "(did not end)" when it
    // overran the time limit. exitCode, when given, receives its exit status.
    static QString runTool(const QProcessEnvironment& env, const QString& program, const QStringList& arguments,
                           const QByteArray& input = {}, int* exitCode = nullptr, bool withErrors = false)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, arguments);
        p.write(input);
        p.closeWriteChannel();
        if (!p.waitForFinished(kTimeoutMs))
            return QStringLiteral("(did not end)");
        if (exitCode)
            *exitCode = p.exitCode();
        return QString::fromUtf8(withErrors ? p.readAllStandardOutput() + p.readAllStandardError()
                                            : p.readAllStandardOutput());
    }
};
