// The Touch Bar item editor's window: the fields of its sections, per item type, and the
// script editors of the forms in place of the script view.

#include "legacyprefs/PVLTouchBarTraitsController.h"

#include "app/PivolanAppDelegate.h"
#include "app/ui/PVLColorPanel.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "preferences/ConfigDicts/PVLTouchBarItemWriting.h"
#include "preferences/PVLPopover.h"
#include "preferences/forms/PVLFormScriptCells.h"
#include "preferences/forms/PVLFormSheets.h"
#include "preferences/forms/PVLIconPickerPopover.h"
#include "touchbar/PVLTouchBarItemSettingsKeys.h"

#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using Field = PVLSheetField;
using Kind = PVLSheetField::Kind;

// Item types the sections and the script editor branch on: 638 leaves out the always-run checkbox,
// 642 gets the shell cell and its own run action, 651 has no alternate icon buttons. The switch in
// typeSection spells the same numbers out as literals, so a change here has to be made there too.
constexpr qint64 kScriptSlider = 638;
constexpr qint64 kShellWidget = 642;
constexpr qint64 kWeather = 651;

// The field of the script editor, replaced by the form's editor in the window.
const QString kScriptView = QStringLiteral("scriptView");

// The id is plain Latin-1 because it doubles as a property or action name; the label is read as
// UTF-8 because several labels contain an ellipsis character.
Field f(Kind kind, const char* id, const char* label = "")
{
    return Field{kind, QLatin1String(id), QString::fromUtf8(label), {}};
}

// A titled text field.
void labelled(QList<Field>& fields, const char* id, const char* label)
{
    // The title goes in with an empty id, so only the text field names a property of the editor.
    fields << f(Kind::Title, "", label) << f(Kind::TextField, id);
}

// A titled colour well and its reset button.
void colour(QList<Field>& fields, const char* id, const char* label, const char* reset, const char* resetTitle)
{
    // Here id names the property holding the colour string, while reset names the action its
    // button performs; the two ids must not be swapped.
    fields << f(Kind::Title, "", label) << f(Kind::Color, id) << f(Kind::Button, reset, resetTitle);
}

// Each choice pairs a title with the value it stands for, and that value need not be its position
// in the list. Titles can therefore be reordered freely, but renumbering one changes the meaning
// of a value already stored in an item.
Field popup(const char* id, const char* label, const QList<std::pair<const char*, int>>& choices)
{
    Field p = f(Kind::Popup, id, label);
    for (const auto& [title, value] : choices)
        p.choices << std::pair{QString::fromUtf8(title), QVariant(qint64(value))};
    return p;
}

// Adds the fields that follow the type's own section. The type and the properties are read once,
// while the list is built, so the editor must be loaded from its row before this runs.
void generalSection(QList<Field>& fields, const PVLTouchBarTraitsController& editor)
{
    const qint64 type = editor.type();
    labelled(fields, "gestureName", "Name:");
    // The number at the end of a showIcons id is the icon's tag: 0 for the icon, 1 for the
    // alternate icon and 2 for the slider knob.
    fields << f(Kind::Button, "showIcons0", "Choose Icon…") << f(Kind::Button, "resetIcon", "Reset Icon");
    if (type != kWeather)
        fields << f(Kind::Button, "showIcons1", "Choose Alternate Icon…")
               << f(Kind::Button, "resetIcon2", "Reset Alternate Icon");
    colour(fields, "buttonColorString", "Background Color:", "resetColor", "Reset");
    colour(fields, "buttonColor2String", "Alternate Background Color:", "resetColor2", "Reset");
    colour(fields, "fontColor", "Font Color:", "resetFontColor", "Default");
    colour(fields, "fontColorAlternate", "Alternate Font Color:", "resetFontColor2", "Default");
    labelled(fields, "fontSize", "Font Size:");
    labelled(fields, "cornerRadius", "Corner Radius:");
    labelled(fields, "iconWidth", "Icon Width:");
    labelled(fields, "iconHeight", "Icon Height:");
    labelled(fields, "freeSpaceAfter", "Free Space After Item:");
    labelled(fields, "itemPadding", "Item Padding:");
    fields << popup("itemPlacement", "Placement", {{"Scrollable Area", 0}, {"Left Side", 1}, {"Right Side", 2}})
           << f(Kind::Checkbox, "onlyShowIcon", "Only show icon");
    // A property that was never set reads as false, so the checkbox appears unless loading has
    // explicitly hidden it.
    if (!editor.property(QStringLiteral("hideAlwaysShowButton")).toBool())
        fields << f(Kind::Checkbox, "alwaysShow", "Always show this item");
    Field modes = popup("modifierMode", "Modifier Keys",
                        {{"", -1},
                         {"Only show while all these modifiers are pressed:", 0},
                         {"Show if some modifier keys are pressed, but NONE of these:", 1},
                         {"Show if NO modifier key is pressed OR if NONE of these are pressed:", 2},
                         {"Show always (don't care about modifiers at all)", 3}});
    // The first title comes from a function, while popup takes literal titles only, so the entry
    // is created blank and filled in here. It must stay first in the list above, because it is
    // addressed by position and not by its value -1, and it must be filled before modes is copied
    // into fields.
    modes.choices[0].first = pvl::PVLData::modifierVisibilityTitle();
    fields << f(Kind::Checkbox, "mergeIntoGroup", "Also show in open groups") << f(Kind::Separator, "") << modes;
    labelled(fields, "modifierKeys", "Modifier Flags:");
    fields << f(Kind::Checkbox, "repeatEnabled", "Repeat while held");
    labelled(fields, "repeatRate", "Repeat Rate (s):");
    labelled(fields, "repeatDelay", "Repeat Delay (s):");
    fields << f(Kind::Checkbox, "showHUDOverlay", "Show HUD Overlay");
    labelled(fields, "hudTitle", "HUD Title:");
    labelled(fields, "hudDetailText", "HUD Detail Text:");
    labelled(fields, "namedTriggerName", "Named Trigger on Long Press:");
    labelled(fields, "regex", "Alternate Color Regex:");
}

// Adds what only some item types have. The width field depends on a property, the middle part on
// the type number, and the script part on hasScriptView, so one type can collect fields from all
// three; a slider of type 638, for example, gets the knob options and then any script fields.
void typeSection(QList<Field>& fields, const PVLTouchBarTraitsController& editor)
{
    const qint64 type = editor.type();
    if (editor.property(QStringLiteral("showAppSwitcherWidth")).toBool())
        labelled(fields, "appSwitcherWidth", "Widget Width:");
    switch (type) {
    case 630:
        fields << f(Kind::Checkbox, "keepGroupOpen", "Keep group open while switching apps.");
        break;
    case 632:
        fields << f(Kind::Checkbox, "showBatteryPercentageB", "Show Battery Percentage")
               << f(Kind::Checkbox, "showRemainingBatteryTimeB", "Show Remaining Time")
               << f(Kind::Checkbox, "hideWhileCharging", "Hide While Charging");
        break;
    case 633: {
        labelled(fields, "dateTimeFormat", "Date/Time Format:");
        fields << f(Kind::Button, "showDateFormatterHelp", "Date Format Help…");
        Field zones = f(Kind::Popup, "selectedTimeZone", "Time Zone");
        const QStringList names = pvl::PVLData::timeZoneStrings();
        // A zone's value is its index in timeZoneStrings, so the third name has the value 2. The
        // property has to be worked out from the same list in the same order; an index of -1, for
        // a name that is not listed, matches no choice.
        for (qsizetype i = 0; i < names.size(); ++i)
            zones.choices << std::pair{names[i], QVariant(qint64(i))};
        fields << zones;
        labelled(fields, "timeZone", "GMT +");
        break;
    }
    case 635:
        fields << f(Kind::Checkbox, "appSwitcherHideActiveApp", "Hide active app");
        break;
    case 636:
    case 637:
    case 638:
        fields << f(Kind::Checkbox, "showLeftIconForSlider", "Show Left Icon")
               << f(Kind::Checkbox, "showRightIconForSlider", "Show Right Icon")
               << f(Kind::Button, "showIcons2", "Choose Knob Icon…")
               << f(Kind::Button, "resetKnobIcon", "Reset Knob Icon")
               << f(Kind::Checkbox, "drawKnobBackground", "Draw Knob Background")
               << f(Kind::Checkbox, "drawKnobIconWhite", "Draw Knob Icon White")
               << f(Kind::Checkbox, "doNotDrawKnobWithPadding", "Draw Knob Without Padding");
        labelled(fields, "slideTriggerPercentage", "Trigger after sliding (%):");
        break;
    case 640:
        labelled(fields, "favoriteEmoji", "Favorite Emojis:");
        // The doubled ampersand shows as a single one, since Qt takes a lone ampersand in a
        // button's text as the mark of a shortcut key. Popup entries are not read that way, which
        // is why the titles of type 652 use just one.
        fields << f(Kind::Emoji, "showCharacterPalette", "Emoji && Symbols");
        fields << f(Kind::Checkbox, "hideRecentlyUsed", "Don't show recently used")
               << f(Kind::Checkbox, "hideScrollbackButton", "Hide scroll back button");
        break;
    case 651: {
        fields << f(Kind::Checkbox, "autoLocation", "Automatically get location");
        labelled(fields, "latitudeLongitude", "Latitude,Longitude:");
        // In the second popup -1 stands for the current weather, and 0 to 3 count the days from
        // today, so a value of 2 is the forecast for the day after tomorrow.
        fields << popup("useFahrenheit", "Unit", {{"Celsius", 0}, {"Fahrenheit", 1}, {"Use System Settings", 2}})
               << popup("weatherDay", "When?",
                        {{"Show Current Weather", -1},
                         {"Show today's weather", 0},
                         {"Today +1 weather forecast", 1},
                         {"Today +2 weather forecast", 2},
                         {"Today +3 weather forecast", 3}});
        labelled(fields, "weatherDisplayFormat", "Display Format:");
        labelled(fields, "iconTextOffset", "Icon Text Offset:");
        fields << f(Kind::Title, "", "Weather Icons:");
        const QList<PVLTouchBarItemWriting::WeatherIcon>& icons = PVLTouchBarItemWriting::weatherIcons();
        // Weather icon tags start at 10 to stay clear of tags 0 to 2, so the first icon gets
        // showIcons10 and the fourth showIcons13. The tag follows the position in weatherIcons, so
        // reordering that list moves each button to another icon. The button's text is the icon's
        // archive key.
        for (qsizetype i = 0; i < icons.size(); ++i)
            fields << Field{
                Kind::Button, QStringLiteral("showIcons%1").arg(10 + i), QLatin1String(icons[i].archiveKey), {}};
        fields << f(Kind::Button, "resetWeatherIcons", "Reset Weather Icons")
               << f(Kind::Button, "openDarksky", "Weather Data Provider…");
        break;
    }
    case 652:
        labelled(fields, "line1Format", "Line 1:");
        labelled(fields, "line2Format", "Line 2:");
        labelled(fields, "line1MaxChars", "Max Length Line 1:");
        labelled(fields, "line2MaxChars", "Max Length Line 2:");
        fields << popup("defaultPlayer", "Default Player", {{"iTunes / Music", 0}, {"Spotify", 1}, {"No Default", 2}})
               << popup("hideWhenPaused", "If Paused:",
                        {{"Show Play Icon", 0},
                         {"Play Icon & Paused Text", 1},
                         {"Cover & Paused Text", 5},
                         {"Hide", 2},
                         {"Do Nothing", 4}})
               << popup("hideCover", "Icon",
                        {{"Album art, fallback to app icon if not available", 0}, {"Only App Icon", 1}, {"Nothing", 2}})
               << popup("bringPlayerToFront", "When tapped",
                        {{"No special handling", 0},
                         {"Bring Default Player to Front", 1},
                         {"Launch Default Player (if not running)", 2}})
               << f(Kind::Checkbox, "hideWhenNoPlayer", "Hide if no player is running");
        break;
    default:
        break;
    }
    // Comes after the switch, so types with no case of their own can have a script as well.
    if (editor.hasScriptView()) {
        labelled(fields, "updateInterval", "Execute script every (seconds):");
        if (type != kScriptSlider)
            fields << f(Kind::Checkbox, "alwaysRunOnInit", "Always run when widget becomes visible");
        // This text field only holds the place for the script editor, and the window finds it by
        // this id to swap in the real one. The run button and the result field are hidden after
        // that swap, because the embedded cell has its own.
        fields << f(Kind::Text, kScriptView.toLatin1().constData(), "Script")
               << f(Kind::Button, type == kShellWidget ? "runShellScript" : "runScript", "Run Script")
               << f(Kind::Text, "scriptResult", "");
    }
}

// The editor's window: the sheet of its fields, with the forms' script editor in place
// of the script view; its edits go to the editor's properties.
class PVLTouchBarTraitsWindow : public PVLSheetWindow
{
    Q_OBJECT
public:
    explicit PVLTouchBarTraitsWindow(std::unique_ptr<PVLTouchBarTraitsController> editor, QWidget* parent = nullptr)
        : PVLSheetWindow(std::move(editor), parent)
    {
        // The base class has already taken over the editor, so the parameter is empty by now and
        // the model has to be reached through the window.
        auto& model = editorModel();
        setObjectName(PVLTouchBarTraitsController::layoutName(model.type()));
        // The wells edit opaque colours in RGB.
        PVLColorPanel::sharedColorPanel().setShowsAlpha(false);
        // The callback is stored in the model and not in the window, so it holds a guarded
        // pointer: a call made once the window is gone does nothing.
        QPointer<PVLTouchBarTraitsWindow> self(this);
        model.chooseIcon = [self](const QString& buttonID) {
            if (self)
                self->showIconSelection(buttonID);
        };
        // The swap has to come before scrollFields. replaceWidget searches this window's layout
        // and the layouts nested in it, but not the contents of a scroll area, so afterwards it
        // would no longer find the placeholder. Types without a script have no such field and skip
        // this step.
        if (QWidget* placeholder = fieldWidget(kScriptView))
            embedScriptEditor(model, placeholder);
        scrollFields();
    }

    ~PVLTouchBarTraitsWindow() override
    {
        // The popover has this window as its parent and would be deleted with it, but only in a
        // base destructor, when the part of the window that serves as the picker's delegate no
        // longer exists. Deleting it here ends the picker while its delegate is still whole. If it
        // was closed earlier, the pointer is already null.
        if (m_iconPopover)
            delete m_iconPopover.data();
    }

    // The icon picker's choice: goes to the icon the picker was opened for; the picker
    // closes.
    Q_INVOKABLE void userDidSelectIcon(const QImage& image)
    {
        // Closing a widget that is set to delete itself on close only schedules the deletion, so
        // the picker making this call still exists when the call returns.
        if (m_iconPopover)
            m_iconPopover->close();
        editorModel().userDidSelectIcon(image);
        // The choice changed the model without going through a field, so the fields have to be
        // brought up to date by hand.
        refresh();
    }

private:
    static constexpr int kMaximumFieldsHeight = 640;

    // The cast holds because the constructor accepts no other kind of model.
    PVLTouchBarTraitsController& editorModel() const { return static_cast<PVLTouchBarTraitsController&>(model()); }

    // The form engine's icon picker in a popover at the icon's button; this window is
    // its delegate.
    void showIconSelection(const QString& buttonID)
    {
        // One picker is open at a time: the previous one is closed before m_iconPopover is pointed
        // at the new one, since the destructor and userDidSelectIcon know only the latest.
        if (m_iconPopover)
            m_iconPopover->close();
        auto* popover = new PVLPopover(this);
        popover->setObjectName(QStringLiteral("iconSelectorPopover"));
        popover->setBehavior(PVLPopover::Behavior::Transient);
        // The popover goes away when it closes, for whatever reason; m_iconPopover then becomes
        // null by itself, and this is what the checks before each use rely on.
        popover->setAttribute(Qt::WA_DeleteOnClose);
        auto* picker = new PVLIconPickerPopover(popover);
        popover->setContentViewController(picker, picker->size());
        picker->setDelegate(this);
        m_iconPopover = popover;
        QWidget* anchor = fieldWidget(buttonID);
        // An id with no button in this layout still opens the picker, placed against the window
        // itself.
        popover->showRelativeToWidget(anchor ? anchor : this);
    }

    QPointer<PVLPopover> m_iconPopover;

    // The fields of every section are many: they scroll above the sheet's buttons.
    void scrollFields()
    {
        // The rebuilding below needs a box layout for its stretch factor and its order; with
        // another kind the fields stay where they are, without scrolling.
        auto* sheetLayout = qobject_cast<QBoxLayout*>(layout());
        if (!sheetLayout)
            return;
        auto* content = new QWidget;
        auto* fields = new QVBoxLayout(content);
        QList<QLayoutItem*> rest;
        // Taking items from the front until none is left empties the layout and hands each item
        // over to this loop, which must either delete it or put it back.
        while (QLayoutItem* item = sheetLayout->takeAt(0)) {
            if (item->widget()) {
                // Adding the widget moves it into content and creates a new layout item for it, so
                // the old item is deleted; that does not delete the widget.
                fields->addWidget(item->widget());
                delete item;
            } else {
                rest << item; // the row of buttons
            }
        }
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("fieldsScrollView"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(content);
        // The minimum width is what the fields ask for plus 24 pixels, so fields 500 wide give 524
        // and need no sideways scrolling at that size.
        scroll->setMinimumWidth(content->sizeHint().width() + 24);
        // The minimum height follows the fields up to the limit: fields 300 high ask for 300,
        // fields 1500 high ask for 640 and scroll. The limit applies to the minimum alone, and the
        // stretch factor below lets the area grow with the window.
        scroll->setMinimumHeight(std::min(content->sizeHint().height(), kMaximumFieldsHeight));
        sheetLayout->addWidget(scroll, 1);
        // Put back after the scroll area and in their old order, so the buttons stay at the bottom
        // and do not scroll with the fields.
        for (QLayoutItem* item : rest)
            sheetLayout->addItem(item);
    }

    // Builds the cell for the item type, fills it from the editor's properties, connects its edits
    // back to them and puts it where the placeholder was. The lambdas hold the model by reference,
    // so the model must be the one this window owns and must not be replaced while the cell
    // exists.
    void embedScriptEditor(PVLTouchBarTraitsController& model, QWidget* placeholder)
    {
        PVLFormConfigBaseCell* cell = nullptr;
        if (model.type() == kShellWidget) {
            auto* shell = new PVLFormShellScriptCell(this);
            shell->setFormItem(scriptItem(PVLFormTypeShellScript));
            // Filled before the signals are connected, so loading the stored script does not count
            // as an edit and write the properties back.
            shell->setValue(
                QVariantMap{{PVLFormShellScriptCell::kScript, model.property(QStringLiteral("shellScript"))},
                            {PVLFormShellScriptCell::kConfig,
                             PVLFormShellScriptCell::launchConfiguration(
                                 model.property(QStringLiteral("launchCommand")).toString(),
                                 model.property(QStringLiteral("launchParameters")).toString(), {})}});
            // Each edit goes straight into the property, so a save or a test run sees the text as
            // typed, without waiting for the field to lose focus.
            connect(shell->scriptTextView(), &QPlainTextEdit::textChanged, this, [&model, shell] {
                model.setProperty(QStringLiteral("shellScript"), shell->scriptTextView()->toPlainText());
            });
            connect(shell->launchPathField(), &QLineEdit::textChanged, this,
                    [&model](const QString& text) { model.setProperty(QStringLiteral("launchCommand"), text); });
            connect(shell->parameterField(), &QLineEdit::textChanged, this,
                    [&model](const QString& text) { model.setProperty(QStringLiteral("launchParameters"), text); });
            cell = shell;
        } else {
            auto* script = new PVLFormAppleScriptCell(this);
            script->setFormItem(scriptItem(PVLFormTypeAppleScript));
            // Tab 1 means the script comes from a file and any other value means inline source; an
            // item that has never stored a tab reads as 0 and so opens with its source.
            const qint64 tab = model.property(QStringLiteral("appleScriptSourceTab")).toLongLong();
            script->setValue(QVariantMap{
                {PVLFormAppleScriptCell::kSource, model.property(QStringLiteral("scriptString")).toString()},
                {PVLFormAppleScriptCell::kScriptType,
                 model.property(QStringLiteral("appleScriptOrJavaScript")).toLongLong()},
                {PVLFormAppleScriptCell::kUsePath, tab == 1},
                {PVLFormAppleScriptCell::kPath, model.property(QStringLiteral("chosenPath")).toString()}});
            connect(script->scriptView(), &QPlainTextEdit::textChanged, this, [&model, script] {
                model.setProperty(QStringLiteral("scriptString"), script->scriptView()->toPlainText());
            });
            // The selector offers the script languages and the file as entries of one list, while
            // the editor keeps them as two properties.
            connect(script->scriptTypeSelector(), &QComboBox::currentIndexChanged, this, [&model, script] {
                const int tag = script->selectedTag();
                model.setProperty(QStringLiteral("appleScriptSourceTab"),
                                  tag == PVLFormAppleScriptCell::ScriptFile ? 1 : 0);
                // Choosing the file leaves the language untouched, so the language picked last
                // stays in the property while the tab is 1.
                if (tag != PVLFormAppleScriptCell::ScriptFile)
                    model.setProperty(QStringLiteral("appleScriptOrJavaScript"), tag);
            });
            connect(script->filePathTextField(), &QLineEdit::textChanged, this, [&model](const QString& text) {
                // An emptied field is stored as an invalid variant, not as an empty string, so
                // that no path at all and a path can be told apart by whether the property is
                // valid.
                model.setProperty(QStringLiteral("chosenPath"), text.isEmpty() ? QVariant() : QVariant(text));
            });
            // The file is chosen as this editor chooses it (home written "~", an answer
            // without a path refused with an alert).
            disconnect(script->chooseScriptButton(), &QPushButton::clicked, script, nullptr);
            // The cell's own click handler has just been disconnected, so one click asks for a
            // file once. The path is read back as soon as performAction returns, which relies on
            // the answer being in chosenPath by then.
            connect(script->chooseScriptButton(), &QPushButton::clicked, this, [this, &model, script] {
                model.performAction(QStringLiteral("selectScriptFile"));
                // When no path is set this empties the field. Setting the text also fires the
                // textChanged handler above, which stores the same path again.
                script->filePathTextField()->setText(model.property(QStringLiteral("chosenPath")).toString());
                // QLineEdit sends this signal for user input only, not for setText, so it is sent
                // by hand to let the cell treat the chosen path as a finished edit.
                Q_EMIT script->filePathTextField()->editingFinished();
            });
            cell = script;
        }
        cell->setObjectName(kScriptView);
        // replaceWidget returns the placeholder's old layout item and leaves it to the caller to
        // delete; the placeholder itself survives.
        if (QLayoutItem* old = layout()->replaceWidget(placeholder, cell))
            delete old;
        // The sheet keeps the placeholder among its fields; it stays, hidden and unnamed.
        placeholder->hide();
        // The cell now carries this object name, and a second child with the same name would make
        // a search by name ambiguous.
        placeholder->setObjectName(QString());
        // The editor runs the script and shows the result itself.
        for (const char* id : {"runScript", "runShellScript", "scriptResult"})
            if (QWidget* w = fieldWidget(QLatin1String(id)))
                w->hide();
    }

    // The cells expect a form item, but there is no form here, so this one supplies just a type
    // and an id; the script itself travels through setValue and the text signals.
    static PVLFormItemPtr scriptItem(const QString& type)
    {
        PVLFormItemPtr item = PVLFormItem::item();
        item->formFieldType = type;
        item->formFieldID = QStringLiteral("legacyTouchBarScript");
        return item;
    }
};

} // namespace

// Puts the type's own fields first and the common ones below a separator. The result depends on
// m_type and on properties that loading sets, so a description taken before loadFromRow would show
// the wrong sections.
PVLSheetDescription PVLTouchBarTraitsController::description() const
{
    PVLSheetDescription d;
    d.title = pvl::PVLData::getGestureNameForID(m_type, true);
    typeSection(d.fields, *this);
    d.fields << f(Kind::Separator, "");
    generalSection(d.fields, *this);
    return d;
}

void PVLTouchBarTraitsController::beginSheet(Gesture* gesture, APP* selectedApp, QWidget* window,
                                             std::function<void(int)> didEnd)
{
    // make loads the editor before the window is built, because the window's layout and its fields
    // depend on the loaded type.
    auto* sheet = new PVLTouchBarTraitsWindow(make(gesture, selectedApp), window);
    sheet->beginSheet(window, [gesture, didEnd = std::move(didEnd)](PVLSheetModel& model, int code) {
        // The row is written before didEnd runs, so the callback already sees the new values; with
        // any other code the row stays untouched and the callback still runs.
        if (code == kSaved)
            model.saveIntoRow(gesture);
        if (didEnd)
            didEnd(code);
    });
}

void PVLTouchBarTraitsController::registerSheets()
{
    for (const QString& className : {kClassName, kShellClassName}) {
        // Both class names share one factory: the editor class is picked in make from the row, so
        // the name used to open the sheet does not decide it.
        PVLFormSheets::shared().registerSheet(className, [](Gesture* row) -> QDialog* {
            if (!row)
                return nullptr;
            QDialog* window = makeWindow(row, nullptr);
            // Before the form service's own end handler, which reloads the form from the row.
            QObject::connect(window, &QDialog::finished, window, [window, row](int code) {
                // Qt runs slots in the order they were connected. This one is connected before the
                // window is handed out, so the row is already written when handlers added later
                // read it.
                if (code == kSaved)
                    static_cast<PVLSheetWindow*>(window)->model().saveIntoRow(row);
            });
            return window;
        });
    }
}

QDialog* PVLTouchBarTraitsController::makeWindow(Gesture* gesture, APP* selectedApp, QWidget* parent)
{
    // No save handler is attached here: a caller that shows this window has to write the row
    // itself when it finishes with kSaved, as registerSheets does.
    return new PVLTouchBarTraitsWindow(make(gesture, selectedApp), parent);
}

#include "PVLTouchBarTraitsController_View.moc"
