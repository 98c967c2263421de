// The condition builder of the activation groups: the rows it shows and builds, the
// live values and their colour, what Save writes and Cancel leaves alone, and a saved
// group firing its triggers.

#include "GroupsTestSupport.h"

#include "dispatch/conditions/PVLVariableConditionBuilder.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/archive/Archive.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QWindow>

namespace {

// Drives the condition builder through its own popups, fields and buttons, then checks the
// results: the editor's predicate, the group's row in the store, the reload request and the
// actions run. The free functions read an editor back as text or set one row as a user would; the
// fixture supplies a builder wired to the test's store, tracker and activation groups. A typical
// test opens a builder, edits rows by index, ends it with Save or Cancel and compares predicates
// in printed form. Time moves through advance(), so title reads and live refreshes happen at
// chosen points.
constexpr qint64 kPid = 71;
constexpr qint64 kWindow = 701;

// Parses and prints again, so an expected condition is compared in the printer's own spelling and
// its quoting, spacing or brackets need not match by hand.
QString canonical(const QString& format)
{
    return pvl::Predicate::fromFormat(format).predicateFormat();
}

QString formatOf(const std::optional<pvl::Predicate>& p)
{
    return p ? p->predicateFormat() : QStringLiteral("<none>");
}

// Reads the row's archived bytes back with the activation groups' own unarchiver, so a check
// covers what was stored and not what the editor still holds.
QString storedFormat(APP* app)
{
    return formatOf(PVLActivationGroups::unarchivedActivationPredicate(app->activationPredicate()));
}

// The rows of an editor as the user sees them, top to bottom.
QList<QFrame*> rowsOf(PVLPredicateEditor* editor)
{
    QList<QFrame*> rows;
    // Looks at direct children alone: nested rows are siblings of their group's row, and nesting
    // shows in the indent. The result is top to bottom as long as the editor keeps its child
    // objects in display order, and every row index in the tests relies on that.
    for (QObject* child : editor->children())
        if (auto* frame = qobject_cast<QFrame*>(child))
            if (frame->objectName() == "compoundRow" || frame->objectName() == "comparisonRow")
                rows << frame;
    return rows;
}

// One line per row, indented two blanks per level: "Any of the following are true",
// "Window Title | contains | Report".
QString describe(PVLPredicateEditor* editor)
{
    QStringList lines;
    // The root's own left margin counts as depth 0. A row whose margin is 48 more than the root's
    // gives 48 / 24 = 2 levels and so four blanks. The editor must have its root row, since
    // value(0) of an empty list is a null pointer.
    const int rootIndent = rowsOf(editor).value(0)->layout()->contentsMargins().left();
    for (QFrame* row : rowsOf(editor)) {
        const int depth = (row->layout()->contentsMargins().left() - rootIndent) / 24;
        QString line;
        if (row->objectName() == "compoundRow")
            line = row->findChild<QComboBox*>("compoundTypePopup")->currentText() + " of the following are true";
        else
            line = QStringList{row->findChild<QComboBox*>("keyPopup")->currentText(),
                               row->findChild<QComboBox*>("operatorPopup")->currentText(),
                               row->findChild<QLineEdit*>("valueField")->text()}
                       .join(" | ");
        lines << QString(depth * 2, ' ') + line;
    }
    return lines.join('\n');
}

// Selects by visible title, so a renamed popup entry fails here. findText gives -1 for an unknown
// title, and the ASSERT then leaves this helper alone; the calling test runs on with the popup
// unchanged.
void choose(QFrame* row, const char* popup, const QString& title)
{
    auto* box = row->findChild<QComboBox*>(popup);
    const int index = box->findText(title);
    ASSERT_GE(index, 0) << title.toStdString();
    box->setCurrentIndex(index);
}

// Sends key events rather than calling setText, so the field reacts as it does to typing. The
// Backspace on the selection matters for an empty text: keyClicks then sends nothing, and the old
// value would stay.
void type(QFrame* row, const QString& text)
{
    auto* field = row->findChild<QLineEdit*>("valueField");
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

// A comparison row set through its controls, as a user sets it.
void setRow(QFrame* row, const QString& key, const QString& op, const QString& value)
{
    choose(row, "keyPopup", key);
    choose(row, "operatorPopup", op);
    type(row, value);
}

} // namespace

class ConditionBuilderTest : public GroupsTest
{
protected:
    // The base fixture goes first, because the rows and the observer below are added to what it
    // has prepared.
    void SetUp() override
    {
        GroupsTest::SetUp();
        // Two triggers bound to the group name "Reports": 654 runs action 1 when the group is
        // entered, 655 runs action 2 when it is left. They fire for a group saved under exactly
        // this name.
        addNamedRow(global, 654, "Reports", 1);
        addNamedRow(global, 655, "Reports", 2);
        // Counts the requests to reload; the context tracker reloads the groups itself.
        m_reloadObserver =
            pvl::ScopedObserver(center,
                                center.addObserver(PVLVariableConditionBuilder::reloadAppsNotification, nullptr,
                                                   [this](const pvl::Notification&) { ++reloads; }));
    }
    void TearDown() override
    {
        // The builder holds plain pointers to the store, tracker and groups, so it has to go
        // before the base fixture takes those down. The observer's callback counts into this
        // fixture and is dropped before that too.
        builder.reset();
        m_reloadObserver.reset();
        GroupsTest::TearDown();
    }

    // Lends the fixture's objects without passing on ownership. tracker and groups are read at the
    // moment of the call, so start() must have run before; open() sees to that. The master preset
    // is a function and is looked up when it is called.
    PVLConditionBuilderEnvironment environment()
    {
        PVLConditionBuilderEnvironment env;
        env.context = store.get();
        env.masterPreset = [this] { return master; };
        env.saveAction = [this] {
            ++saves;
            EXPECT_TRUE(store->save());
        };
        env.tracker = tracker.get();
        env.activationGroups = groups.get();
        return env;
    }

    // Starts the tracker if the test has not done so itself, which leaves a test free to call
    // start() earlier and prepare groups first. On a second call the new builder is constructed
    // before the assignment destroys the old one, so both exist for a moment. End codes pile up
    // over several builders: 1 for Save, -1 for Cancel.
    PVLVariableConditionBuilder& open(APP* app = nullptr)
    {
        if (!tracker)
            start();
        builder = std::make_unique<PVLVariableConditionBuilder>(app, environment());
        QObject::connect(builder.get(), &QDialog::finished, [this](int code) { endCodes << code; });
        return *builder;
    }

    // Match mode 3 marks an app row as an activation group; it is the value Save writes, so
    // ordinary app rows are left out.
    QList<APP*> groupRows() const
    {
        return store->fetch<APP>(
            pvl::FetchRequest(APP::entityName(), pvl::Predicate::fromFormat("processMatchMode == 3")));
    }
    QList<QFrame*> rows() const { return rowsOf(builder->predicateEditor()); }
    QColor liveColour() const { return builder->currentPropsField()->palette().color(QPalette::WindowText); }
    QString liveText() const { return builder->currentPropsField()->text(); }
    bool liveIsGreen() const { return liveColour() == PVLVariableConditionBuilder::conditionHoldsColor(); }

    std::unique_ptr<PVLVariableConditionBuilder> builder;
    QList<int> endCodes;
    int saves = 0;
    int reloads = 0;

private:
    pvl::ScopedObserver m_reloadObserver;
};

// ---- opening and saving a new group -------------------------------------------------------

TEST_F(ConditionBuilderTest, NewGroupOpensWithTheDefaultConditionAndSaveWritesTheRowIntoTheMasterPreset)
{
    // A second preset, there to show that a new group is put into the master preset and not into
    // the others.
    Preset* other = addPreset("Other", 1);
    open();
    EXPECT_EQ(describe(builder->predicateEditor()),
              "Any of the following are true\n"
              "  Window Title | contains | \n"
              "  App Name | contains | ");
    EXPECT_EQ(formatOf(builder->predicateEditor()->objectValue()),
              canonical(PVLVariableConditionBuilder::defaultCondition));
    // The default condition mentions no focused element, yet it is observed: an open builder
    // forces the observation so that its live values can show everything. The same calls after
    // Save prove that the force is lifted and the saved condition alone decides.
    EXPECT_TRUE(groups->forceAXObservation());
    EXPECT_TRUE(groups->windowTitleObservingNecessary());
    EXPECT_TRUE(groups->focusedElementObservingNecessary());

    // Save drops all three apostrophes, which turns Tom's 'Reports' into Toms Reports, for the
    // name and the bundle identifier alike.
    QTest::keyClicks(builder->findChild<QLineEdit*>("groupNameField"), "Tom's 'Reports'");
    builder->setAppIconData(QByteArray("icon"));
    QTest::mouseClick(builder->saveButton(), Qt::LeftButton);

    ASSERT_EQ(groupRows().size(), 1);
    APP* row = groupRows().first();
    EXPECT_EQ(row->name(), "Toms Reports");
    EXPECT_EQ(row->bundleIdentifier(), "Toms Reports");
    EXPECT_EQ(row->processMatchMode(), 3);
    EXPECT_EQ(row->iconData(), QByteArray("icon"));
    EXPECT_EQ(row->belongsToPresets(), QList<Preset*>{master});
    EXPECT_FALSE(other->presetApps().contains(row));
    EXPECT_EQ(storedFormat(row), canonical(PVLVariableConditionBuilder::defaultCondition));
    EXPECT_EQ(builder->app(), row);
    EXPECT_EQ(saves, 1);
    // The store has no pending changes because Save ran the save action after filling in the row;
    // a field written later would show up here.
    EXPECT_FALSE(store->hasChanges());
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(endCodes, QList<int>{1});
    EXPECT_FALSE(builder->isVisible());
    EXPECT_FALSE(builder->isUpdatingProps());
    EXPECT_FALSE(groups->forceAXObservation());
    // The reload after Save loaded the new group; its condition needs the window title
    // and not the focused element.
    EXPECT_EQ(groups->activationGroupNames(), QStringList{"Toms Reports"});
    EXPECT_TRUE(groups->windowTitleObservingNecessary());
    EXPECT_FALSE(groups->focusedElementObservingNecessary());
}

TEST_F(ConditionBuilderTest, OnlyAMissingNameBecomesNoName)
{
    struct Case
    {
        const char* name;
        std::function<void(PVLVariableConditionBuilder&)> edit;
        const char* stored;
    };
    // A name never touched is null and becomes "No Name". A name typed and deleted again, or one
    // that consists of apostrophes and is stripped to nothing, is empty but not null and is stored
    // as it is.
    const Case cases[] = {
        {"untouched", [](PVLVariableConditionBuilder&) {}, "No Name"},
        {"typed and emptied",
         [](PVLVariableConditionBuilder& b) {
             auto* field = b.findChild<QLineEdit*>("groupNameField");
             QTest::keyClicks(field, "x");
             QTest::keyClick(field, Qt::Key_Backspace);
         },
         ""},
        {"only apostrophes", [](PVLVariableConditionBuilder& b) { b.setGroupName("'''"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        c.edit(*builder);
        builder->save();
        ASSERT_TRUE(builder->app());
        EXPECT_EQ(builder->app()->name(), QString(c.stored));
        EXPECT_FALSE(builder->app()->name().isNull());
        EXPECT_EQ(builder->app()->bundleIdentifier(), QString(c.stored));
        // Removes the row so that the next case does not start with the group of this one.
        store->deleteObject(builder->app());
    }
}

// ---- the group at work after Save --------------------------------------------------------------

TEST_F(ConditionBuilderTest, SavedGroupFiresEnteredAndLeftWhenTheWindowTitleChanges)
{
    open();
    setRow(rows()[1], "Window Title", "contains", "Report");
    // Removing the App Name row leaves a single comparison under the root. It is stored as that
    // comparison, with no trace of the "Any" around it.
    rows()[2]->findChild<QToolButton*>("removeRowButton")->click();
    builder->setGroupName("Reports");
    builder->save();
    EXPECT_EQ(storedFormat(builder->app()), canonical("windowName CONTAINS 'Report'"));

    // The title is read after the retry interval, not at the activation itself. "Quarterly Report"
    // contains "Report", so the group becomes true and its entering trigger runs.
    openApp(kPid, "org.example.browser", kWindow, "Quarterly Report");
    advance(PVLAXObserver::kRetryInterval);
    EXPECT_EQ(engine->ran, QStringList{"action 1"});
    EXPECT_EQ(tracker->trueActivationGroups(), QStringList{"Reports"});
    // Entering the group re-ran the app change, which observes the window afresh.
    advance(PVLAXObserver::kRetryInterval);

    // No advance is needed here: the window is being observed by now, and the title change alone
    // makes the group false and runs action 2.
    desktop.setWindowTitle(kWindow, "Inbox");
    EXPECT_EQ(engine->ran, (QStringList{"action 1", "action 2"}));
    EXPECT_TRUE(tracker->trueActivationGroups().isEmpty());
}

TEST_F(ConditionBuilderTest, EditingAGroupRewritesOnlyItsOwnFieldsInTheSameRow)
{
    Preset* other = addPreset("Other", 1);
    APP* group = addGroup("Reports", "customVariable1 == 'on'", other);
    // Icon, custom value and invert flag are set on the row and not touched in the builder, so
    // each must come through Save unchanged.
    group->setIconData("old icon");
    group->setCustomValue("kept");
    group->setAutoInvertIcon(true);
    ASSERT_TRUE(store->save());
    delegate->setTempVariable("customVariable1", "on");
    open(group);
    EXPECT_EQ(builder->groupName(), "Reports");
    EXPECT_EQ(builder->findChild<QLineEdit*>("groupNameField")->text(), "Reports");
    // A stored comparison without a compound around it is shown under a root row reading "All";
    // saving it again gives the plain comparison back.
    EXPECT_EQ(describe(builder->predicateEditor()),
              "All of the following are true\n"
              "  customVariable1 | is | on");

    type(rows()[1], "off");
    builder->setGroupName("Late Reports");
    builder->save();
    ASSERT_EQ(groupRows(), QList<APP*>{group});
    EXPECT_EQ(group->name(), "Late Reports");
    EXPECT_EQ(group->bundleIdentifier(), "Late Reports");
    EXPECT_EQ(group->iconData(), QByteArray("old icon"));
    EXPECT_EQ(group->customValue(), "kept");
    EXPECT_TRUE(group->autoInvertIcon());
    EXPECT_EQ(storedFormat(group), canonical("customVariable1 == 'off'"));
    QList<Preset*> presets = group->belongsToPresets();
    // The order of the presets is no part of the check, so both lists are sorted by pointer.
    // Comparing lists still catches a preset that was added twice.
    std::sort(presets.begin(), presets.end());
    QList<Preset*> expected{other, master};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(presets, expected);
}

TEST_F(ConditionBuilderTest, CancelAndEscapeWriteNothing)
{
    APP* group = addGroup("Reports", "customVariable1 == 'on'");
    group->setIconData("old icon");
    ASSERT_TRUE(store->save());
    // Kept as raw bytes, so that even rewriting an equal condition in another encoding would count
    // as a change.
    const QByteArray storedCondition = group->activationPredicate();

    // Both passes use the same group, so the second also relies on the first having left it as it
    // was.
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "escape" : "cancel");
        endCodes.clear();
        open(group);
        type(rows()[1], "off");
        builder->setGroupName("Changed");
        builder->setAppIconData("new icon");
        if (escape)
            QTest::keyClick(builder.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(builder->cancelButton(), Qt::LeftButton);
        EXPECT_EQ(endCodes, QList<int>{-1});
        EXPECT_FALSE(store->hasChanges());
        EXPECT_EQ(group->name(), "Reports");
        EXPECT_EQ(group->iconData(), QByteArray("old icon"));
        EXPECT_EQ(group->activationPredicate(), storedCondition);
        EXPECT_EQ(saves, 0);
        EXPECT_EQ(reloads, 0);
        EXPECT_FALSE(builder->isUpdatingProps());
        EXPECT_FALSE(groups->forceAXObservation());
    }
    // A new group cancelled leaves no row behind.
    open();
    builder->cancel();
    EXPECT_EQ(groupRows(), QList<APP*>{group});
}

TEST_F(ConditionBuilderTest, WithoutRowsSaveWritesNothingButStillEnds)
{
    open();
    // Takes away the two default comparisons, last one first. The root row stays, cannot be
    // removed, and without children yields no predicate, which is why Save has nothing to write.
    // The reload request and end code 1 come all the same.
    for (int i = 0; i < 2; ++i)
        rows().last()->findChild<QToolButton*>("removeRowButton")->click();
    EXPECT_EQ(builder->predicateEditor()->numberOfRows(), 1);
    EXPECT_FALSE(rows()[0]->findChild<QToolButton*>("removeRowButton")->isEnabled());
    EXPECT_FALSE(builder->predicateEditor()->objectValue());
    builder->setGroupName("Empty");
    builder->save();
    EXPECT_TRUE(groupRows().isEmpty());
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(endCodes, QList<int>{1});
}

TEST_F(ConditionBuilderTest, InvalidRegularExpressionBlocksSaveUntilCorrected)
{
    open();
    // The open bracket makes the pattern invalid. The value is then withheld, the field explains
    // itself in its tooltip, and the button is disabled.
    setRow(rows()[1], "Window Title", "matches", "Report(");
    auto* field = rows()[1]->findChild<QLineEdit*>("valueField");
    EXPECT_FALSE(builder->saveButton()->isEnabled());
    EXPECT_FALSE(field->toolTip().isEmpty());
    EXPECT_FALSE(builder->predicateEditor()->objectValue());
    // Called directly, past the disabled button: save() itself must refuse as well, leaving the
    // builder open, its refresh running and the observation still forced.
    builder->save();
    EXPECT_TRUE(endCodes.isEmpty());
    EXPECT_TRUE(groupRows().isEmpty());
    EXPECT_TRUE(builder->isUpdatingProps());
    EXPECT_TRUE(groups->forceAXObservation());

    // End puts the cursor behind the text so that the bracket completes it to "Report()", a valid
    // pattern. The second row was never edited, hence the App Name part in the stored condition.
    QTest::keyClick(field, Qt::Key_End);
    QTest::keyClick(field, Qt::Key_ParenRight);
    EXPECT_TRUE(builder->saveButton()->isEnabled());
    EXPECT_TRUE(field->toolTip().isEmpty());
    builder->save();
    EXPECT_EQ(endCodes, QList<int>{1});
    EXPECT_EQ(storedFormat(builder->app()), canonical("windowName MATCHES 'Report()' OR appName CONTAINS ''"));
}

// ---- stored conditions in and out --------------------------------------------------------------

// Each condition opens as rows and comes back from Save as it was stored.
TEST_F(ConditionBuilderTest, StoredConditionsRoundTripThroughTheEditor)
{
    // Between them the cases cover each text operator the rows offer here, negation of one
    // comparison and of a group, nesting two levels deep, an empty value, and a value with quotes,
    // a backslash, a line break and non-ASCII letters.
    const char* const conditions[] = {
        "bundleIdentifier == 'org.example.app'",
        "appName != 'Mail' AND processName LIKE 'mail*'",
        "appExecutablePath BEGINSWITH '/opt' OR windowName ENDSWITH '.txt' OR focusedElementRole CONTAINS 'Text'",
        "focusedElementSubrole MATCHES 'AX.*Field' AND connectedWifiName IN 'Home Office'",
        "NOT activeTouchBarGroup == 'Media'",
        "NOT (customVariable1 == '1' OR customVariable2 == '2')",
        "customVariable3 == '' AND (PVLCurrentlyPlayingApp == 'Player' OR NOT (PVLCurrentlyPlaying == '1' AND "
        "windowName CONTAINS 'x'))",
        "windowName == 'say \"hi\" it\\'s \\\\ \\n \u00e9\u4e2d'",
    };
    for (const char* condition : conditions) {
        SCOPED_TRACE(condition);
        // Guards the table itself: a condition that does not parse would say nothing about the
        // editor.
        ASSERT_FALSE(pvl::Predicate::fromFormat(QString::fromUtf8(condition)).isNull());
        APP* group = addGroup("Stored", QString::fromUtf8(condition));
        open(group);
        // Checked before Save as well as after, so a failure tells whether reading the condition
        // into rows or writing it back went wrong.
        EXPECT_EQ(formatOf(builder->predicateEditor()->objectValue()), canonical(QString::fromUtf8(condition)));
        builder->save();
        EXPECT_EQ(storedFormat(group), canonical(QString::fromUtf8(condition)));
        store->deleteObject(group);
    }
}

// A condition built row by row survives Save and reopening unchanged, rows included.
TEST_F(ConditionBuilderTest, ConditionBuiltRowByRowReopensAsTheSameRows)
{
    open();
    choose(rows()[0], "compoundTypePopup", "All");
    setRow(rows()[1], "Window Title", "contains", "Report");
    setRow(rows()[2], "App Name", "is", "it's \"Preview\"");
    // The new group goes in below row 2 with one comparison of its own. That makes five rows: root
    // 0, comparisons 1 and 2, group 3 and its comparison 4. The add button of row 4 then puts row
    // 5 on the same level.
    rows()[2]->findChild<QAction*>("addGroupAction")->trigger();
    ASSERT_EQ(rows().size(), 5);
    setRow(rows()[4], "customVariable1", "is", "1");
    rows()[4]->findChild<QToolButton*>("addRowButton")->click();
    setRow(rows()[5], "Currently Playing (1 or 0)", "is", "1");
    const QString shown = describe(builder->predicateEditor());
    EXPECT_EQ(shown,
              "All of the following are true\n"
              "  Window Title | contains | Report\n"
              "  App Name | is | it's \"Preview\"\n"
              "  Any of the following are true\n"
              "    customVariable1 | is | 1\n"
              "    Currently Playing (1 or 0) | is | 1");
    EXPECT_EQ(formatOf(builder->predicateEditor()->objectValue()),
              canonical("windowName CONTAINS 'Report' AND appName == 'it\\'s \"Preview\"' AND "
                        "(customVariable1 == '1' OR PVLCurrentlyPlaying == '1')"));
    // "None" is expressed as NOT around the OR of the same rows, so the popup changes the
    // predicate and leaves the children alone.
    choose(rows()[3], "compoundTypePopup", "None");
    EXPECT_EQ(formatOf(builder->predicateEditor()->objectValue()),
              canonical("windowName CONTAINS 'Report' AND appName == 'it\\'s \"Preview\"' AND "
                        "NOT (customVariable1 == '1' OR PVLCurrentlyPlaying == '1')"));
    const QString none = describe(builder->predicateEditor());
    builder->setGroupName("Built");
    builder->save();
    APP* group = builder->app();

    // Reopened from the archived form Save stored.
    open(group);
    // NOT (a OR b) must come back as one "None" row, not as a negation with an "Any" group inside
    // it.
    EXPECT_EQ(describe(builder->predicateEditor()), none);

    // Removing the nested group's rows removes the group.
    rows()[5]->findChild<QToolButton*>("removeRowButton")->click();
    // Row 5 went first, because removing row 4 would have moved it up. With its last comparison
    // gone, the nested group's row disappears too, unlike the root, which stays when empty.
    rows()[4]->findChild<QToolButton*>("removeRowButton")->click();
    EXPECT_EQ(describe(builder->predicateEditor()),
              "All of the following are true\n"
              "  Window Title | contains | Report\n"
              "  App Name | is | it's \"Preview\"");
}

TEST_F(ConditionBuilderTest, UnreadableOrForeignConditionsOpenAsTheDefaultAndSaveReplacesThem)
{
    // Three ways to be unreadable, each failing one step later: bytes that are no archive, an
    // archive without a predicate format, and a format that does not parse.
    const QByteArray notAnArchive("junk");
    const QByteArray notACondition = pvl::Archive::archivedDataWithRootObject(QVariantMap{{"other", 1}});
    const QByteArray unparsable =
        pvl::Archive::archivedDataWithRootObject(QVariantMap{{"predicateFormat", "windowName =="}});
    // These all parse, but no row can show them: a number as value, a case option, an ANY
    // modifier, a key that is not offered, swapped sides, an operator that is not offered, and a
    // constant predicate.
    const QByteArray foreignFormats[] = {
        PVLActivationGroups::archivedActivationPredicate(pvl::Predicate::fromFormat("windowName == 5")),
        PVLActivationGroups::archivedActivationPredicate(pvl::Predicate::fromFormat("windowName ==[c] 'x'")),
        PVLActivationGroups::archivedActivationPredicate(pvl::Predicate::fromFormat("ANY windowName == 'x'")),
        PVLActivationGroups::archivedActivationPredicate(pvl::Predicate::fromFormat("frontmostWindow == 'x'")),
        PVLActivationGroups::archivedActivationPredicate(pvl::Predicate::fromFormat("'x' == windowName")),
        PVLActivationGroups::archivedActivationPredicate(pvl::Predicate::fromFormat("windowName < 'x'")),
        PVLActivationGroups::archivedActivationPredicate(pvl::Predicate::truePredicate()),
    };
    QList<QByteArray> stored{notAnArchive, notACondition, unparsable};
    for (const QByteArray& data : foreignFormats)
        stored << data;
    for (const QByteArray& data : std::as_const(stored)) {
        APP* group = addGroup("Odd", "customVariable1 == 'x'");
        // addGroup takes a condition as text, so the odd bytes are put in afterwards, past the
        // usual archiving.
        group->setActivationPredicate(data);
        open(group);
        EXPECT_EQ(formatOf(builder->predicateEditor()->objectValue()),
                  canonical(PVLVariableConditionBuilder::defaultCondition))
            << storedFormat(group).toStdString();
        builder->save();
        EXPECT_EQ(storedFormat(group), canonical(PVLVariableConditionBuilder::defaultCondition));
        store->deleteObject(group);
    }
}

// ---- the live values ---------------------------------------------------------------------------

TEST_F(ConditionBuilderTest, LiveValuesFollowTheContextAndTurnGreenWhileTheConditionHolds)
{
    open();
    setRow(rows()[1], "Window Title", "contains", "Report");
    setRow(rows()[2], "customVariable2", "is", "7");
    // The colour while the condition does not hold, kept to check later that the field returns to
    // it and does not just stop being green.
    const QColor normal = liveColour();
    EXPECT_FALSE(liveIsGreen());

    // The builder forces the observation on, so the title of the next frontmost app is read.
    openApp(kPid, "org.example.browser", kWindow, "Quarterly Report");
    // Two steps are needed: the first lets the observer read the title, the second lets the
    // builder refresh its text and colour from it.
    advance(PVLAXObserver::kRetryInterval);
    advance(PVLVariableConditionBuilder::propsUpdateInterval);
    EXPECT_TRUE(liveIsGreen());
    EXPECT_TRUE(liveText().startsWith("Bundle Identifier: org.example.browser \u220e App Name: browser \u220e "
                                      "Process Name: browser\n\u220e Window Title: Quarterly Report \n"))
        << liveText().toStdString();

    desktop.setWindowTitle(kWindow, "Inbox");
    EXPECT_TRUE(liveIsGreen()); // not before the next refresh
    // "Inbox" fails the first row and customVariable2 is not 7 yet, so neither side of the "Any"
    // holds.
    advance(PVLVariableConditionBuilder::propsUpdateInterval);
    EXPECT_EQ(liveColour(), normal);

    // The variable is a number and the row compares with the text "7"; values are turned into text
    // before the comparison.
    delegate->setPersistentVariable("customVariable2", 7);
    advance(PVLVariableConditionBuilder::propsUpdateInterval);
    EXPECT_TRUE(liveIsGreen());
    EXPECT_TRUE(liveText().contains("\u220e customVariable2: 7 \u220e")) << liveText().toStdString();

    // An edit of the condition shows at the next refresh too.
    setRow(rows()[2], "customVariable2", "is", "8");
    advance(PVLVariableConditionBuilder::propsUpdateInterval);
    EXPECT_EQ(liveColour(), normal);

    builder->cancel();
    // This edit would make the condition true again, so an unchanged colour shows that no refresh
    // took place after Cancel.
    setRow(rows()[2], "customVariable2", "is", "7");
    advance(1.0);
    EXPECT_EQ(liveColour(), normal); // stopped with the sheet
}

TEST_F(ConditionBuilderTest, ConditionOnThePlayingStateStartsThePlayingObservationAndComparesText)
{
    start();
    int started = 0;
    groups->setNowPlayingObservationStarter([&] { ++started; });
    delegate->setTempVariable("PVLCurrentlyPlaying", true);
    open();
    advance(PVLVariableConditionBuilder::propsUpdateInterval);
    // The default condition does not use the playing state, so an open builder alone must not
    // start that observation.
    EXPECT_EQ(started, 0);

    setRow(rows()[1], "Currently Playing (1 or 0)", "is", "1");
    advance(PVLVariableConditionBuilder::propsUpdateInterval);
    // At least once, as the test sets no limit on how often the starter is asked while the
    // condition needs it. The boolean true is shown and compared as "1", false as "0".
    EXPECT_GE(started, 1);
    EXPECT_TRUE(liveIsGreen());
    EXPECT_TRUE(liveText().endsWith("PVLCurrentlyPlaying: 1")) << liveText().toStdString();
    delegate->setTempVariable("PVLCurrentlyPlaying", false);
    advance(PVLVariableConditionBuilder::propsUpdateInterval);
    EXPECT_FALSE(liveIsGreen());
    EXPECT_TRUE(liveText().endsWith("PVLCurrentlyPlaying: 0"));
}

TEST_F(ConditionBuilderTest, TimerEndsWithTheBuilder)
{
    start();
    // Counted after start(), so the tracker's own timers are already in the number and the
    // difference is the builder's one refresh timer.
    const int before = clock.pendingCount();
    open();
    EXPECT_EQ(clock.pendingCount(), before + 1);
    // Destroyed while still open, with neither Save nor Cancel to stop the refresh: the destructor
    // has to withdraw the timer itself.
    builder.reset();
    EXPECT_EQ(clock.pendingCount(), before);
    advance(1.0); // a refresh after the builder is gone would touch freed memory
}

TEST_F(ConditionBuilderTest, DelegateEnvironmentReachesTheTrackersGroups)
{
    start();
    // The tracker is handed to the delegate here, but the groups are not; the environment has to
    // reach them by way of the tracker.
    delegate->setSwitchObserver(tracker.get());
    delegate->setMasterPreset(master);
    const PVLConditionBuilderEnvironment env = PVLConditionBuilderEnvironment::fromDelegate(delegate.get());
    EXPECT_EQ(env.tracker, tracker.get());
    EXPECT_EQ(env.activationGroups, groups.get());
    // Asserted first, since two null contexts would pass the comparison below.
    ASSERT_TRUE(env.context);
    EXPECT_EQ(env.context, delegate->managedObjectContext());
    EXPECT_EQ(env.masterPreset(), master);
}

// ---- the window ----------------------------------------------------------------------------------

// Renders offscreen. With PVL_CONDITION_BUILDER_PNG set and the test run with
// "-platform xcb" under a virtual X server, the window is also shown on the screen and
// captured from it into that file.
TEST_F(ConditionBuilderTest, RendersTheWindow)
{
    launch(kPid, "org.example.browser", "Browser");
    desktop.addWindow(pvl::WindowInfo{kWindow, kPid, "Quarterly Report", QRectF(0, 0, 800, 600)});
    desktop.focusWindow(kWindow);
    delegate->setTempVariable("customVariable1", "work");
    APP* group = addGroup("Reports",
                          "windowName CONTAINS 'Report' AND (customVariable1 == 'work' OR "
                          "connectedWifiName BEGINSWITH 'Office')");
    // Opened before the app is activated, so that the title is read while the builder forces the
    // observation. The title and customVariable1 are enough to make the condition hold; the Wi-Fi
    // part is there to fill a nested row.
    open(group);
    activate(kPid);
    advance(PVLAXObserver::kRetryInterval);
    advance(PVLVariableConditionBuilder::propsUpdateInterval);
    ASSERT_TRUE(liveIsGreen());

    // The window has not been shown yet, so its size is set explicitly before grab() renders it
    // without a screen.
    builder->adjustSize();
    const QImage offscreen = builder->grab().toImage();
    ASSERT_FALSE(offscreen.isNull());
    EXPECT_GT(offscreen.width(), 600);
    EXPECT_GT(offscreen.height(), 400);

    const QString target = qEnvironmentVariable("PVL_CONDITION_BUILDER_PNG");
    if (target.isEmpty())
        return;
    builder->show();
    builder->raise();
    // Waits for the server's events, not for time.
    while (!builder->windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Paints and handles pending events before the capture, so that the picture does not show a
    // window still being drawn.
    builder->repaint();
    processEvents();
    QPixmap shot = builder->screen()->grabWindow(builder->winId());
    // Falls back to the widget's own rendering when the screen gives no picture or the offscreen
    // platform is in use, so a file is written in these cases too.
    if (shot.isNull() || QGuiApplication::platformName() == QStringLiteral("offscreen"))
        shot = builder->grab();
    ASSERT_TRUE(shot.save(target, "PNG"));
}
