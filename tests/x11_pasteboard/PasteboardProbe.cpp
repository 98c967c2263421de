// The desktop's pasteboards as a program on an X display, for the real-desktop test: the
// test writes one command a line on standard input and reads one answer a line.
//   save                    saves the general pasteboard's items -> "saved <count>"
//   restore | transient     puts the saved items back (plainly | marked transient) -> "restored"
//   count                   -> "count <change count>"
//   items <name>            the items of that pasteboard -> "items <items>"
//   read <name>             the same, read on the selection reader's thread -> "read <items>"
//   write <name> <items>    writes the items -> "written"
// Items are written as PasteboardProbeWire.h says. The program ends with its input.

#include "PasteboardProbeWire.h"
#include "PvlProbeCommands.h"

#include "platform/qtpasteboard/QtPasteboard.h"
#include "platform/x11/X11SelectionReader.h"

#include <QEventLoop>
#include <QGuiApplication>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    pvl::QtPasteboard general;
    pvl::QtPasteboard primary(QString::fromLatin1(pvl::Pasteboard::kPrimaryName));
    auto named = [&](const QByteArray& name) -> pvl::Pasteboard& {
        return name == pvl::Pasteboard::kPrimaryName ? static_cast<pvl::Pasteboard&>(primary) : general;
    };
    pvl::X11SelectionReader reader;
    pvl::QtPasteboard::setSelectionReader([&reader](const QString& selection, auto pick, auto done) {
        reader.read(selection, std::move(pick), std::move(done));
    });
    pvl::PasteboardItems saved;
    const auto commands = pvlServeProbeCommands([&](const QList<QByteArray>& words) -> QByteArray {
        const QByteArray command = words.value(0);
        if (command == "save") {
            saved = general.save();
            return "saved " + QByteArray::number(saved.size());
        }
        if (command == "restore" || command == "transient") {
            if (command == "restore")
                general.restore(saved);
            else
                general.restoreTransient(saved);
            return "restored";
        }
        if (command == "count")
            return "count " + QByteArray::number(general.changeCount());
        if (command == "items")
            return "items " + pvlEncodeProbeItems(named(words.value(1)).pasteboardItems());
        if (command == "read") {
            QEventLoop loop;
            QByteArray answer;
            named(words.value(1)).readPasteboardItems([&](const pvl::PasteboardItems& read) {
                answer = "read " + pvlEncodeProbeItems(read);
                loop.quit();
            });
            if (answer.isEmpty())
                loop.exec();
            return answer;
        }
        if (command == "write") {
            named(words.value(1)).writeObjects(pvlDecodeProbeItems(words.mid(2)));
            return "written";
        }
        return "unknown " + command;
    });
    const int status = app.exec();
    pvl::QtPasteboard::setSelectionReader({});
    return status;
}
