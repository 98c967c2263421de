#pragma once

// The configuration sheets of single actions and triggers, built once and opened by both
// preferences windows. A sheet has two parts:
//
//   - A model: a plain class derived from PVLSheetModel that holds the values the sheet
//     edits, loads them from the edited row (loadFromRow), writes them back
//     (saveIntoRow), answers what each field shows, takes each edit and runs the sheet's
//     buttons. It ends with save() (return code 1) or cancel() (-1). It knows no widgets,
//     so tests drive it directly.
//   - A window: PVLSheetWindow, a window-modal QDialog built from the model's
//     description (a title and a list of fields: kind, id, label). Every field shows
//     fieldValue(id) and isFieldEnabled(id); every edit goes to setFieldValue(id, value)
//     and every button to performAction(id); after each of them, and whenever the model
//     says it changed, all fields show the model again. The dialog owns the model.
//
// Opening:
//   - The current preferences window opens a sheet by class name through the form
//     engine's registry: PVLSheets::registerSheet(className, factory) adds it to
//     PVLFormSheets, whose showSheet makes the model for the edited row (the factory
//     loads it), shows the window over the preferences window and keeps it as the form
//     service's current sheet. A sheet that ends with 1 writes its model into the row and
//     saves the store; then the form service's genericDidEnd reloads the form.
//   - The legacy window creates the model, loads it as its Part says, and calls
//     PVLSheetWindow::beginSheet(window, didEnd) with its own did-end handler, which gets
//     the model and the return code and writes the row itself.
//
// A new sheet: derive a model, describe its fields, register it; nothing else.

#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class Gesture;
class KeyShortcutsFieldEditor;
class QAbstractItemModel;
class QLabel;
class QMenu;
class QPushButton;

// One row of a sheet.
struct PVLSheetField
{
    enum class Kind
    {
        Title, // a fixed text (label)
        Text, // a text the model gives (fieldValue as a string)
        TextField, // an editable line (a string)
        Checkbox, // label beside a box (a bool)
        Button, // a push button: performAction(id); fieldValue may give its title
        // ("PVLFormButtonDisplay") and image ("PVLFormButtonIcon")
        Shortcut, // a field that records one key press as a binding string; shows
        // fieldValue (the display text), reports the binding
        Popup, // a choice among `choices` (the value of the chosen one)
        Separator,
        TextArea, // an editable text of many lines (a plain string)
        Secret, // a masked line (a string), reported when editing ends; `revealable`
        // adds a switch that shows the text to be copied
        Menu, // a button whose menu the model fills each time it opens
        // (menuWillOpen)
        Emoji, // a button opening the emoji chooser; the choice is typed into the
        // sheet's text field or area that had the focus last
        Table, // a table over tableModel(id) (the model owns it)
        Slider, // a number from `minimum` to `maximum` (a double)
        SelectionTable, // rows the model lists (tableRowCount, tableValue) in the columns
        // `choices` (title and column identifier); fieldValue is the
        // selected row (-1: none) and a selection reports its row
        Color, // a colour well (the kit's colour picker) showing a colour string; the
        // clear colour for none; a pick reports the colour string
    };
    Kind kind = Kind::Title;
    QString id;
    QString label;
    QList<std::pair<QString, QVariant>> choices{}; // Popup: title and value
    bool revealable = false; // Secret
    double minimum = 0;
    double maximum = 1;
};

struct PVLSheetDescription
{
    QString title;
    QList<PVLSheetField> fields;
    QString saveTitle = QStringLiteral("Save");
    QString cancelTitle = QStringLiteral("Cancel"); // empty: no cancel button
};

class PVLSheetModel
{
public:
    static constexpr int kSaved = 1;
    static constexpr int kCancelled = -1;

    virtual ~PVLSheetModel() = default;

    // The sheet's class name (its window's object name) and fields.
    virtual QString className() const = 0;
    virtual PVLSheetDescription description() const = 0;

    // The row the sheet edits; nothing for a null row.
    virtual void loadFromRow(Gesture* row) { Q_UNUSED(row); }
    virtual void saveIntoRow(Gesture* row) const { Q_UNUSED(row); }

    virtual QVariant fieldValue(const QString& id) const
    {
        Q_UNUSED(id);
        return {};
    }
    virtual bool isFieldEnabled(const QString& id) const
    {
        Q_UNUSED(id);
        return true;
    }
    // A user's edit of a field.
    virtual void setFieldValue(const QString& id, const QVariant& value)
    {
        Q_UNUSED(id);
        Q_UNUSED(value);
    }
    // A button pressed.
    virtual void performAction(const QString& id) { Q_UNUSED(id); }
    // A Menu field's menu is about to open: the model fills it (it is empty).
    virtual void menuWillOpen(const QString& id, QMenu* menu)
    {
        Q_UNUSED(id);
        Q_UNUSED(menu);
    }
    // The item model a Table field shows; null for none.
    virtual QAbstractItemModel* tableModel(const QString& id) const
    {
        Q_UNUSED(id);
        return nullptr;
    }
    // Whether the window's save button can be pressed now.
    virtual bool isSaveEnabled() const { return true; }
    // A table field's rows and what a cell shows (a bool shows a check mark).
    virtual int tableRowCount(const QString& id) const
    {
        Q_UNUSED(id);
        return 0;
    }
    virtual QVariant tableValue(const QString& id, int row, const QString& column) const
    {
        Q_UNUSED(id);
        Q_UNUSED(row);
        Q_UNUSED(column);
        return {};
    }
    // The sheet's window became the key window, or stopped being it.
    virtual void windowDidBecomeKey() { }
    virtual void windowDidResignKey() { }

    // The window's save button (a help sheet's close button may end otherwise).
    virtual void confirm() { save(); }
    // Ending: the window closes with the code.
    void save() { end(kSaved); }
    void cancel() { end(kCancelled); }
    bool hasEnded() const { return m_ended; }
    int endCode() const { return m_endCode; }

    // Set by the window: the model ended, or changed by itself (an answer that arrived
    // later).
    std::function<void(int code)> onEnd;
    std::function<void()> onChange;

protected:
    // The sheet ended (saved, cancelled or closed), before its window closes.
    virtual void sheetDidEnd(int code) { Q_UNUSED(code); }
    void changed()
    {
        if (onChange)
            onChange();
    }

private:
    void end(int code)
    {
        m_ended = true;
        m_endCode = code;
        sheetDidEnd(code);
        if (onEnd)
            onEnd(code);
    }
    bool m_ended = false;
    int m_endCode = 0;
};

class PVLSheetWindow : public QDialog
{
    Q_OBJECT
public:
    explicit PVLSheetWindow(std::unique_ptr<PVLSheetModel> model, QWidget* parent = nullptr);
    ~PVLSheetWindow() override;

    PVLSheetModel& model() const { return *m_model; }
    // The widget of a field (null for none): QLabel, QLineEdit, QCheckBox, QPushButton,
    // KeyShortcutsFieldEditor, QComboBox, QPlainTextEdit (TextArea), QLineEdit (Secret;
    // its reveal switch is the QCheckBox "<id>Reveal"), QToolButton (Menu, Emoji),
    // VQColorPicker (Color).
    QWidget* fieldWidget(const QString& id) const { return m_widgets.value(id); }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    // The field editor that records shortcuts in this sheet, made on first use; the
    // application's key routing hands it key presses while a shortcut is recorded.
    KeyShortcutsFieldEditor* fieldEditor();

    // Shows every field as the model has it now.
    void refresh();

    // Centres the sheet on window and shows it window-modal; didEnd gets the model and
    // the return code once it ends, then the sheet goes.
    using DidEnd = std::function<void(PVLSheetModel& model, int returnCode)>;
    void beginSheet(QWidget* window, DidEnd didEnd);

    // Escape: cancels through the model.
    void reject() override;

    // The emoji chooser while open (an Emoji field's).
    QMenu* emojiChooser() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshTable(const QString& id, QWidget* table);

    void build();
    void chooseEmoji(QWidget* button);

    std::unique_ptr<PVLSheetModel> m_model;
    QHash<QString, QWidget*> m_widgets;
    QPointer<KeyShortcutsFieldEditor> m_fieldEditor;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    bool m_refreshing = false;
    QPointer<QWidget> m_lastTextField; // the text field or area with the focus last
    QPointer<QMenu> m_emojiChooser;
};

namespace PVLSheets {

using ModelFactory = std::function<std::unique_ptr<PVLSheetModel>()>;

// Registers the sheet under its class name in the form engine's registry: the form
// service opens it for its edited row (loaded with loadFromRow); an end with 1 writes
// the model into the row and saves the store.
void registerSheet(const QString& className, ModelFactory make);
// A new model of the sheet registered under the class name, not loaded; null for a name
// nobody registered.
std::unique_ptr<PVLSheetModel> makeModel(const QString& className);
// The legacy window's sheets that the current window opens too.
void registerLegacySheets();
// The sheets of the pointer, preset, HUD, timing and corner settings (part of the above).
void registerPointerAndPresetSheets();

} // namespace PVLSheets
