#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

// A command-line tool a test runs to check its work from outside (sqlite3, unzip,
// python3, md5sum, ...): how it ended and what it wrote.
struct PvlToolRun
{
    QString command;
    bool started = false;
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    bool ok() const { return finished && exitCode == 0; }
    QString output() const { return QString::fromUtf8(out).trimmed(); }
    // For a failed check: the command, how it ended and its error output.
    std::string describe() const
    {
        const QString how = !started    ? QStringLiteral("did not start")
                            : !finished ? QStringLiteral("did not end in time")
                                        : QStringLiteral("ended with %1").arg(exitCode);
        return (command + " " + how + ": " + QString::fromUtf8(err)).toStdString();
    }
};

// Runs the tool with the input on its standard input to its end, for at most two minutes
// (a busy machine starts processes slowly); one that does not end is killed.
inline PvlToolRun pvlRunTool(const QString& program, const QStringList& arguments, const QByteArray& input = {})
{
    constexpr int kLimitMs = 120000;
    PvlToolRun run;
    run.command = (QStringList{program} + arguments).join(QLatin1Char(' ')).left(200);
    QProcess p;
    p.start(program, arguments);
    run.started = p.waitForStarted(kLimitMs);
    if (!run.started) {
        run.err = p.errorString().toUtf8();
        return run;
    }
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    run.finished = p.waitForFinished(kLimitMs) && p.exitStatus() == QProcess::NormalExit;
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    run.exitCode = run.finished ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}
