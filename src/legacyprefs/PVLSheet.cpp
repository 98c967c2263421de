/*
 * Turns a sheet model's field list into a dialog and keeps the two in step. build() makes a widget
 * per field and connects its edits to the model; refresh() then reads values and enabled states
 * back, with m_refreshing keeping its own widget updates from counting as edits. Endings run
 * through the model: confirm() or cancel() reaches onEnd, which calls done(), and the finished
 * signal starts the handlers that store or report the result. Sheets open either through the
 * opener that registerSheet adds to the form registry or through beginSheet.
 */
#include "legacyprefs/PVLSheet.h"

#include "app/PVLColor.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/VQColorPicker.h"
#include "legacyprefs/KeyShortcutsFieldEditor.h"
#include "model/Gesture.h"
#include "preferences/forms/PVLFormButton.h"
#include "preferences/forms/PVLFormSheets.h"
#include "preferences/forms/PVLFormTextField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Takes a non-null QImage or a QIcon; other values, a null image included, give an empty icon,
// which clears the button's picture.
QIcon iconOf(const QVariant& image)
{
    if (image.typeId() == QMetaType::QImage && !image.value<QImage>().isNull())
        return QIcon(QPixmap::fromImage(image.value<QImage>()));
    if (image.typeId() == QMetaType::QIcon)
        return image.value<QIcon>();
    return {};
}

// Sliders move in hundredths of the field's unit.
constexpr double kSliderSteps = 100.0;

} // namespace

// The model must not be null, as it is used at once. Its callbacks are set before build(), so a
// model that ends or reports a change while it is being asked for its fields already reaches this
// window. build() leaves the values unset; the first refresh() fills them in.
PVLSheetWindow::PVLSheetWindow(std::unique_ptr<PVLSheetModel> model, QWidget* parent)
    : QDialog(parent), m_model(std::move(model))
{
    setObjectName(m_model->className());
    m_model->onEnd = [this](int code) { done(code); };
    m_model->onChange = [this] { refresh(); };
    build();
    refresh();
}

PVLSheetWindow::~PVLSheetWindow()
{
    // The callbacks capture this window, while the model is destroyed only after this body.
    // Clearing them keeps a change or ending reported during the model's destruction from calling
    // into a dialog that is already being torn down.
    m_model->onEnd = nullptr;
    m_model->onChange = nullptr;
}

KeyShortcutsFieldEditor* PVLSheetWindow::fieldEditor()
{
    if (!m_fieldEditor)
        m_fieldEditor = new KeyShortcutsFieldEditor(this);
    return m_fieldEditor;
}

void PVLSheetWindow::build()
{
    const PVLSheetDescription d = m_model->description();
    setWindowTitle(d.title);
    auto* layout = new QVBoxLayout(this);
    for (const PVLSheetField& field : d.fields) {
        QWidget* widget = nullptr;
        const QString id = field.id;
        switch (field.kind) {
        case PVLSheetField::Kind::Title:
        case PVLSheetField::Kind::Text: {
            auto* label = new QLabel(field.label, this);
            label->setWordWrap(true);
            if (field.kind == PVLSheetField::Kind::Text)
                label->setStyleSheet(QStringLiteral("color: palette(mid);"));
            widget = label;
            break;
        }
        case PVLSheetField::Kind::TextField: {
            auto* edit = new QLineEdit(this);
            // textEdited does not fire for setText(), so refresh() cannot set it off and no
            // m_refreshing test is needed. The same holds for clicked on check boxes and activated
            // on popups, which setChecked() and setCurrentIndex() do not emit.
            connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& text) {
                m_model->setFieldValue(id, text);
                refresh();
            });
            widget = edit;
            break;
        }
        case PVLSheetField::Kind::Checkbox: {
            auto* box = new QCheckBox(field.label, this);
            connect(box, &QCheckBox::clicked, this, [this, id](bool on) {
                m_model->setFieldValue(id, on);
                refresh();
            });
            widget = box;
            break;
        }
        case PVLSheetField::Kind::Button: {
            auto* button = new QPushButton(field.label, this);
            // Push buttons in a QDialog are auto-default otherwise, and Return in a text field
            // would press one. The cancel and save buttons below switch this off as well.
            button->setAutoDefault(false);
            button->setIconSize(QSize(32, 32));
            connect(button, &QPushButton::clicked, this, [this, id] {
                m_model->performAction(id);
                refresh();
            });
            widget = button;
            break;
        }
        case PVLSheetField::Kind::Shortcut: {
            // One field editor records for every shortcut field of the sheet.
            KeyShortcutsFieldEditor* editor = fieldEditor();
            connect(editor, &KeyShortcutsFieldEditor::shortcutRecorded, this, [this, id](const QString& binding) {
                m_model->setFieldValue(id, binding);
                refresh();
            });
            widget = editor;
            break;
        }
        case PVLSheetField::Kind::Popup: {
            auto* popup = new QComboBox(this);
            for (const auto& [title, value] : field.choices)
                popup->addItem(title, value);
            connect(popup, &QComboBox::activated, this, [this, id, popup](int index) {
                m_model->setFieldValue(id, popup->itemData(index));
                refresh();
            });
            widget = popup;
            break;
        }
        case PVLSheetField::Kind::Table: {
            auto* table = new QTableView(this);
            // The item model is asked for only here, so it has to exist when the window is built
            // and stay the same object. Later row changes reach the view through the item model's
            // own signals.
            table->setModel(m_model->tableModel(id));
            table->setSelectionBehavior(QAbstractItemView::SelectRows);
            table->horizontalHeader()->setStretchLastSection(true);
            table->verticalHeader()->hide();
            table->setMinimumSize(420, 180);
            widget = table;
            break;
        }
        case PVLSheetField::Kind::Separator: {
            auto* line = new QFrame(this);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            widget = line;
            break;
        }
        case PVLSheetField::Kind::TextArea: {
            auto* area = new QPlainTextEdit(this);
            connect(area, &QPlainTextEdit::textChanged, this, [this, id, area] {
                // textChanged also fires when refresh() sets the text. Without this test the
                // program's own update would be handed to the model as an edit.
                if (m_refreshing)
                    return;
                m_model->setFieldValue(id, area->toPlainText());
                refresh();
            });
            widget = area;
            break;
        }
        case PVLSheetField::Kind::Slider: {
            auto* slider = new QSlider(Qt::Horizontal, this);
            // QSlider holds integers only, so a range of 0 to 1 becomes 0 to 100, and position 25
            // is reported to the model as 0.25.
            slider->setRange(qRound(field.minimum * kSliderSteps), qRound(field.maximum * kSliderSteps));
            connect(slider, &QSlider::valueChanged, this, [this, id](int value) {
                if (m_refreshing)
                    return;
                m_model->setFieldValue(id, value / kSliderSteps);
                refresh();
            });
            widget = slider;
            break;
        }
        case PVLSheetField::Kind::SelectionTable: {
            auto* table = new QTableWidget(0, int(field.choices.size()), this);
            QStringList titles;
            QStringList columns;
            for (const auto& [title, column] : field.choices) {
                titles << title;
                columns << column.toString();
            }
            table->setHorizontalHeaderLabels(titles);
            // refreshTable reads these identifiers back to ask for cell values; their order
            // matches the header titles, so column c of the table is entry c of the list.
            table->setProperty("pvlColumns", columns);
            table->setSelectionBehavior(QAbstractItemView::SelectRows);
            table->setSelectionMode(QAbstractItemView::SingleSelection);
            table->setEditTriggers(QAbstractItemView::NoEditTriggers);
            table->horizontalHeader()->setStretchLastSection(true);
            table->verticalHeader()->hide();
            table->setMinimumHeight(160);
            connect(table, &QTableWidget::itemSelectionChanged, this, [this, id, table] {
                if (m_refreshing)
                    return;
                const QList<QTableWidgetSelectionRange> ranges = table->selectedRanges();
                m_model->setFieldValue(id, ranges.isEmpty() ? -1 : ranges.first().topRow());
                refresh();
            });
            widget = table;
            break;
        }
        case PVLSheetField::Kind::Secret: {
            auto* edit = new QLineEdit(this);
            edit->setEchoMode(QLineEdit::Password);
            // Reported once typing ends: every report may write the keychain.
            connect(edit, &QLineEdit::editingFinished, this, [this, id, edit] {
                // editingFinished comes on Return and again when the focus leaves, edited or not.
                // The modified flag lets only a real edit through, and it is cleared before the
                // model is called so that a second signal does not report the same text twice.
                if (edit->isModified()) {
                    edit->setModified(false);
                    m_model->setFieldValue(id, edit->text());
                    refresh();
                }
            });
            if (field.revealable) {
                auto* row = new QWidget(this);
                auto* rowLayout = new QHBoxLayout(row);
                rowLayout->setContentsMargins(0, 0, 0, 0);
                edit->setParent(row);
                rowLayout->addWidget(edit, 1);
                auto* reveal = new QCheckBox(tr("Show"), row);
                reveal->setObjectName(id + QStringLiteral("Reveal"));
                connect(reveal, &QCheckBox::toggled, edit,
                        [edit](bool on) { edit->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
                rowLayout->addWidget(reveal);
                edit->setObjectName(id);
                m_widgets.insert(id, edit);
                layout->addWidget(row);
                // Skips the shared steps after the switch, which is why the name, the map entry
                // and the layout are handled above. The map holds the line edit and not the row
                // around it, so refresh() finds a QLineEdit under this id.
                continue;
            }
            widget = edit;
            break;
        }
        case PVLSheetField::Kind::Menu: {
            auto* button = new QToolButton(this);
            button->setText(field.label);
            button->setPopupMode(QToolButton::InstantPopup);
            auto* menu = new QMenu(button);
            button->setMenu(menu);
            connect(menu, &QMenu::aboutToShow, this, [this, id, menu] {
                menu->clear();
                m_model->menuWillOpen(id, menu);
            });
            // A chosen entry may have changed the model.
            connect(menu, &QMenu::triggered, this, [this] { refresh(); });
            widget = button;
            break;
        }
        case PVLSheetField::Kind::Color: {
            auto* well = new VQColorPicker(this);
            well->setFixedSize(well->sizeHint());
            // The picker reports every colour it takes, the sheet's own included.
            connect(well, &VQColorPicker::actionSent, this, [this, id, well] {
                if (m_refreshing)
                    return;
                m_model->setFieldValue(id, PVLColor::stringFromColor(well->selectedColor()));
                refresh();
            });
            widget = well;
            break;
        }
        case PVLSheetField::Kind::Emoji: {
            auto* button = new QToolButton(this);
            button->setText(field.label.isEmpty() ? QStringLiteral("\U0001F600") : field.label);
            button->setFocusPolicy(Qt::NoFocus);
            connect(button, &QToolButton::clicked, this, [this, button] { chooseEmoji(button); });
            widget = button;
            break;
        }
        }
        if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget))
            widget->installEventFilter(this);
        // A field without an id is left out of the map and keeps the look it was built with. Ids
        // have to be unique within a sheet: a second insert would replace the first widget, which
        // refresh() would then no longer reach.
        if (!id.isEmpty()) {
            widget->setObjectName(id);
            m_widgets.insert(id, widget);
        }
        layout->addWidget(widget);
    }
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    if (!d.cancelTitle.isEmpty()) {
        m_cancelButton = new QPushButton(d.cancelTitle, this);
        m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
        m_cancelButton->setAutoDefault(false);
        // Goes through the model instead of closing the dialog directly, so that sheetDidEnd()
        // runs and the end code is recorded before the window closes. The save button does the
        // same through confirm(), which a model may override to take over pending text.
        connect(m_cancelButton, &QPushButton::clicked, this, [this] { m_model->cancel(); });
        buttons->addWidget(m_cancelButton);
    }
    m_saveButton = new QPushButton(d.saveTitle, this);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setAutoDefault(false);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { m_model->confirm(); });
    buttons->addWidget(m_saveButton);
    layout->addLayout(buttons);
}

void PVLSheetWindow::refresh()
{
    // A nested call, for example from a model that reports a change while it is being read,
    // returns here and is not repeated afterwards.
    if (m_refreshing)
        return;
    m_refreshing = true;
    // Still null if the model reports a change while build() is running.
    if (m_saveButton)
        m_saveButton->setEnabled(m_model->isSaveEnabled());
    for (auto it = m_widgets.cbegin(); it != m_widgets.cend(); ++it) {
        const QString& id = it.key();
        QWidget* w = it.value();
        const QVariant value = m_model->fieldValue(id);
        w->setEnabled(m_model->isFieldEnabled(id));
        if (qobject_cast<QTableWidget*>(w)) {
            refreshTable(id, w);
        } else if (auto* well = qobject_cast<VQColorPicker*>(w)) {
            const QColor shown = value.isValid() ? PVLColor::colorWithRGBAStringX(value) : QColor(Qt::transparent);
            if (well->selectedColor() != shown)
                well->setSelectedColor(shown);
        } else if (auto* slider = qobject_cast<QSlider*>(w)) {
            // The slider shows the nearest step: 0.256 gives position 26. Since valueChanged is
            // ignored during a refresh, the model keeps 0.256 until the user moves the slider.
            if (value.isValid())
                slider->setValue(qRound(value.toDouble() * kSliderSteps));
        } else if (auto* editor = qobject_cast<KeyShortcutsFieldEditor*>(w)) {
            editor->setText(value.toString());
        } else if (auto* area = qobject_cast<QPlainTextEdit*>(w)) {
            // Setting the text again would reset the cursor and the undo history, so while the
            // user types and the model holds the same text the widget is left alone. The line edit
            // below is compared for the same reason.
            if (area->toPlainText() != value.toString())
                area->setPlainText(value.toString());
        } else if (qobject_cast<QToolButton*>(w)) {
            // Menu and emoji buttons show their labels.
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (edit->text() != value.toString())
                edit->setText(value.toString());
        } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
            box->setChecked(value.toBool());
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            const QVariantMap shown = value.toMap();
            if (shown.contains(PVLFormButton::kDisplay))
                button->setText(shown.value(PVLFormButton::kDisplay).toString());
            button->setIcon(iconOf(shown.value(PVLFormButton::kIcon)));
        } else if (auto* popup = qobject_cast<QComboBox*>(w)) {
            // findData() gives -1 for a value that is not among the choices, and the popup then
            // shows no selection.
            popup->setCurrentIndex(popup->findData(value));
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (value.isValid())
                label->setText(value.toString());
        }
    }
    m_refreshing = false;
}

QMenu* PVLSheetWindow::emojiChooser() const
{
    return m_emojiChooser.data();
}

bool PVLSheetWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Remembers the line or area that gained the focus last and does not forget it when the focus
    // leaves, so chooseEmoji still has a target. The event is only observed and goes on to the
    // widget.
    if (event->type() == QEvent::FocusIn)
        m_lastTextField = qobject_cast<QWidget*>(watched);
    return QDialog::eventFilter(watched, event);
}

void PVLSheetWindow::chooseEmoji(QWidget* button)
{
    delete m_emojiChooser.data();
    QMenu* menu = PVLFormTextField::makeEmojiChooser(this, [this](const QString& emoji) {
        // Looked up when an emoji is chosen, not when the menu opens. It is null if no watched
        // text field has had the focus or if that widget is gone, and the choice is then dropped.
        QWidget* target = m_lastTextField;
        const QString id = target ? target->objectName() : QString();
        if (auto* edit = qobject_cast<QLineEdit*>(target)) {
            edit->insert(emoji);
            // A line is reported to the model here; a text area reports itself through its
            // textChanged connection.
            m_model->setFieldValue(id, edit->text());
        } else if (auto* area = qobject_cast<QPlainTextEdit*>(target)) {
            area->insertPlainText(emoji);
        } else {
            return;
        }
        target->setFocus(Qt::OtherFocusReason);
        refresh();
    });
    m_emojiChooser = menu;
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

// Rebuilds the cells of a selection table from the model. Only refresh() calls it, after checking
// the widget's type, which the cast relies on, and with m_refreshing set, so the selection changes
// made here are not reported as the user's.
void PVLSheetWindow::refreshTable(const QString& id, QWidget* widget)
{
    auto* table = static_cast<QTableWidget*>(widget);
    const QStringList columns = table->property("pvlColumns").toStringList();
    const int rows = m_model->tableRowCount(id);
    table->setRowCount(rows);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns.size(); ++c) {
            const QVariant value = m_model->tableValue(id, r, columns.at(c));
            auto* cell = new QTableWidgetItem;
            // Without the user-checkable flag, a click on a check mark selects the row but does
            // not toggle the mark.
            cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            if (value.typeId() == QMetaType::Bool)
                cell->setCheckState(value.toBool() ? Qt::Checked : Qt::Unchecked);
            else
                cell->setText(value.toString());
            table->setItem(r, c, cell);
        }
    }
    const int selected = m_model->fieldValue(id).isValid() ? m_model->fieldValue(id).toInt() : -1;
    // An invalid field value became -1 above. A row past the end, such as 3 in a table of 3 rows,
    // clears the selection too.
    if (selected >= 0 && selected < rows)
        table->selectRow(selected);
    else
        table->clearSelection();
}

bool PVLSheetWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        m_model->windowDidBecomeKey();
    else if (event->type() == QEvent::WindowDeactivate)
        m_model->windowDidResignKey();
    return QDialog::event(event);
}

void PVLSheetWindow::beginSheet(QWidget* window, DidEnd didEnd)
{
    if (window) {
        // The flags have to be passed along, because setParent() with a parent alone resets them
        // and would embed the dialog in the window. The size is settled next, since centring
        // depends on it.
        setParent(window, windowFlags() | Qt::Sheet);
        adjustSize();
        // For a top-level window at (100, 100) sized 800 by 600 the centre is (499, 399). A sheet
        // of 400 by 200 has its own centre at (199, 99), so it moves to (300, 300).
        move(window->geometry().center() - rect().center());
    }
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    connect(
        this, &QDialog::finished, this,
        [this, didEnd = std::move(didEnd)](int code) {
            if (didEnd)
                didEnd(*m_model, code);
            // Deletion is deferred because this runs inside the window's own signal, usually with
            // the model's end() still on the call stack, and the window owns that model.
            deleteLater();
        },
        Qt::SingleShotConnection);
    open();
}

void PVLSheetWindow::reject()
{
    // QDialog calls this for Escape and when the window is closed. The base version is not called:
    // it would finish with 0 instead of kCancelled and the model would not learn of the ending.
    m_model->cancel();
}

namespace PVLSheets {

namespace {
QHash<QString, ModelFactory>& modelFactories()
{
    static QHash<QString, ModelFactory> factories;
    return factories;
}
} // namespace

std::unique_ptr<PVLSheetModel> makeModel(const QString& className)
{
    const ModelFactory make = modelFactories().value(className);
    // An unknown name gives an empty function, which must not be called.
    return make ? make() : nullptr;
}

void registerSheet(const QString& className, ModelFactory make)
{
    // Registers the sheet twice: here for makeModel, which hands out a bare model, and in the form
    // registry with an opener that returns a loaded window. A later registration under the same
    // name replaces the entry in this table.
    modelFactories().insert(className, make);
    PVLFormSheets::shared().registerSheet(className, [make](Gesture* row) -> QDialog* {
        std::unique_ptr<PVLSheetModel> model = make ? make() : nullptr;
        if (!model)
            return nullptr;
        // Has to come before the window is made, because the window's constructor already shows
        // the model's values.
        model->loadFromRow(row);
        auto* window = new PVLSheetWindow(std::move(model), nullptr);
        // Before the form service's own end handler, which reloads the form from the row.
        QObject::connect(window, &QDialog::finished, window, [window, row](int code) {
            // The row is captured as a plain pointer, so it has to outlive the open sheet. A
            // cancelled sheet leaves it untouched.
            if (code != PVLSheetModel::kSaved || !row)
                return;
            window->model().saveIntoRow(row);
            // The store is saved after the row has taken the values; without a delegate only the
            // row changes.
            if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
                delegate->saveAction();
        });
        return window;
    });
}

} // namespace PVLSheets
