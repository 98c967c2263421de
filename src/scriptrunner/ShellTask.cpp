/*
 * Turns a task's optional texts into the argument list and the environment a process is started
 * with.
 */
#include "scriptrunner/ShellTask.h"

namespace pvl::runner {

QStringList ShellTask::arguments(const std::optional<QString>& parameters, const std::optional<QString>& script)
{
    QStringList list;
    // A missing text adds nothing; "-l -c" gives two arguments.
    if (parameters)
        list = QProcess::splitCommand(*parameters);
    if (script)
        list << *script;
    return list;
}

QProcessEnvironment ShellTask::environment(const std::optional<QString>& variables)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!variables)
        return environment;
    const QStringList lines = variables->split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Only the first "=" splits: "A=b=c" sets A to "b=c". Without one, equals is -1 and the
        // line is skipped.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString name = line.left(equals).trimmed();
        if (equals <= 0 || name.isEmpty())
            continue;
        environment.insert(name, line.mid(equals + 1));
    }
    return environment;
}

} // namespace pvl::runner
