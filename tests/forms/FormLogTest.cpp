/*
 * Drives one trigger through an empty builder slot, a load, three edits, a failing save and a
 * repeated load, then checks the messages logged under each tag. The fixture adds its logger after
 * the base set-up and removes it before the base tear-down. List lookups compare whole entries, so
 * wording and spacing must match exactly.
 */
#include "FormsTestSupport.h"

#include "PvlLogLines.h"

// The log lines the form engine writes, read back from the log file.
class FormLogTest : public FormsTest
{
protected:
    void SetUp() override
    {
        FormsTest::SetUp();
        logger = std::make_shared<PVLLogger>(homePath() + "/Logs");
        PVLLogAddLogger(logger);
    }
    void TearDown() override
    {
        PVLLogRemoveLogger(logger);
        FormsTest::TearDown();
    }
    QStringList lines(const QString& tag) const { return pvlLoggedMessages(*logger, tag); }

    // Kept as a member because TearDown must remove the same logger that SetUp added, and lines()
    // reads from it.
    std::shared_ptr<PVLLogger> logger;
};

TEST_F(FormLogTest, SavesLoadsAndRefusedValuesAreLogged)
{
    // An empty builder slot is named in the log.
    Gesture* g = addTrigger(101, 1);
    EXPECT_EQ(PVLFormConfigBase::configForTrigger(g, false)->title(), "No Selection");
    EXPECT_TRUE(lines("FORM").contains("no form for PVLFormConfigTrackpad yet: showing No Selection"));

    useItems([] {
        PVLFormItemPtr noID = field({}, "desc", PVLFormTypeCheckbox);
        return QList<PVLFormItemPtr>{field("desc", "desc"), field("bad", "noSuchAttribute"), noID};
    });
    window.trigger = g;
    service->loadConfigurationForCurrentSelection();
    // Loading is debounced, so the form is there only once the delay has passed.
    advance(PVLFormService::kLoadDelay);
    service->changeValueForFormElement(shown("desc"), "text");
    service->changeValueForFormElement(shown("bad"), 4);
    // Taken by index, since this field has no ID to look it up by.
    service->changeValueForFormElement(service->currentForm()->items[2], 1);
    // One key path that cannot be stored is enough to make the whole save report false.
    EXPECT_FALSE(service->save());
    // Selecting the same row again is skipped and says so.
    service->loadConfigurationForCurrentSelection();
    advance(PVLFormService::kLoadDelay);

    const QStringList form = lines("FORM");
    EXPECT_TRUE(form.contains("Writable Element Without ID PVLFormCheckbox")) << form.join('\n').toStdString();
    EXPECT_TRUE(form.contains("saving text for desc, keypath: desc"));
    EXPECT_TRUE(form.contains("saving 4 for bad, keypath: noSuchAttribute"));
    EXPECT_TRUE(form.contains("could not save 4 for bad, keypath: noSuchAttribute"));
    EXPECT_TRUE(form.contains(QString("1UUID %1 ==  editing 0 == 0").arg(g->uniqueIdentifier())));
    // A single arg() fills both %1 markers, so the line shows the same UUID on each side.
    EXPECT_TRUE(form.contains(QString("1NOT UPDATING ! UUID %1 == %1 editing action == 0").arg(g->uniqueIdentifier())));
    // The skipped second load counts too, because this line is logged before the UUID comparison.
    EXPECT_EQ(lines("NEWUI").count("Loading Config Debounced"), 2);

    PVLPluginFormItem dotted;
    dotted.formFieldID = "a.b";
    EXPECT_TRUE(PVLFormItem::formItemFromPluginFormItem(&dotted)->formFieldID.isEmpty());
    EXPECT_TRUE(lines("FORM").contains("plug-in field id a.b contains a full stop; the field keeps no value"));
}
