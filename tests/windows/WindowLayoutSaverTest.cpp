// The sheet that saves the current window layout into an action row, offscreen, over the
// simulated desktop's windows and an in-memory store: the name shown and kept, the
// date-and-time name for short ones, the compact JSON a restore reads back, and a cancel
// (button, Escape) that leaves the row alone.

#include "WindowsTestSupport.h"

#include "model/Gesture.h"
#include "model/PivolanDataModel.h"
#include "platform/store/ObjectContext.h"
#include "windows/PVLWindowLayoutSaver.h"
#include "windows/VXWindowLayouts.h"
#include "PvlRunTool.h"

#include <QDialogButtonBox>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

namespace {

using pvl::AXElement;

// Runs the layout-saving sheet against a row object and reads the row back to see what the sheet
// wrote. The fixture puts two titled windows of two processes on a one-screen simulated desktop,
// so a saved layout has known content. Each case inserts its own row holding recognisable old
// values, then builds a sheet from that row and the shared window handler. Saving is driven by the
// accept button or by a direct call, cancelling by the reject button or Escape, and the row's
// action, launch path and additional string are compared afterwards.
class WindowLayoutSaverTest : public WindowsTest
{
protected:
    void SetUp() override
    {
        // The base set-up installs the permissions, so it runs before the handler is built. The
        // windows are added after the handler, so a layout holds what is open when it is taken,
        // not when the handler was made.
        WindowsTest::SetUp();
        desktop.setScreens(layouts::one());
        makeHandler();
        addWindow(10, "Editor", 1, {100, 80, 640, 480}, "notes.txt");
        addWindow(20, "Terminal", 2, {300, 200, 500, 300}, "shell");
    }
    void addWindow(qint64 pid, const QString& app, qint64 number, const QRectF& frame, const QString& title)
    {
        desktop.launchApplication(pvl::RunningApplication{"org.example." + app, app, pid, "/usr/bin/" + app});
        desktop.addWindow(pvl::WindowInfo{number, pid, title, frame});
        desktop.addAXChild(number, "AXButton", QRectF(frame.topLeft(), QSizeF(12, 12)), "AXCloseButton");
    }
    // The action 3 and the text "kept" are markers: a save must replace them and a cancel must
    // leave them.
    Gesture* row(const QString& name)
    {
        Gesture* g = store.insert<Gesture>();
        g->setAction(3);
        g->setLaunchPath(name);
        g->setAdditionalActionString("kept");
        return g;
    }
    // Looks the button up by role, so the tests do not depend on its label. The sheet must contain
    // a button box; the result is null when no button has the role.
    static QPushButton* button(PVLWindowLayoutSaver& sheet, QDialogButtonBox::ButtonRole role)
    {
        for (QAbstractButton* b : sheet.findChild<QDialogButtonBox*>()->buttons())
            if (sheet.findChild<QDialogButtonBox*>()->buttonRole(b) == role)
                return qobject_cast<QPushButton*>(b);
        return nullptr;
    }
    // A fixture member, so the rows outlive the sheets that point at them.
    pvl::ObjectContext store{PivolanDataModel::model(), nullptr};
};

} // namespace

TEST_F(WindowLayoutSaverTest, SavesTheCurrentWindowsIntoTheRowAsAction268)
{
    Gesture* g = row(QString());
    PVLWindowLayoutSaver sheet(g, *handler);
    EXPECT_TRUE(sheet.snapshotNameField()->text().isEmpty());
    sheet.snapshotNameField()->setText("Desk");
    QTest::mouseClick(button(sheet, QDialogButtonBox::AcceptRole), Qt::LeftButton);
    EXPECT_EQ(sheet.result(), PVLWindowLayoutSaver::kSaved);
    EXPECT_EQ(g->action(), 268);
    EXPECT_EQ(g->launchPath(), "Desk");

    // One line of JSON: the two windows with their frames and names, no live elements.
    const QString json = g->additionalActionString();
    EXPECT_FALSE(json.contains('\n'));
    const QVariantList layout = QJsonDocument::fromJson(json.toUtf8()).toVariant().toList();
    ASSERT_EQ(layout.size(), 2) << json.toStdString();
    QStringList described;
    for (const QVariant& v : layout) {
        const QVariantMap d = v.toMap();
        EXPECT_FALSE(d.contains(VXWindowLayouts::kAxRef));
        described << d.value("windowName").toString() + " " + d.value("position").toString() + " " +
                d.value("size").toString();
    }
    // Sorted so that the check does not depend on the order in which the windows were listed.
    described.sort();
    EXPECT_EQ(described, QStringList({"notes.txt {100, 80} {640, 480}", "shell {300, 200} {500, 300}"}));
    // A second, independent parser reads the text, so the check does not rest on Qt accepting its
    // own output. Needs python3 on the machine.
    const PvlToolRun tool = pvlRunTool("python3", {"-m", "json.tool"}, json.toUtf8());
    EXPECT_TRUE(tool.ok()) << tool.describe();

    // What the row keeps puts a moved window back.
    const AXElement editor{AXElement::Kind::Window, 10, 1};
    desktop.axSetAttributeValue(editor, pvl::AX::position, QPointF(500, 500));
    handler->restoreLayout(QJsonDocument::fromJson(json.toUtf8()).toVariant());
    EXPECT_EQ(desktop.axAttributeValue(editor, pvl::AX::position).toPointF(), QPointF(100, 80));
}

TEST_F(WindowLayoutSaverTest, ShortNamesGiveTheDateAndTime)
{
    // The limit lies between one and two characters: "x" gives way to the default name, "ab" is
    // kept.
    const struct
    {
        const char* typed;
        bool kept;
    } rows[] = {{"", false}, {"x", false}, {"ab", true}, {"Two monitors", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.typed);
        Gesture* g = row("Old name");
        PVLWindowLayoutSaver sheet(g, *handler);
        // The sheet opens with the row's name.
        EXPECT_EQ(sheet.snapshotNameField()->text(), "Old name");
        sheet.snapshotNameField()->setText(r.typed);
        sheet.saveCurrentWindowLayout();
        // The default name is worked out again here, after the save. The two agree because the
        // virtual clock moves only when the test advances it.
        EXPECT_EQ(g->launchPath(), r.kept ? QString(r.typed) : PVLWindowLayoutSaver::defaultName());
    }
    // The name is the virtual clock's date and time.
    const QString before = PVLWindowLayoutSaver::defaultName();
    EXPECT_TRUE(before.contains(QLocale().toString(QDate(2027, 1, 1), QLocale::ShortFormat))) << before.toStdString();
    // 61 seconds is more than a minute, so the displayed minute changes whatever second the clock
    // stood at.
    advance(61);
    EXPECT_NE(PVLWindowLayoutSaver::defaultName(), before);
}

TEST_F(WindowLayoutSaverTest, CancelLeavesTheRowAsItWas)
{
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        Gesture* g = row("Before");
        PVLWindowLayoutSaver sheet(g, *handler);
        // Shown first, because the later check that the sheet is hidden would otherwise pass
        // without any cancel.
        sheet.show();
        // The edit gives a wrongly performed save something visible to write: the launch path
        // would become "After".
        sheet.snapshotNameField()->setText("After");
        if (escape)
            QTest::keyClick(&sheet, Qt::Key_Escape);
        else
            QTest::mouseClick(button(sheet, QDialogButtonBox::RejectRole), Qt::LeftButton);
        EXPECT_EQ(sheet.result(), PVLWindowLayoutSaver::kCancelled);
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(g->action(), 3);
        EXPECT_EQ(g->launchPath(), "Before");
        EXPECT_EQ(g->additionalActionString(), "kept");
    }
}
