// The text actions and the HUD as a program on an X display, for the real-desktop test:
// the test writes one command a line on standard input and reads one answer a line.
//   paste <base64 text>   pastes the text as one action sequence (then the sequence ends)
//   hud <base64 text>     shows a text HUD on every screen for a minute
// The program ends with its input.

#include "PvlProbeCommands.h"

#include "actions/PVLHudWC.h"
#include "actions/PVLTextActions.h"
#include "dispatch/PVLEventSource.h"
#include "platform/qtpasteboard/QtPasteboard.h"
#include "platform/x11/X11Compositing.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11Input.h"

#include "PvlProbeCommands.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    pvl::X11Connection x;
    if (!x.isConnected())
        return 2;
    pvl::X11Input input(x);
    pvl::X11Desktop desktop(x);
    // Overlays are shaped where no compositor runs, as in the program.
    pvl::X11Compositing compositing(x);
    pvl::setCompositingProbe(&compositing);
    pvl::QtPasteboard pasteboard;
    pvl::setEventPoster(&input.poster());
    pvl::setKeyTranslator(&input.keymap());
    pvl::setDesktop(&desktop);
    pvl::setGeneralPasteboard(&pasteboard);
    PVLEventSource source;
    PVLActions actions{PVLActionsNeighbours{}};
    actions.setupWithSource(&source);
    PVLTextActions text(actions, PVLActionsNeighbours{});

    const auto commands = pvlServeProbeCommands([&](const QList<QByteArray>& words) {
        const QByteArray command = words.value(0);
        const QString argument = QString::fromUtf8(QByteArray::fromBase64(words.value(1)));
        if (command == "paste") {
            text.pasteString(argument);
            text.resetState();
        } else if (command == "hud") {
            PVLHudWC::showHudWithBigText(argument, QString(), 60, PVLHudWC::defaultColor(), 0);
        }
        return command + " done";
    });
    const int status = app.exec();
    pvl::setGeneralPasteboard(nullptr);
    pvl::setCompositingProbe(nullptr);
    pvl::setDesktop(nullptr);
    pvl::setKeyTranslator(nullptr);
    pvl::setEventPoster(nullptr);
    return status;
}
