#pragma once

#include "actions/PVLActionTopics.h"
#include "legacyprefs/PVLSheet.h"

#include <QImage>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class APP;
class Gesture;

// The legacy window's editor of one Touch Bar item: its name, icons, colours, font,
// spacing, placement, modifier-key visibility, repeat, HUD texts, long-press trigger and
// the settings of its widget type. One sheet serves every item type; the sections it
// shows follow the type (layoutName). The editor's values are properties by name,
// loaded from and saved into the item's settings object by the key table (keyRows):
// each settings key names its property, how it is read on opening and when it is
// written on saving. Keys the editor does not manage (those only the current window's
// form writes: Dock, calendar, clipboard and plug-in values ...) stay as they were.
class PVLTouchBarTraitsController : public PVLSheetModel
{
public:
    enum class Value
    {
        String,
        Integer,
        Float,
        Bool,
        Number
    };
    enum class Open
    {
        Read, // the stored value of the kind
        ReadOr, // the stored value, else the row's default
        NotRead,
        DateFormat, // read for the date widget only
        TimeZone, // stored - 1000; below -26 (or absent): the system's whole hours
        ZoneLocation, // the name's index in the time-zone list; -1 when not listed
        IconSize, // whole number; absent: the user default named by the row
        WholeNonZero, // a number whose whole part is not 0
        ScriptSource, // the script; absent: the shell script
        AutoLocation, // absent with no fixed location: on (weather)
        WidthText, // an integer as decimal text, "0" when absent
    };
    enum class Save
    {
        Always,
        WhenTrue,
        WhenSet,
        WhenNonZero,
        WhenPositive,
        NameNonEmpty,
        FontSize, // when it differs from the user default
        WidgetWidth, // the text as a number, when above 0
        IconSize, // above 0, else the user default
        TimeZone, // + 1000, fractions kept
        ZoneLocation, // the choice's name for an index above 0; an unlisted name stays
        Placement, // also the trait's itemPlacement
        LongPress, // when set; the trait's trait takes it either way
        LatLon, // when automatic location is off and the text is set
        ScriptSource, // the script view's source
        UsePath, // 1 with the file tab, else 0
        ScriptPath, // with the file tab, when a file was chosen
        WeatherIcons, // true when the ten icons are stored
        ShellScript, // written by the shell editor
    };
    struct KeyRow
    {
        const QString& key;
        const char* property; // empty: none
        Value value;
        Open open;
        Save save;
        QVariant openDefault = {};
        QList<qint64> types = {}; // written for these types only; none: every type
    };
    static const QList<KeyRow>& keyRows();

    static inline const QString kClassName = QStringLiteral("PVLTouchBarTraitsController");
    static inline const QString kShellClassName = QStringLiteral("PVLTouchBarShellScriptController");
    // The date-format pattern reference the date widget's help opens.
    static inline const QString kDateFormatHelpURL =
        QStringLiteral("https://unicode.org/reports/tr35/tr35-dates.html#Date_Format_Patterns");
    static constexpr double kRebuildDelay = 0.3;
    static constexpr double kScriptStatePollInterval = 2;

    // The editor class of the row's type: the shell editor for 642, else this one.
    static QString touchbarTraitVCClassForGesture(const Gesture* gesture);
    // The window layout of a trigger type.
    static QString layoutName(qint64 type);
    // A new editor of the row's class, loaded from the row (initWithGesture:andSelectedApp:
    // and windowDidLoad).
    static std::unique_ptr<PVLTouchBarTraitsController> make(Gesture* gesture, APP* selectedApp);
    // Opens the editor as a sheet on window; a save writes the row and saves the store.
    static void beginSheet(Gesture* gesture, APP* selectedApp, QWidget* window,
                           std::function<void(int returnCode)> didEnd = nullptr);
    // The editor's window for the row (not shown); the caller owns it.
    static QDialog* makeWindow(Gesture* gesture, APP* selectedApp, QWidget* parent = nullptr);
    // Registers both editor classes with the form engine's sheets, so they open by class
    // name for a row; a save writes the row and saves the store.
    static void registerSheets();

    explicit PVLTouchBarTraitsController(Gesture* gesture = nullptr, APP* selectedApp = nullptr);

    // ---- the sheet
    QString className() const override { return kClassName; }
    PVLSheetDescription description() const override;
    void loadFromRow(Gesture* row) override;
    void saveIntoRow(Gesture* row) const override
    {
        const_cast<PVLTouchBarTraitsController*>(this)->saveToGesture(row);
    }
    QVariant fieldValue(const QString& id) const override;
    bool isFieldEnabled(const QString& id) const override;
    void setFieldValue(const QString& id, const QVariant& value) override;
    void performAction(const QString& id) override;
    // Save: refused with the "Add Name" alert for a script item without a name.
    void confirm() override;

    // ---- loading and saving
    void loadGeneralConfig(APP* app);
    void loadTrait(Gesture* gesture);
    void parseJSON();
    // Writes the editor into the row, its trait, its settings and its files, saves the
    // store and has the bar rebuilt.
    virtual void saveToGesture(Gesture* gesture);

    // ---- properties
    QVariant property(const QString& name) const { return m_properties.value(name); }
    void setProperty(const QString& name, const QVariant& value) { m_properties.insert(name, value); }
    const QVariantMap& json() const { return m_json; }
    Gesture* gesture() const { return m_gesture; }
    qint64 type() const { return m_type; }
    bool hasScriptView() const;

    // ---- actions
    void changedModifierMode();
    // The icon picker's choice for the icon named by iconButtonTag (0 icon, 1 alternate,
    // 2 knob; 10 to 19 the weather icons).
    void userDidSelectIcon(const QImage& image);
    void resetWeatherIcons();
    // The colour actions: a well's colour string (setColor: / setFontColorDefault: ...),
    // the background resets (white 0.23) and the font colour resets (no colour).
    void setColor(const QString& property, const QString& colorString);
    void resetFontColor(const QString& property);
    // The script file of the file tab, asked for with the file dialog: "~" for the home
    // folder; an answer without a path shows "File not accessible" and clears it.
    void selectScriptFile();
    // The links: the date-format pattern reference, and the weather service's site
    // (the host of the setting "PVLWeatherServiceURL"; nothing while none is set).
    void showDateFormatterHelp();
    void openWeatherProvider();
    // A test run of the inline script through the script runners; its reply (or error)
    // becomes scriptResult.
    void runScript();
    void runScriptFile();

    // The last alert shown (title and text), shown through the desktop's alerts.
    QString alertTitle;
    QString alertText;
    // Opens the icon picker for iconButtonTag, anchored at the button of that tag (the
    // view installs it; the picker's choice comes back through userDidSelectIcon).
    std::function<void(const QString& buttonID)> chooseIcon;

protected:
    // Called after the editor's keys are in json and before it is stored: a subclass adds
    // its own.
    virtual void writeOwnSettings(QVariantMap& json, Gesture* gesture);
    void alert(const QString& title, const QString& text);
    void scriptReply(const QVariant& reply);
    // A reply that reaches scriptReply on the main thread while the editor lives.
    PVLReply mainThreadReply();

    Gesture* m_gesture = nullptr;
    APP* m_app = nullptr;
    qint64 m_type = 0;
    QVariantMap m_json;
    QVariantMap m_properties;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

// The shell-script widget's editor (type 642): adds the launch command, its parameters
// and the script; test runs go to the shell runner.
class PVLTouchBarShellScriptController : public PVLTouchBarTraitsController
{
public:
    using PVLTouchBarTraitsController::PVLTouchBarTraitsController;
    QString className() const override { return kShellClassName; }
    void loadFromRow(Gesture* row) override;
    void performAction(const QString& id) override;
    void runShellScript();

protected:
    void writeOwnSettings(QVariantMap& json, Gesture* gesture) override;
};
