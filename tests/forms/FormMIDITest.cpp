// The MIDI trigger form in the real configuration column: the command type stored as
// 5000 + the command and loaded back, the learning from the MIDI centre's last message,
// the X row of the value condition, the repeat rows of Note On, the device filter and
// the Control Change template, which only an empty row takes.

#include "FormFamilyTestSupport.h"

#include "input/devices/PVLMidiCenter.h"
#include "model/Trait.h"
#include "preferences/ConfigDicts/PVLFormConfigMIDI.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

constexpr qint64 kMidiClass = 14;

} // namespace

class FormMIDITest : public FormFamilyTest
{
protected:
    void TearDown() override
    {
        PVLMidiCenter::setSharedInstance(nullptr);
        center_.reset();
        FormFamilyTest::TearDown();
    }
    Gesture* showMidi(qint64 type, const QString& note = {}, const std::function<void(Gesture*)>& fill = {})
    {
        return showTrigger(kMidiClass, type, [&](Gesture* g) {
            if (!note.isNull())
                g->setGestureConfig(note);
            if (fill)
                fill(g);
        });
    }
    // A MIDI centre without devices that has received the message.
    void receive(quint8 command, quint8 note, const QString& device)
    {
        center_ = std::make_unique<PVLMidiCenter>(nullptr, PVLMidiNeighbours{});
        PVLMidiCenter::setSharedInstance(center_.get());
        PVLMidiMessage message;
        message.command = command;
        message.data1 = note;
        message.data2 = 100;
        message.source.displayName = device;
        center_->handleMIDICommand(message);
    }
    void press(const QString& fieldID)
    {
        cellFor(fieldID)->findChild<QPushButton*>("theButton")->click();
        advance(PVLConfigurationVC::kRebuildDelay);
    }

    std::unique_ptr<PVLMidiCenter> center_;
};

TEST_F(FormMIDITest, TheStoredTypeLoadsAsTheCommandAndSavesBack)
{
    Gesture* g = showMidi(5159, "60");
    EXPECT_EQ(values().value("gestureType"), 159);
    EXPECT_EQ(values().value("gestureConfig"), "60");
    EXPECT_EQ(values().value("deviceName"), "*");
    EXPECT_EQ(header().title, "MIDI Trigger Configuration");
    EXPECT_EQ(header().detailTitle, "This is currently very experimental.");
    // The commands as "N (Name)" after the placeholder and a separator.
    const QVariantList commands = cellFor("gestureType")->formItem()->formOptions();
    ASSERT_EQ(commands.size(), 9);
    EXPECT_EQ(PVLFormItem::itemFromOption(commands[1])->formFieldType, PVLFormTypeSeparator);
    EXPECT_EQ(PVLFormItem::itemFromOption(commands[3])->formLabel1, "159 (Note On)");
    EXPECT_EQ(PVLFormItem::itemFromOption(commands[8])->formLabel1, "239 (Pitch Wheel Change)");

    // Saved unchanged: the same type, the note, and the device filter "*" in a new trait.
    change("Notes", "Pad");
    save();
    EXPECT_EQ(g->gestureType(), 5159);
    EXPECT_EQ(g->gestureConfig(), "60");
    ASSERT_TRUE(g->trait());
    EXPECT_EQ(g->trait()->bezierName(), "*");

    // The command's number plus 5000 whatever the choice; none at all gives 5000.
    struct Case
    {
        QVariant chosen;
        qint64 stored;
    };
    for (const Case& c : {Case{-1, 4999}, Case{175, 5175}, Case{PVLFormNullObject(), 5000}}) {
        SCOPED_TRACE(c.stored);
        change("gestureType", c.chosen);
        EXPECT_EQ(g->gestureType(), c.stored);
    }
}

TEST_F(FormMIDITest, AutoConfigureTakesTheLastMessageOrStoresTheEmptyOne)
{
    // Nothing received yet: command 0 and note 0; the device filter stays.
    Gesture* g = showMidi(5143, "12", [](Gesture* row) { row->setRepeatRate(0); });
    press("capturedx");
    EXPECT_EQ(g->gestureType(), 5000);
    EXPECT_EQ(g->gestureConfig(), "0");
    EXPECT_EQ(g->trait()->bezierName(), "*");

    receive(159, 60, "Keys");
    press("capturedx");
    EXPECT_EQ(g->gestureType(), 5159);
    EXPECT_EQ(g->gestureConfig(), "60");
    EXPECT_EQ(g->trait()->bezierName(), "Keys");
    EXPECT_FALSE(edited());
    EXPECT_EQ(values().value("gestureType"), 159);

    // A cleared device field leaves the stored name.
    change("deviceName", "");
    save();
    EXPECT_EQ(g->trait()->bezierName(), "Keys");
}

TEST_F(FormMIDITest, TheXRowHidesForEveryChangeAndTheRepeatRowsShowForNoteOnOnly)
{
    Gesture* g = showMidi(5159, "60", [](Gesture* row) {
        row->setRepeatRate(0.5);
        row->setRepeatDelay(0.2);
    });
    EXPECT_TRUE(shows("triggerValue"));
    EXPECT_TRUE(shows("repeatEnabled"));
    EXPECT_EQ(values().value("repeatEnabled"), 1);
    change("triggerIfValue", 6);
    advance(PVLConfigurationVC::kRebuildDelay);
    EXPECT_EQ(g->keycode(), 6);
    EXPECT_FALSE(shows("triggerValue"));
    change("triggerIfValue", 3);
    advance(PVLConfigurationVC::kRebuildDelay);
    ASSERT_TRUE(shows("triggerValue"));
    change("triggerValue", 64);
    change("activeNotes", "1,3");
    // Repeat off with a rate: rate and delay become 0.
    change("repeatEnabled", false);
    save();
    EXPECT_EQ(g->keycode(), 3);
    EXPECT_EQ(g->merge(), 64);
    EXPECT_EQ(g->notes(), "1,3");
    EXPECT_EQ(g->repeatRate(), 0);
    EXPECT_EQ(g->repeatDelay(), 0);

    change("gestureType", 143);
    advance(PVLConfigurationVC::kRebuildDelay);
    EXPECT_FALSE(shows("repeatEnabled"));
    // The spacer row shows twice: above the condition and below the repeat rows.
    EXPECT_EQ(shown().count("PVLFormTitleField: "), 2);
}

TEST_F(FormMIDITest, TheControlChangeTemplateGoesIntoAnEmptyRowOnly)
{
    struct Case
    {
        const char* name;
        qint64 action;
        QString launchPath;
        bool takesTemplate;
    };
    const Case cases[] = {
        {"a row without action", -1, QString(), true},
        {"a row with an action", 5, QString(), false},
        {"a row with a script", -1, "on pvlMIDIValueChanged(v)\nend pvlMIDIValueChanged", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gesture* g = showMidi(5159, "7", [&](Gesture* row) {
            row->setAction(c.action);
            row->setLaunchPath(c.launchPath);
        });
        change("gestureType", 191);
        EXPECT_EQ(g->gestureType(), 5191);
        EXPECT_EQ(g->action(), c.takesTemplate ? 195 : c.action);
        EXPECT_EQ(g->launchPath(), c.takesTemplate ? PVLFormConfigMIDI::controlChangeTemplate() : c.launchPath);
    }
    EXPECT_EQ(PVLFormConfigMIDI::controlChangeTemplate(),
              "on pvlMIDIValueChanged(midiValue)\n\n#example to change system volume:\n"
              "set volume output volume (midiValue / 127) * 100\n\nend pvlMIDIValueChanged");
}

TEST_F(FormMIDITest, TheColumnNeverScrollsSidewaysToAControlItShows)
{
    showMidi(5159, "60");
    QWidget* window = pane()->window();
    window->resize(700, 600);
    window->show();
    auto* scroll = qobject_cast<QScrollArea*>(pane()->rowsView()->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    QCoreApplication::processEvents();

    // The rows take the column's width, however wide their widest row would like to be,
    // and bringing the auto-configure button into view moves the form up or down only.
    EXPECT_LE(pane()->rowsView()->width(), scroll->viewport()->width());
    scroll->ensureWidgetVisible(cellFor("capturedx")->findChild<QPushButton*>("theButton"));
    scroll->ensureWidgetVisible(cellFor("deviceName"));
    EXPECT_EQ(scroll->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(pane()->rowsView()->x(), 0);
}
