/*
 * Builds the one-line form cell and moves text between its controls and the item's value. The
 * constructor makes either a label alone or the full editing row, setupWithFieldDictionary picks
 * the controls that show, and setValue then fills them. User edits travel outward through
 * controlTextDidChange or stepperChanged to reportChange, stored values travel inward through
 * setValue, and m_triggeredByInput keeps a typed edit from being rewritten when its value comes
 * back. In the label-only form m_textField is null, which serves as the test for whether the edit
 * controls exist.
 */
#include "preferences/forms/PVLFormTextField.h"

#include "platform/core/NotificationCenter.h"
#include "preferences/forms/PVLBasicFormCells.h"
#include "preferences/forms/PVLFormNumberText.h"

#include <QColor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>

namespace {

const QString kTextFieldIdentifier = QStringLiteral("PVLFormTextField");
constexpr double kLabelPointSize = 11;

// A missing item, a missing option and a value that converts to false all read as off.
bool option(const PVLFormItemPtr& item, const char* key)
{
    return item && item->formOption.toMap().value(QLatin1String(key)).toBool();
}

// An absent option comes back as an invalid QVariant, which callers can tell apart from an empty
// text or a zero.
QVariant optionValue(const PVLFormItemPtr& item, const char* key)
{
    return item ? item->formOption.toMap().value(QLatin1String(key)) : QVariant();
}

// A stored value as the plain field shows it: text as it is, numbers as numbers; other
// kinds (data, lists, dictionaries, colours, the null object) show nothing.
QString plainText(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    // Flags need their own test because PVLFormIsNumber rejects them.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    // Fifteen significant digits hide binary rounding noise, so the sum of 0.1 and 0.2 shows as
    // 0.3; whole numbers keep all their digits through toString.
    if (PVLFormIsNumber(value))
        return value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float
            ? QString::number(value.toDouble(), 'g', 15)
            : value.toString();
    return {};
}

QLabel* tagged(QLabel* label, int tag)
{
    label->setProperty("tag", tag);
    return label;
}

// The label beside a field: on one line while the row has room for it, broken into lines
// rather than cut off by the field when it has not. (A wrapping label alone would ask for
// a width of its own choosing and wrap even in a wide row.)
class FieldLabel : public QLabel
{
public:
    explicit FieldLabel(QWidget* parent) : QLabel(parent) { setWordWrap(true); }

    // Asks for the wider of the wrapped width and the width of the unwrapped text: if QLabel
    // suggests 120 pixels and the text needs 180, the layout is asked for 180. Only the preferred
    // size changes, so the layout can still squeeze the label, which then wraps.
    QSize sizeHint() const override
    {
        const QSize wrapped = QLabel::sizeHint();
        const QMargins margins = contentsMargins();
        const int oneLine = fontMetrics().size(0, text()).width() + 2 * margin() + margins.left() + margins.right();
        return QSize(std::max(wrapped.width(), oneLine), wrapped.height());
    }
};

} // namespace

PVLFormStepper::PVLFormStepper(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int direction : {1, -1}) {
        auto* arrow = new QToolButton(this);
        arrow->setArrowType(direction > 0 ? Qt::UpArrow : Qt::DownArrow);
        arrow->setFixedSize(16, 11);
        // Holding an arrow down repeats clicked, so each repeat is a full step with its own
        // valueChanged.
        arrow->setAutoRepeat(true);
        arrow->setObjectName(direction > 0 ? QStringLiteral("stepUp") : QStringLiteral("stepDown"));
        connect(arrow, &QToolButton::clicked, this, [this, direction] { step(direction); });
        layout->addWidget(arrow);
    }
}

// Clamps without a signal. std::clamp requires a low bound that is not above the high one, so the
// upper bound is raised to m_min when the two cross: with m_min 10 and m_max 5 the value becomes
// 10.
void PVLFormStepper::setValue(double value)
{
    m_value = std::clamp(value, m_min, std::max(m_min, m_max));
}

// The held value is clamped again at once, so 0 becomes 5 when the minimum is set to 5, and no
// valueChanged tells of it.
void PVLFormStepper::setMinimum(double v)
{
    m_min = v;
    setValue(m_value);
}

void PVLFormStepper::setMaximum(double v)
{
    m_max = v;
    setValue(m_value);
}

// The signal goes out even when a bound cuts the step short: from 9.5 with increment 1 and maximum
// 10 it carries 10, and a further step up sends 10 again.
void PVLFormStepper::step(int direction)
{
    setValue(m_value + direction * m_increment);
    emit valueChanged(m_value);
}

PVLFormTextField::PVLFormTextField(const QString& identifier, QWidget* parent)
    : PVLFormConfigBaseCell(parent), m_identifier(identifier)
{
    setObjectName(identifier);
    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(4);
    m_label = tagged(identifier == kTextFieldIdentifier ? new FieldLabel(this) : new QLabel(this), 1);
    m_label->setObjectName(QStringLiteral("label"));
    layout->addWidget(m_label);
    // Returning here leaves the edit controls null and makes no connections, so a title row
    // reports no edits.
    if (identifier != kTextFieldIdentifier) {
        // The title and hint rows: a label that wraps, nothing to edit.
        m_label->setWordWrap(true);
        m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->setStretchFactor(m_label, 1);
        applyBaseFontSize({m_label});
        return;
    }
    m_textField = new QLineEdit(this);
    m_textField->setObjectName(QStringLiteral("textField"));
    m_textField->setProperty("tag", 2);
    // Both fields exist from the start, and setup switches between them by visibility alone.
    m_secureTextField = new QLineEdit(this);
    m_secureTextField->setObjectName(QStringLiteral("secureTextField"));
    m_secureTextField->setEchoMode(QLineEdit::Password);
    m_secureTextField->hide();
    m_emojiButton = new QToolButton(this);
    m_emojiButton->setObjectName(QStringLiteral("emojiButton"));
    m_emojiButton->setProperty("tag", 4);
    m_emojiButton->setText(QStringLiteral("\U0001F600"));
    m_emojiButton->setAutoRaise(true);
    m_emojiButton->hide();
    m_stepper = new PVLFormStepper(this);
    m_stepper->setObjectName(QStringLiteral("stepper"));
    m_stepper->setProperty("tag", 5);
    m_stepper->hide();
    m_afterLabel = tagged(new QLabel(this), 6);
    m_afterLabel->setObjectName(QStringLiteral("afterLabel"));
    m_afterLabel->hide();
    layout->addWidget(m_textField, 1);
    layout->addWidget(m_secureTextField, 1);
    layout->addWidget(m_stepper);
    layout->addWidget(m_afterLabel);
    layout->addWidget(m_emojiButton);

    // Typing (and the field's action, Return) reports; a value shown by setValue does not.
    connect(m_textField, &QLineEdit::textEdited, this, [this] { controlTextDidChange(m_textField); });
    // Return reports the current text even if it has not changed since the last edit.
    connect(m_textField, &QLineEdit::returnPressed, this, [this] { controlTextDidChange(m_textField); });
    connect(m_secureTextField, &QLineEdit::textEdited, this, [this] { controlTextDidChange(m_secureTextField); });
    connect(m_stepper, &PVLFormStepper::valueChanged, this, [this] { stepperChanged(); });
    connect(m_emojiButton, &QToolButton::clicked, this, [this] { showEmoji(); });
    applyBaseFontSize({m_textField, m_label, m_secureTextField, m_afterLabel});
}

void PVLFormTextField::setupWithFieldDictionary()
{
    const PVLFormItemPtr& item = formItem();
    if (!item)
        return;
    if (!item->formLabel1.isNull())
        m_label->setText(item->formLabel1);
    m_secure = option(item, "secureInput");
    if (m_textField) {
        m_secureTextField->setVisible(m_secure);
        m_textField->setVisible(!m_secure);
    }
    PVLFormApplyBackgroundColor(*this, optionValue(item, "BackgroundColor"));
    if (m_textField) {
        const QVariant placeholder = optionValue(item, "placeholder");
        if (placeholder.typeId() == QMetaType::QString)
            m_textField->setPlaceholderText(placeholder.toString());
    }

    // The label: regular in the text field's own layout; bold in the title rows unless
    // they are light hints.
    const double delta = storedNumberForKey(kBaseFontSizeKey).value_or(0);
    // The size is worked out from the constant, not from the label's present font, so running
    // setup again does not add the offset twice: a stored offset of 2 gives 13 points each time.
    QFont font = m_label->font();
    font.setPointSizeF(kLabelPointSize + delta);
    font.setBold(m_identifier != kTextFieldIdentifier && !option(item, "lightInfoText"));
    m_label->setFont(font);

    if (!m_textField)
        return;
    const bool showStepper = option(item, "showStepper");
    m_stepper->setVisible(showStepper);
    // A bound or step the item does not give leaves the stepper's present one in place, at first
    // -1e9, 1e9 and 1.
    if (showStepper) {
        if (const std::optional<double> min = PVLFormNumberText::numberOfValue(item->minValue))
            m_stepper->setMinimum(float(*min));
        if (const std::optional<double> max = PVLFormNumberText::numberOfValue(item->maxValue))
            m_stepper->setMaximum(float(*max));
        if (const std::optional<double> step = PVLFormNumberText::numberOfValue(optionValue(item, "step")))
            m_stepper->setIncrement(*step);
    }
    const bool withAfterLabel = !item->formLabel2.isEmpty();
    m_afterLabel->setVisible(withAfterLabel);
    if (withAfterLabel)
        m_afterLabel->setText(item->formLabel2);
    // The stepper wins over the emoji button: with "showStepper" on, "ShowEmojiPicker" is not even
    // read. m_trailing has to be settled here before applySpacing turns it into a margin.
    if (showStepper) {
        m_emojiButton->hide();
        m_trailing = withAfterLabel ? 20 : 5;
    } else {
        const bool emoji = option(item, "ShowEmojiPicker");
        m_emojiButton->setVisible(emoji);
        m_trailing = emoji ? 18 : -13;
    }
    applySpacing();
}

// Turns the label and control choices into layout margins. With a label and no trailing control,
// m_leading is 9 and m_trailing is -13, but the right margin becomes 2 because of the lower limit;
// m_trailing itself keeps -13 for textFieldTrailingSpace.
void PVLFormTextField::applySpacing()
{
    const PVLFormItemPtr& item = formItem();
    m_leading = item && !item->formLabel1.isEmpty() ? 9 : 2;
    // A negative trailing space lets the field run into the room the emoji button leaves.
    layout()->setContentsMargins(m_leading, 2, std::max(m_trailing, 2), 2);
}

void PVLFormTextField::setValue(const QVariant& value)
{
    const PVLFormItemPtr& item = formItem();
    // An invalid value and the null object both mean no value here: the fields are emptied, while
    // a title row keeps the label text it has.
    if (!value.isValid() || PVLFormIsNullObject(value)) {
        if (m_textField) {
            m_textField->clear();
            m_secureTextField->clear();
        }
        return;
    }
    // Returning here keeps a secure value out of the hidden plain field.
    if (m_secure && m_secureTextField) {
        m_secureTextField->setText(plainText(value));
        return;
    }
    // A title row shows its value in the label, in place of formLabel1. A number gets six
    // significant digits, so 3.14159265 reads 3.14159.
    if (item && item->formFieldType == PVLFormTypeTitleField) {
        if (value.typeId() == QMetaType::QString)
            m_label->setText(value.toString());
        else if (const std::optional<double> d = PVLFormNumberText::numberOfValue(value))
            m_label->setText(QString::number(float(*d)));
    }
    if (!m_textField)
        return;
    // The flag covers one setValue call and is then cleared. Without it, a number field in which
    // the user has just typed "1." would be rewritten as "1", and the fraction could not be typed.
    if (m_triggeredByInput) {
        // The text stays as typed; only the stepper follows the value.
        m_triggeredByInput = false;
    } else if (item && item->dataType == 2) {
        // A value that cannot be read as a number empties the field, so no stale number stays on
        // show.
        const std::optional<double> d = PVLFormNumberText::numberOfValue(value);
        m_textField->setText(d ? formattedValue(float(*d)) : QString());
    } else {
        m_textField->setText(plainText(value));
    }
    if (const std::optional<double> d = PVLFormNumberText::numberOfValue(value))
        m_stepper->setValue(*d);
}

QString PVLFormTextField::formattedValue(double value) const
{
    return PVLFormNumberText::pointText(value);
}

// Sends an edit to the form. The secure field reports its raw text whatever the data type, and
// touches neither the flag nor the stepper.
void PVLFormTextField::controlTextDidChange(QObject* sender)
{
    if (!m_textField)
        return;
    if (sender == m_secureTextField) {
        reportChange(m_secureTextField->text());
        return;
    }
    if (sender != m_textField)
        return;
    // Has to be set before reportChange, so that a setValue call made during the report already
    // finds it.
    m_triggeredByInput = true;
    const QString text = m_textField->text();
    const PVLFormItemPtr& item = formItem();
    if (item && item->dataType == 2) {
        const double number = PVLFormNumberText::readNumber(text);
        reportChange(number);
        // The stepper steps on from the number the field was read as.
        m_stepper->setValue(number);
    } else {
        reportChange(text);
        m_stepper->setValue(PVLFormNumberText::leadingNumber(text));
    }
}

void PVLFormTextField::stepperChanged()
{
    const double number = float(m_stepper->value());
    reportChange(number);
    m_textField->setText(formattedValue(number));
}

// Built once on first use, so the returned reference stays valid for later callers. Entries are
// split at spaces, so each joined piece of the literal needs its trailing space, or two neighbours
// would fuse into one entry. The order here is the order in the grid.
const QStringList& PVLFormTextField::chooserEmoji()
{
    // The layout tool measures the emoji by their bytes and never settles on this list.
    // clang-format off
    static const QStringList emoji = QStringLiteral("😀 😂 😊 😍 😎 🤔 😴 😢 😡 👍 👎 👏 🙏 💪 👀 🎉 ❤️ ⭐ 🔥 ✅ ❌ ⚠️ 💡 📌 📁 📝 📅 ⏰ "
                                                    "🔒 🔑 🔊 🔇 "
                                                    "☀️ 🌙 ☁️ ⚡ 🎵 🎧 📷 💻 🖥️ ⌨️ 🖱️ 📱 ✉️ 🔍 ➕ ➖ ▶️ "
                                                    "⏸️ ⏹️ ⏭️ ⏮️ 🔁")
                                         .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // clang-format on
    return emoji;
}

QMenu* PVLFormTextField::makeEmojiChooser(QWidget* parent, std::function<void(const QString&)> chosen)
{
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("emojiChooser"));
    auto* grid = new QWidget(menu);
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setSpacing(1);
    const QStringList& emoji = chooserEmoji();
    constexpr int kColumns = 8;
    for (int i = 0; i < emoji.size(); ++i) {
        auto* b = new QToolButton(grid);
        b->setText(emoji.at(i));
        b->setAutoRaise(true);
        // The button sits inside a widget action, so a click does not close the menu by itself.
        // WA_DeleteOnClose defers the deletion to the event loop, which keeps the captured
        // callback alive while it runs after close.
        QObject::connect(b, &QToolButton::clicked, menu, [menu, chosen, e = emoji.at(i)] {
            menu->close();
            if (chosen)
                chosen(e);
        });
        // Fills row by row: index 10 lands in row 1, column 2.
        gridLayout->addWidget(b, i / kColumns, i % kColumns);
    }
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(grid);
    menu->addAction(action);
    return menu;
}

// Null again once the menu has deleted itself, because the QPointer follows its lifetime.
QMenu* PVLFormTextField::emojiChooser() const
{
    return m_emojiChooser;
}

void PVLFormTextField::showEmoji()
{
    if (!m_textField)
        return;
    // This focus reason leaves the cursor and selection alone; a Tab reason would select the whole
    // text, and the inserted emoji would then replace it.
    m_textField->setFocus(Qt::OtherFocusReason);
    // Removes a chooser that is still open, so this cell has one at most; deleting null does
    // nothing.
    delete m_emojiChooser.data();
    // A choice goes into the field as typing would.
    QMenu* menu = makeEmojiChooser(this, [this](const QString& e) {
        m_textField->insert(e);
        controlTextDidChange(m_textField);
        m_textField->setFocus(Qt::OtherFocusReason);
    });
    m_emojiChooser = menu;
    // popup returns at once, unlike exec, so the notification is posted while the chooser is open.
    menu->popup(m_emojiButton->mapToGlobal(QPoint(0, m_emojiButton->height())));
    pvl::NotificationCenter::defaultCenter().post(kShowEmojiPicker, window());
}

// Null in a title row, which has nothing to take the keyboard focus.
QWidget* PVLFormTextField::keyView() const
{
    return m_textField;
}

void PVLFormTextField::setDisabled(bool disabled)
{
    PVLFormConfigBaseCell::setDisabled(disabled);
    if (m_textField) {
        m_textField->setEnabled(!disabled);
        m_secureTextField->setEnabled(!disabled);
    }
}
