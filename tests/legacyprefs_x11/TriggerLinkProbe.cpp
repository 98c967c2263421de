// The legacy window on an X display with the desktop's own clipboard, for the real-desktop
// test: a named trigger "a&b#c" is selected in the other-triggers tab and its link copied;
// the program tells "copied" once the clipboard holds it and keeps it (it owns the
// selection) until the file "link.done" appears in the exchange folder (PVL_PROBE_DIR).

#include "../forms_x11/FormProbeOutput.h"
#include "../legacyprefs/LegacyPrefsTestSupport.h"
#include "PvlWaitUntil.h"

#include "app/PVLApplication.h"
#include "legacyprefs/PVLLegacySmallCommands.h"
#include "model/Gesture.h"
#include "platform/qtpasteboard/QtPasteboard.h"

#include <QFile>
#include <QItemSelectionModel>
#include <QTreeView>

#include <gmock/gmock.h>

class TriggerLinkOnDisplay : public LegacyPrefsTest
{ };

TEST_F(TriggerLinkOnDisplay, CopiesTheLinkOfANamedTriggerToTheClipboard)
{
    const QString exchange = qEnvironmentVariable("PVL_PROBE_DIR");
    ASSERT_FALSE(exchange.isEmpty());
    pvl::QtPasteboard clipboard;
    pvl::setGeneralPasteboard(&clipboard);
    Gesture* row = PvlRows::addTrigger(*context, global, master, 643, 11);
    row->setGestureConfig("a&b#c");
    ASSERT_TRUE(context->save());
    open();
    settle();
    ASSERT_EQ(selectFirstRowOfGlobalTab(7), row);

    wc->smallCommands().copyLinkToTrigger(PVLLegacySmallCommands::kTriggerLink);
    ASSERT_TRUE(pvlWaitUntil([&] { return clipboard.string().startsWith("pvl://trigger_named/"); }, 20000));
    tell(QStringLiteral("copied"));
    ASSERT_TRUE(pvlWaitUntil([&] { return QFile::exists(exchange + QStringLiteral("/link.done")); }, 60000));
    pvl::setGeneralPasteboard(nullptr);
}

// On the display the environment names, with the program's application object.
int main(int argc, char** argv)
{
    PVLApplication app(argc, argv);
    QApplication::setApplicationName("Pivolan");
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
