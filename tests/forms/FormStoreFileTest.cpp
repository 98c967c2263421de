/*
 * Checks that values edited in the form end up in the SQLite file itself, not only in the objects
 * in memory. The fixture connects the form window's store callback to a real application delegate,
 * so a save runs from the form service through the delegate into its persistent store. The result
 * is then read back with the sqlite3 command-line tool, which must be installed.
 */
#include "FormsTestSupport.h"

#include "app/PivolanAppDelegate.h"
#include "platform/store/PersistentStore.h"

#include <QProcess>

namespace {

// A timeout comes back as text, so the caller's comparison fails with a readable message.
QString sqlite(const QString& file, const QString& sql)
{
    QProcess p;
    p.start("sqlite3", {file, sql});
    if (!p.waitForFinished(30000))
        return "sqlite3 did not finish";
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

class FormStoreFileTest : public FormsTest
{
protected:
    void SetUp() override
    {
        FormsTest::SetUp();
        delegate = std::make_unique<PivolanAppDelegate>();
        window.onSaveStore = [this] { delegate->saveAction(); };
    }
    void TearDown() override
    {
        // The service goes first, because the gesture it edits lives in the delegate's context.
        service.reset();
        delegate.reset();
        FormsTest::TearDown();
    }

    std::unique_ptr<PivolanAppDelegate> delegate;
};

TEST_F(FormStoreFileTest, ASavedFormLeavesTheNewTraitLinkedToItsTriggerInTheFile)
{
    pvl::ObjectContext* context = delegate->managedObjectContext();
    ASSERT_TRUE(context);
    Gesture* g = context->insert<Gesture>();
    g->setGestureType(101);
    g->setIsTouchpad(1);
    g->setDesc("before");
    // Stores the gesture before the form opens; the count of 0 below proves that the trait row is
    // created by the form's save.
    delegate->saveAction();
    const QString file = delegate->currentPersistentStore()->path();
    const QString uuid = g->uniqueIdentifier();
    ASSERT_FALSE(uuid.isEmpty());
    ASSERT_EQ(sqlite(file, "SELECT count(*) FROM Trait"), "0");

    useItems([] {
        return QList<PVLFormItemPtr>{field("showHud", "trait.showHud", PVLFormTypeCheckbox),
                                     field("hudText", "trait.hudText"), field("desc", "desc"),
                                     field("repeatRate", "repeatRate")};
    });
    window.trigger = g;
    service->forceReoadConfigurationForCurrentSelectionWithoutDebounce();
    service->changeValueForFormElement(service->formItemWithID("showHud"), 1);
    service->changeValueForFormElement(service->formItemWithID("hudText"), "Volume up");
    service->changeValueForFormElement(service->formItemWithID("desc"), 3600);
    service->changeValueForFormElement(service->formItemWithID("repeatRate"), "0.25");
    ASSERT_TRUE(service->save());

    // sqlite3 separates columns with "|", and the join yields a row only if the gesture's trait
    // reference matches the trait's id.
    EXPECT_EQ(sqlite(file,
                     QString("SELECT t.showHud, t.hudText, g.desc, g.repeatRate FROM Gesture g "
                             "JOIN Trait t ON g.trait = t.id WHERE g.uniqueIdentifier = '%1'")
                         .arg(uuid)),
              "1|Volume up|3600|0.25");
    EXPECT_EQ(sqlite(file, "SELECT count(*) FROM Trait"), "1");
    EXPECT_EQ(sqlite(file, "PRAGMA integrity_check"), "ok");
}
