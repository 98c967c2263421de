#include "FuzzSupport.h"

#include <QApplication>

void pvlFuzzApplication()
{
    if (QCoreApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Warnings about refused input are expected by the thousand; they only slow the run.
    if (qEnvironmentVariableIsEmpty("PVL_FUZZ_VERBOSE"))
        qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false;*.info=false");
    static int argc = 1;
    static char name[] = "pvl-fuzz";
    static char* argv[] = {name, nullptr};
    auto* app = new QApplication(argc, argv);
    QApplication::setApplicationName("Pivolan");
    Q_UNUSED(app);
}
