// The legacy window with an information button on an X display, for the real-desktop
// test: the information service is the address in the file "service" of the exchange
// folder (PVL_PROBE_DIR); the window shows a
// "?" button (trigger 1) wired to the information panel and a plain label to click
// elsewhere. The program tells "ready button <x y w h> elsewhere <x y w h> window <id>"
// and then answers one command a line on standard input:
//   state             "state" and key=value words: the panel shown (open), its page
//                     loaded, exposed and active, the skip flag, allowPopoverClose, the
//                     clicks the button had, the panel's X window id and place
//   grab              as state, with the red pixels of the panel as it draws itself
//   advance <seconds> moves the program's clock on, then answers as state
//   quit              ends the program

#include "PvlActivateWindow.h"
#include "../forms_x11/FormProbeOutput.h"
#include "../legacyprefs/LegacyPrefsTestSupport.h"
#include "PvlProbeCommands.h"
#include "PvlWaitUntil.h"

#include "app/PVLApplication.h"
#include "app/PVLLinkAddresses.h"
#include "legacyprefs/PVLAttachedWindow.h"
#include "legacyprefs/PVLLegacyTriggerInformation.h"
#include "legacyprefs/PVLPreferencesWindow.h"
#include "legacyprefs/web/PVLLegacyWebEngineView.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <gmock/gmock.h>

class InformationPanelOnDisplay : public LegacyPrefsTest
{ };

TEST_F(InformationPanelOnDisplay, AnswersAboutThePanelWhileTheTestClicks)
{
    QFile address(qEnvironmentVariable("PVL_PROBE_DIR") + QStringLiteral("/service"));
    ASSERT_TRUE(address.open(QIODevice::ReadOnly));
    const QString service = QString::fromUtf8(address.readAll()).trimmed();
    ASSERT_FALSE(service.isEmpty());
    PVLLegacyWebEngineView::install();
    PVLLinkAddresses::setAddress(QStringLiteral("triggerInformationService"), QUrl(service));
    open();
    QWidget* window = wc->window();
    window->resize(1000, 700);
    WindowController::clearTouchBarCheckFlag();
    PVLLegacyTriggerInformation* info = wc->triggerInformation();
    ASSERT_TRUE(info);
    auto* button = new QPushButton(QStringLiteral("?"), window);
    button->setProperty("tag", 1);
    button->setGeometry(700, 300, 24, 24);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] {
        info->showInformationForGestureWithButton(button);
        ++clicks;
    });
    auto* elsewhere = new QLabel(QStringLiteral("elsewhere"), window);
    elsewhere->setAutoFillBackground(true);
    elsewhere->setGeometry(820, 600, 120, 40);
    for (QWidget* w : {static_cast<QWidget*>(button), static_cast<QWidget*>(elsewhere)}) {
        w->show();
        w->raise();
    }
    ASSERT_TRUE(pvlActivateWindow(window, 60000, [&] { return window->windowHandle()->isExposed(); }));

    const auto state = [&] {
        PVLAttachedWindow* panel = info->attachedWindow();
        auto* view = static_cast<PVLLegacyWebEngineView*>(info->webInfoView());
        const bool loaded = panel && view && view->webView()->page()->title() == QLatin1String("info page");
        QString line = QStringLiteral("state open=%1 loaded=%2 exposed=%3 active=%4 skip=%5 allow=%6 clicks=%7")
                           .arg(panel ? 1 : 0)
                           .arg(loaded ? 1 : 0)
                           .arg(panel && panel->windowHandle() && panel->windowHandle()->isExposed() ? 1 : 0)
                           .arg(panel && QApplication::activeWindow() == panel ? 1 : 0)
                           .arg(PVLLegacyTriggerInformation::skipFlag() ? 1 : 0)
                           .arg(wc->allowPopoverClose() ? 1 : 0)
                           .arg(clicks);
        if (panel)
            line += QStringLiteral(" wid=%1 place %2").arg(panel->winId()).arg(place(panel));
        return line.toUtf8();
    };
    bool quit = false;
    const auto commands = pvlServeProbeCommands([&](const QList<QByteArray>& words) -> QByteArray {
        if (words.value(0) == "advance")
            advance(words.value(1).toDouble());
        if (words.value(0) == "grab" && info->attachedWindow()) {
            // The panel as it draws itself: the page's red pixels.
            const QImage shot = info->attachedWindow()->grab().toImage();
            int red = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    red += c.red() > 160 && c.green() < 70 && c.blue() < 70;
                }
            return state() + " grabred=" + QByteArray::number(red);
        }
        if (words.value(0) == "quit") {
            quit = true;
            return "bye";
        }
        return state();
    });
    tell(QStringLiteral("ready button %1 elsewhere %2 window %3")
             .arg(place(button), place(elsewhere))
             .arg(window->winId()));
    ASSERT_TRUE(pvlWaitUntil([&] { return quit; }, 300000));
    PVLLinkAddresses::setAddress(QStringLiteral("triggerInformationService"), {});
    PVLLegacyWebView::factory() = nullptr;
}

// On the display the environment names, with the program's application object; the web
// engine shares its drawing contexts as the program's does.
int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    PVLApplication app(argc, argv);
    QApplication::setApplicationName("Pivolan");
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
