#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace pvl::runner {

// How a shell task is started: the interpreter at the launch path gets the parameter
// string split into arguments (blanks separate them, double quotes keep
// blanks inside one) followed by the script text as
// one argument of its own. The texts are never joined into a command line, so nothing in
// them is interpreted by a shell other than the one the task asked for.
struct ShellTask
{
    static QStringList arguments(const std::optional<QString>& parameters, const std::optional<QString>& script);

    // The service's environment with one variable added per "NAME=value" line; lines
    // without a name are skipped.
    static QProcessEnvironment environment(const std::optional<QString>& variables);
};

} // namespace pvl::runner
