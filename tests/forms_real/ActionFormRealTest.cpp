// The action form against real peers, on the private session bus of dbus-run-session:
// the unlock password saved by the form is found by secret-tool in a gnome-keyring
// daemon and read back into the form; the date previews of the placeholder menu agree
// with date(1); a captured window layout is JSON as jq reads it.

#include "../forms/ActionFormTestSupport.h"

#include "PvlKeyringDaemon.h"
#include "PvlWaitUntil.h"
#include "platform/secretservice/SecretServiceKeychain.h"
#include "preferences/forms/PVLClickAndTextInsertCells.h"

#include <QMenu>
#include <QProcess>
#include <QStandardPaths>

namespace {

constexpr int kToolTimeoutMs = 30000;

bool has(const char* tool)
{
    return !QStandardPaths::findExecutable(tool).isEmpty();
}

// A tool's standard output (trimmed), with the input written to it; null when it failed.
QString run(const QString& tool, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess p;
    p.start(tool, arguments);
    if (!p.waitForStarted(kToolTimeoutMs))
        return {};
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(kToolTimeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

class ActionFormRealTest : public ActionFormTest
{ };

TEST_F(ActionFormRealTest, TheUnlockPasswordIsTheKeyringItem)
{
    PvlKeyringDaemon keyring;
    const QString why = keyring.start("action-form-keyring");
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    pvl::SecretServiceKeychain secrets;
    pvl::Keychain::setShared(&secrets);

    Gesture* row = addAction(159);
    select(row);
    change("password", "form pass 9");
    ASSERT_TRUE(service->save());
    // The item of service and account "Pivolan" as the keychain layer names them.
    EXPECT_TRUE(pvlWaitUntil([] {
        return run("secret-tool", {"lookup", "server", "Pivolan", "user", "Pivolan"}) == "form pass 9";
    }));

    // Reopened, the form shows the stored password once the keyring has answered.
    select(addAction(3));
    select(row);
    EXPECT_TRUE(pvlWaitUntil([&] { return value("password") == "form pass 9"; }));
    pvl::Keychain::setShared(nullptr);
}

TEST_F(ActionFormRealTest, DatePreviewsAgreeWithDate)
{
    ASSERT_TRUE(has("date"));
    defaults->setObject("PVLLanguageOverride", QStringLiteral("de_DE"));
    pvl::setClock(nullptr); // the time of day as date(1) sees it
    PVLFormCustomTextInsertDropDown cell;
    QString before;
    QString after;
    QString preview;
    // A second boundary between the two readings of date(1) is met by one of them; a
    // rare second try covers a boundary on each side.
    for (int attempt = 0; attempt < 3 && (preview != before && preview != after); ++attempt) {
        before = run("date", {"+%d.%m.%Y %H:%M:%S"});
        cell.menuWillOpen(cell.menu());
        after = run("date", {"+%d.%m.%Y %H:%M:%S"});
        const QList<QAction*> dates = cell.menu()->actions().at(0)->menu()->actions();
        preview = dates.at(2)->text() + " " + dates.at(3)->text();
    }
    pvl::setClock(&clock);
    EXPECT_TRUE(preview == before || preview == after)
        << preview.toStdString() << " / " << before.toStdString() << " / " << after.toStdString();
}

TEST_F(ActionFormRealTest, ACapturedLayoutIsJsonForJq)
{
    ASSERT_TRUE(has("jq")) << "jq";
    PvlSimWindowManager windows(desktop);
    desktop.launchApplication(pvl::RunningApplication{"org.example.Editor", "Editor", 10, "/usr/bin/editor"});
    desktop.addWindow(pvl::WindowInfo{1, 10, "say \"hi\" \\ über", {100, 80, 640, 480}});
    desktop.addWindow(pvl::WindowInfo{2, 10, "second", {300, 200, 500, 300}});
    Gesture* row = addAction(268);
    select(row);
    press("captured");
    ASSERT_TRUE(service->save());
    const QString stored = row->additionalActionString();
    const QString names = run("jq", {"-r", "map(.windowName) | sort | join(\"|\")"}, stored.toUtf8());
    EXPECT_EQ(names, "say \"hi\" \\ über|second") << stored.toStdString();
    EXPECT_FALSE(run("jq", {"."}, stored.toUtf8()).isNull());
}
