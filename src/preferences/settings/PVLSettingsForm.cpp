/*
 * Supplies the builder that the settings pages are put together with, and two controls of its own,
 * a colour well and a secret field. A page creates a PVLSettingsForm on itself, which lays out a
 * heading and a scroll area, and then adds rows from top to bottom in the order of the calls.
 * Controls given a defaults key are handed to PVLDefaultsBinding together with their action; the
 * others report through callbacks that the page sets. The form keeps plain pointers and owns
 * nothing, so it can be dropped once the page is built.
 */
#include "preferences/settings/PVLSettingsForm.h"

#include "app/ui/PVLColorPanel.h"
#include "model/vocabulary/PVLLocalization.h"
#include "preferences/settings/PVLDefaultsBinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

PVLSettingsColorWell::PVLSettingsColorWell(int tag, QWidget* parent) : QPushButton(parent), m_tag(tag)
{
    setFixedSize(48, 22);
    connect(this, &QPushButton::clicked, this, [this] {
        PVLColorPanel& panel = PVLColorPanel::sharedColorPanel();
        panel.setShowsAlpha(true);
        // The panel is shared, so every click points it at this well again before loading the
        // well's colour.
        panel.setTarget(this, [this](const QColor& c) { pick(c); });
        panel.setColor(m_color);
        panel.orderFront();
    });
}

void PVLSettingsColorWell::setColor(const QColor& color)
{
    m_color = color;
    // HexArgb keeps the alpha in the style sheet: black with alpha 40 becomes #28000000.
    setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid gray;").arg(color.name(QColor::HexArgb)));
}

void PVLSettingsColorWell::pick(const QColor& color)
{
    // Updated before the callback, which reads the new colour from the well itself.
    setColor(color);
    if (onColorPicked)
        onColorPicked(*this);
}

PVLSecretField::PVLSecretField(QWidget* parent)
    : QWidget(parent), m_field(new QLineEdit(this)), m_reveal(new QToolButton(this))
{
    m_field->setEchoMode(QLineEdit::Password);
    m_reveal->setText(pvl::localizedString("Show"));
    m_reveal->setObjectName(QStringLiteral("revealButton"));
    // Checkable, so one click reveals the text and the next hides it again.
    m_reveal->setCheckable(true);
    connect(m_reveal, &QToolButton::toggled, m_field,
            [this](bool on) { m_field->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
    // textEdited comes from the user's typing and not from setText, so text set by the program
    // does not count as an edit.
    connect(m_field, &QLineEdit::textEdited, this, [this] { m_edited = true; });
    connect(m_field, &QLineEdit::editingFinished, this, [this] {
        // Qt can send editingFinished for Return and again when the focus leaves; clearing the
        // flag here reports each edit once. A field the user has emptied is reported too, with an
        // empty text.
        if (!std::exchange(m_edited, false))
            return;
        if (onEdited)
            onEdited(m_field->text());
    });
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);
    layout->addWidget(m_reveal);
}

void PVLSecretField::setPlaceholder(const QString& text)
{
    m_field->setPlaceholderText(text);
}

PVLSettingsForm::PVLSettingsForm(QWidget* page, const char* title)
    : m_page(page), m_body(new QWidget), m_form(new QFormLayout(m_body))
{
    auto* outer = new QVBoxLayout(page);
    auto* heading = new QLabel(pvl::localizedString(title), page);
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() + 3);
    heading->setFont(font);
    outer->addWidget(heading);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_body);
    // Has to follow setWidget, which turns the fill on. With body and viewport unfilled, the
    // page's own background shows through.
    m_body->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    m_form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
}

void PVLSettingsForm::heading(const char* title)
{
    auto* label = new QLabel(pvl::localizedString(title), m_body);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    m_form->addRow(label);
}

// Takes the text as it is, while the title parameters elsewhere are localized here; the caller
// passes text that is already translated.
QLabel* PVLSettingsForm::note(const QString& text)
{
    auto* label = new QLabel(text, m_body);
    label->setWordWrap(true);
    m_form->addRow(label);
    return label;
}

void PVLSettingsForm::row(const char* title, QWidget* control)
{
    control->setParent(m_body);
    // With a null or empty title the control spans both columns, as the MIDI device table does.
    if (title && *title)
        m_form->addRow(pvl::localizedString(title), control);
    else
        m_form->addRow(control);
}

QCheckBox* PVLSettingsForm::checkBox(const char* title, const QString& key, Action action)
{
    auto* box = new QCheckBox(pvl::localizedString(title), m_body);
    // With a key, the binding takes over the action. Without one, the action hangs on clicked,
    // which setChecked does not send, so a page can set the state without running it.
    if (!key.isEmpty())
        PVLDefaultsBinding::bindCheckBox(box, key, std::move(action));
    else if (action)
        QObject::connect(box, &QCheckBox::clicked, box, [action] { action(); });
    m_form->addRow(box);
    return box;
}

QSlider* PVLSettingsForm::slider(const char* title, int minimum, int maximum, const QString& key, Action action)
{
    auto* slider = new QSlider(Qt::Horizontal, m_body);
    slider->setRange(minimum, maximum);
    slider->setAccessibleName(pvl::localizedString(title));
    // Short ranges get a tick and a page step for each value: 1 to 5 spans 4 and qualifies, 0 to
    // 100 does not.
    if (maximum - minimum <= 10) {
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setPageStep(1);
    }
    // The action runs only through the binding, so it needs a key; an unbound slider is left for
    // the caller to connect.
    if (!key.isEmpty())
        PVLDefaultsBinding::bindSlider(slider, key, std::move(action));
    row(title, slider);
    return slider;
}

QPushButton* PVLSettingsForm::button(const char* title, Action action)
{
    auto* button = new QPushButton(pvl::localizedString(title), m_body);
    // The action is called without a check, so it must not be empty.
    QObject::connect(button, &QPushButton::clicked, button, [action] { action(); });
    m_form->addRow(button);
    return button;
}

QComboBox* PVLSettingsForm::comboBox(const char* title)
{
    auto* box = new QComboBox(m_body);
    box->setAccessibleName(pvl::localizedString(title));
    row(title, box);
    return box;
}

QLineEdit* PVLSettingsForm::lineEdit(const char* title, const QString& key,
                                     std::function<QVariant(const QString&)> accept, Action action)
{
    auto* field = new QLineEdit(m_body);
    field->setAccessibleName(pvl::localizedString(title));
    // The binding takes the action before the accept function, the reverse of the order here.
    PVLDefaultsBinding::bindLineEdit(field, key, std::move(action), std::move(accept));
    row(title, field);
    return field;
}

// Has no key parameter, so nothing is bound to the defaults; the page receives the text by setting
// onEdited.
PVLSecretField* PVLSettingsForm::secretField(const char* title)
{
    auto* field = new PVLSecretField(m_body);
    field->field()->setAccessibleName(pvl::localizedString(title));
    row(title, field);
    return field;
}

PVLSettingsColorWell* PVLSettingsForm::colorWell(const char* title, int tag)
{
    auto* well = new PVLSettingsColorWell(tag, m_body);
    well->setAccessibleName(pvl::localizedString(title));
    row(title, well);
    return well;
}
