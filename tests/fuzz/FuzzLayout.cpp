// Stored window layouts and the custom move-and-resize settings: JSON kept in action rows
// (and so in shared presets). A layout is put back over a simulated desktop with two
// screens and windows of two applications, the way the restore action does it.

#include "FuzzSupport.h"

#include "../windows/WindowsTestSupport.h"

#include "windows/PVLCustomResizeSettings.h"

#include <QJsonDocument>

namespace {

class Env : public WindowsTest
{
    PVL_FUZZ_FIXTURE_BODY
public:
    void run(const QByteArray& bytes)
    {
        PVLCustomResizeSettings::fromJSON(QString::fromUtf8(bytes)).dictionary();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError)
            return;
        // The windows as they were before each input.
        handler.reset();
        m_desktop = std::make_unique<pvl::SimDesktop>();
        pvl::setDesktop(m_desktop.get());
        m_desktop->setScreens(layouts::sideBySide());
        open(10, "Editor", 1, {100, 100, 800, 600}, "notes.txt");
        open(10, "Editor", 2, {300, 200, 640, 480}, "todo.txt");
        open(20, "Terminal", 3, {2000, 50, 900, 700}, "shell");
        makeHandler();
        handler->restoreLayout(doc.toVariant());
        advance(2);
    }

private:
    void open(qint64 pid, const QString& app, qint64 number, const QRectF& frame, const QString& title)
    {
        m_desktop->launchApplication(pvl::RunningApplication{"org.example." + app, app, pid, "/usr/bin/" + app});
        m_desktop->addWindow(pvl::WindowInfo{number, pid, title, frame});
        m_desktop->addAXChild(number, "AXButton", QRectF(frame.topLeft(), QSizeF(12, 12)), "AXCloseButton");
    }
    std::unique_ptr<pvl::SimDesktop> m_desktop;
};

} // namespace

PVL_FUZZ_INITIALIZE(pvlFuzzEnvironment<Env>())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pvlFuzzEnvironment<Env>().run(pvlFuzzBytes(data, size));
    return 0;
}
