/*
 * Builds one of four editing panels for a snap area (appearance, settings, label or delete),
 * chosen by name when the view is first asked for. The builder creates the controls, then
 * viewDidLoad fills them from the edited area and connects them, so filling them is not taken for
 * an edit. Handlers ask the window controller for the edited view at the moment of a change and
 * write to that view, to its stored area, or to both. Controls of the panels not built are skipped
 * by null checks. The stored target is a text, custom2, that both the popup and the trigger field
 * write.
 */
#include "snapareas/HLVDragPointViewController.h"

#include "app/PVLColor.h"
#include "app/PVLLog.h"
#include "app/ui/HLVRectString.h"
#include "app/ui/PVLAttributedString.h"
#include "app/ui/PVLImageHelpers.h"
#include "input/keyboard/PVLKeyCodeTransformer.h"
#include "model/HLVDragPoint.h"
#include "model/HLVDragPointApp.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/KeyLabels.h"
#include "platform/events/QtKeyEvents.h"
#include "platform/store/ObjectContext.h"
#include "snapareas/HLVColorButton.h"
#include "snapareas/HLVDragPointCenter.h"
#include "snapareas/HLVDragPointView.h"
#include "snapareas/HLVDragPointWindowController.h"
#include "snapareas/HLVSharedPanels.h"
#include "windows/VXCarbonModifiers.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Compared with the key code of a pvl::KeyStroke, which is a different numbering from Qt::Key, so
// Qt::Key_Escape can't stand in for it.
constexpr int kEscapeKeyCode = 53;

QSlider* slider(int maximum, QWidget* parent)
{
    auto* s = new QSlider(Qt::Horizontal, parent);
    s->setRange(0, maximum);
    return s;
}

// Sliders hold whole numbers, so a fraction is scaled up and rounded to the nearest step. Rounding
// matters because a product can land just below a whole number: with a scale of 100, 0.29 becomes
// 28.999..., which plain truncation would turn into 28 rather than 29.
int fraction(double v)
{
    return int(std::lround(v * HLVDragPointViewController::kFractionScale));
}
double unfraction(int v)
{
    // The cast comes before the division so that the fractional part survives.
    return double(v) / HLVDragPointViewController::kFractionScale;
}

// The rounded component (x, y, width, height) of a rectangle.
double component(const QRectF& r, int i)
{
    // The index must be 0 to 3, as nothing checks it. Callers take it from the "component"
    // property that buildSettings sets on the four frame fields.
    const double values[4] = {r.x(), r.y(), r.width(), r.height()};
    return std::round(values[i]);
}

} // namespace

// ---- HLVShortcutRecorder ------------------------------------------------------------------------

HLVShortcutRecorder::HLVShortcutRecorder(QWidget* parent) : QLineEdit(parent)
{
    // Read-only stops typed text from entering the field, but key presses still arrive in
    // keyPressEvent, which sets the text itself.
    setReadOnly(true);
    setPlaceholderText(QStringLiteral("Click to record shortcut"));
}

// A negative key code means "no shortcut": the modifiers are dropped and the text is emptied,
// which brings the placeholder back. This method does not call recorded, so viewDidLoad can show a
// stored shortcut without registering it again.
void HLVShortcutRecorder::setKeyCombo(qint64 keyCode, quint64 modifiers)
{
    m_keyCode = keyCode;
    m_modifiers = keyCode < 0 ? 0 : modifiers & kAllowedModifiers;
    setText(keyCode < 0 ? QString()
                        : pvl::KeyLabels::shortcutText(m_modifiers, PVLKeyCodeTransformer::keyName(keyCode)));
}

void HLVShortcutRecorder::keyPressEvent(QKeyEvent* event)
{
    // A modifier pressed alone is not a shortcut yet, so it is swallowed and the recorder waits
    // for the key that completes it.
    switch (event->key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_CapsLock:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return;
    default:
        break;
    }
    const pvl::KeyStroke stroke = pvl::keyStrokeOfKeyEvent(*event);
    // Escape leaves the shortcut as it was and cannot be recorded itself. Returning without
    // ignoring the event also keeps it from travelling on to the parent widget.
    if (stroke.keyCode == kEscapeKeyCode)
        return;
    setKeyCombo(stroke.keyCode, stroke.flags);
    // The members are passed rather than the stroke, so the listener gets the modifiers already
    // reduced to the allowed ones.
    if (recorded)
        recorded(m_keyCode, m_modifiers);
}

// ---- the panel ----------------------------------------------------------------------------------

const QList<HLVDragPointViewController::SnapToItem>& HLVDragPointViewController::snapToItems()
{
    // The tag is the identity of an entry: it is stored as text in the area's custom2 and looked
    // up again by value. Entries may be reordered or retitled freely, but changing a tag changes
    // what already stored areas select. Titles are read as Latin-1.
    static const QList<SnapToItem> items = {
        {kOwnRectangleTag, "Snap to the area's target rectangle"},
        {kNamedTriggerTag, "Run a named trigger"},
        {0, "Maximize"},
        {2, "Left half"},
        {4, "Right half"},
        {15, "Top half"},
        {16, "Bottom half"},
        {17, "Center"},
        {11, "Top left quarter"},
        {12, "Top right quarter"},
        {13, "Bottom left quarter"},
        {14, "Bottom right quarter"},
        {18, "Center on next monitor"},
        {8, "Move to next monitor"},
        {1, "Maximize on next monitor"},
        {19, "Left third"},
        {20, "Middle third"},
        {21, "Right third"},
        {105, "Left two thirds"},
        {106, "Right two thirds"},
        {10, "Restore old size & position"},
        {100, "Show the overview menu"},
    };
    return items;
}

HLVDragPointViewController::HLVDragPointViewController(const QString& nibName,
                                                       HLVDragPointWindowController& windowController,
                                                       HLVDragPointView* representedObject,
                                                       const QColor& backgroundColor, const QColor& borderColor)
    : m_nibName(nibName),
      m_wc(windowController),
      m_view(representedObject),
      m_backgroundColor(backgroundColor),
      m_borderColor(borderColor)
{ }

HLVDragPointViewController::~HLVDragPointViewController()
{
    // The root is created without a parent, so it is deleted here. If the view was never asked
    // for, the pointer is null and the delete does nothing.
    delete m_root.data();
}

// Null both when no view is being edited and when the edited view has no stored area yet, so
// callers must test the result even if they hold a view.
HLVDragPoint* HLVDragPointViewController::area() const
{
    HLVDragPointView* v = editedView();
    return v ? v->representedDragPoint() : nullptr;
}

HLVDragPointView* HLVDragPointViewController::editedView() const
{
    // Asked afresh on each call, so handlers connected once in viewDidLoad follow the window
    // controller to whichever view it currently names.
    return m_wc.lastCreatedDragpointView();
}

QWidget* HLVDragPointViewController::view()
{
    if (!m_root)
        loadView();
    return m_root;
}

// Any name other than the three tested gives the delete panel. viewDidLoad must come last, because
// it decides what to fill and connect by testing which controls the builder has created.
void HLVDragPointViewController::loadView()
{
    m_root = new QWidget();
    m_root->setObjectName(m_nibName);
    if (m_nibName == QLatin1String("HLVDragPointAppearanceView"))
        buildAppearance(m_root);
    else if (m_nibName == QLatin1String("HLVDragPointSettings"))
        buildSettings(m_root);
    else if (m_nibName == QLatin1String("HLVDragPointLabel"))
        buildLabel(m_root);
    else
        buildDelete(m_root);
    viewDidLoad();
}

void HLVDragPointViewController::buildAppearance(QWidget* root)
{
    auto* form = new QFormLayout(root);
    auto* wells = new QHBoxLayout();
    backgroundWell = new HLVColorButton(root);
    backgroundWell->setObjectName(QStringLiteral("backgroundWell"));
    borderWell = new HLVColorButton(root);
    borderWell->setObjectName(QStringLiteral("borderWell"));
    wells->addWidget(backgroundWell);
    wells->addWidget(borderWell);
    form->addRow(QStringLiteral("Fill / Border:"), wells);
    // The ranges of these two sliders are in the units of the view's border width and corner
    // radius. The pictogram sliders below run to kFractionScale instead and need fraction and
    // unfraction on the way in and out.
    borderWidthSlider = slider(20, root);
    form->addRow(QStringLiteral("Border width:"), borderWidthSlider);
    cornerRadiusSlider = slider(100, root);
    form->addRow(QStringLiteral("Corner radius:"), cornerRadiusSlider);
    dashedBorderCheckbox = new QCheckBox(QStringLiteral("Dashed border (while editing)"), root);
    form->addRow(dashedBorderCheckbox);
    invisibleCheckbox = new QCheckBox(QStringLiteral("Invisible while dragging"), root);
    form->addRow(invisibleCheckbox);
    showPictogramCheckbox = new QCheckBox(QStringLiteral("Show pictogram"), root);
    form->addRow(showPictogramCheckbox);
    pixelsFromLeftSlider = slider(kFractionScale, root);
    form->addRow(QStringLiteral("Pictogram from left:"), pixelsFromLeftSlider);
    // This slider carries the distance from the bottom, as its row label says; viewDidLoad binds
    // it to pictogramDistanceFromBottom.
    pixelsFromRightSlider = slider(kFractionScale, root);
    form->addRow(QStringLiteral("Pictogram from bottom:"), pixelsFromRightSlider);
    sizeSlider = slider(kFractionScale, root);
    form->addRow(QStringLiteral("Pictogram size:"), sizeSlider);
    auto* save = new QPushButton(QStringLiteral("Save as default"), root);
    QObject::connect(save, &QPushButton::clicked, this, [this] { saveAsDefault(); });
    form->addRow(save);
}

void HLVDragPointViewController::buildSettings(QWidget* root)
{
    auto* form = new QFormLayout(root);
    predefinedPopupButton = new QComboBox(root);
    // The tag travels as item data, so later code finds an entry with findData and never depends
    // on its position in the list.
    for (const SnapToItem& item : snapToItems())
        predefinedPopupButton->addItem(QString::fromLatin1(item.title), item.tag);
    form->addRow(QStringLiteral("Snap to:"), predefinedPopupButton);
    namedTriggerField = new QLineEdit(root);
    namedTriggerField->setPlaceholderText(QStringLiteral("Named trigger"));
    form->addRow(QStringLiteral("Trigger:"), namedTriggerField);
    auto* frame = new QHBoxLayout();
    // Pointers to the member pointers let one loop create all four fields. The loop index becomes
    // each field's "component", so the order here must match that of component(): x, y, width,
    // height.
    QLineEdit** fields[4] = {&xField, &yField, &widthField, &heightField};
    const char* names[4] = {"xField", "yField", "widthField", "heightField"};
    for (int i = 0; i < 4; ++i) {
        *fields[i] = new QLineEdit(root);
        (*fields[i])->setObjectName(QString::fromLatin1(names[i]));
        (*fields[i])->setProperty("component", i);
        frame->addWidget(*fields[i]);
    }
    form->addRow(QStringLiteral("Target x, y, w, h:"), frame);
    titleFilterField = new QLineEdit(root);
    // controlTextDidChange serves this field and the frame fields and tells them apart by this
    // property. The frame fields don't have it and read as 0, so kTitleFilterTag must not be 0.
    titleFilterField->setProperty("tag", kTitleFilterTag);
    titleFilterField->setPlaceholderText(QStringLiteral("Window title contains"));
    form->addRow(QStringLiteral("Title:"), titleFilterField);
    appTable = new QTableWidget(0, 2, root);
    appTable->setHorizontalHeaderLabels({QStringLiteral("icon"), QStringLiteral("name")});
    appTable->horizontalHeader()->setStretchLastSection(true);
    appTable->setMaximumHeight(110);
    form->addRow(QStringLiteral("Only for:"), appTable);
    auto* add = new QPushButton(QStringLiteral("+"), root);
    QObject::connect(add, &QPushButton::clicked, this, [this] { selectStartupApplication(); });
    form->addRow(add);
    dragPointRecorderControl = new HLVShortcutRecorder(root);
    form->addRow(QStringLiteral("Shortcut:"), dragPointRecorderControl);
}

void HLVDragPointViewController::buildLabel(QWidget* root)
{
    auto* box = new QVBoxLayout(root);
    // Creating textView is also what makes viewDidLoad connect the shared font and colour panels.
    textView = new QTextEdit(root);
    box->addWidget(textView);
    auto* row = new QHBoxLayout();
    auto* fonts = new QPushButton(QStringLiteral("Font"), root);
    auto* colours = new QPushButton(QStringLiteral("Colour"), root);
    QObject::connect(fonts, &QPushButton::clicked, this, [this] { showFontPanel(); });
    QObject::connect(colours, &QPushButton::clicked, this, [this] { showColorPanel(); });
    row->addWidget(fonts);
    row->addWidget(colours);
    shadowCheckbox = new QCheckBox(QStringLiteral("Shadow"), root);
    row->addWidget(shadowCheckbox);
    box->addLayout(row);
}

void HLVDragPointViewController::buildDelete(QWidget* root)
{
    auto* box = new QVBoxLayout(root);
    box->addWidget(new QLabel(QStringLiteral("Delete this Snap Area?"), root));
    auto* button = new QPushButton(QStringLiteral("Delete"), root);
    QObject::connect(button, &QPushButton::clicked, this, [this] { deleteSnapArea(); });
    box->addWidget(button);
}

void HLVDragPointViewController::viewDidLoad()
{
    HLVDragPointView* a = editedView();
    HLVDragPoint* d = area();
    // Lambdas that capture this reference by reference refer to the window controller itself, not
    // to the local name, so they stay valid after this method returns for as long as the
    // controller lives.
    HLVDragPointWindowController& wc = m_wc;

    if (textView) {
        // The text is set before textChanged is connected; the other way round, merely opening the
        // panel would run textDidChange and write the label back to the area.
        if (a)
            textView->setPlainText(a->label());
        // Only an empty label gets the 25 pixel starting font, so new text does not begin at the
        // application's font size.
        if (textView->toPlainText().isEmpty()) {
            QFont font = QApplication::font();
            font.setPixelSize(25);
            textView->setFont(font);
        }
        // The text view is the context object of the two panel connections that follow. The panels
        // are shared, so this is what ends the connections once the text view is destroyed.
        QObject::connect(textView, &QTextEdit::textChanged, this, [this] { textDidChange(); });
        // The shared panels colour and set the label's selected text.
        QObject::connect(&HLVSharedPanels::colorPanel(), &QColorDialog::currentColorChanged, textView,
                         [this](const QColor& c) { textView->setTextColor(c); });
        QObject::connect(&HLVSharedPanels::fontPanel(), &QFontDialog::currentFontChanged, textView,
                         [this](const QFont& f) { textView->setCurrentFont(f); });
    }

    // Controls: the area view's value first (the binding), then the window controller.
    if (backgroundWell)
        QObject::connect(backgroundWell, &QPushButton::clicked, this, [&wc] { wc.showColorPicker(1); });
    if (borderWell)
        QObject::connect(borderWell, &QPushButton::clicked, this, [&wc] { wc.showColorPicker(2); });
    if (shadowCheckbox) {
        shadowCheckbox->setChecked(a && a->textShadow());
        QObject::connect(shadowCheckbox, &QCheckBox::toggled, this, [&wc](bool on) { wc.shadowCheckboxChanged(on); });
    }
    // Shared wiring for the sliders: a missing slider is skipped, the start value is set before
    // connecting so that it triggers nothing, and each change then goes to the view and on to the
    // window controller. The controller is told even when no view is being edited.
    const auto bindSlider = [this, a](QSlider* s, int value, std::function<void(HLVDragPointView*, int)> set,
                                      std::function<void()> then) {
        if (!s)
            return;
        s->setValue(value);
        QObject::connect(s, &QSlider::valueChanged, this, [this, set, then](int v) {
            if (HLVDragPointView* view = editedView())
                set(view, v);
            then();
        });
        (void)a;
    };
    bindSlider(
        borderWidthSlider, a ? a->borderWidth() : 0, [](HLVDragPointView* v, int x) { v->setBorderWidth(x); },
        [&wc] { wc.changedBorderWidth(); });
    bindSlider(
        cornerRadiusSlider, a ? a->cornerRadius() : 0, [](HLVDragPointView* v, int x) { v->setCornerRadius(x); },
        [&wc] { wc.changedCornerRadius(); });
    // The two offset sliders call each other's operation; both re-insert the pictogram.
    bindSlider(
        pixelsFromRightSlider, a ? fraction(a->pictogramDistanceFromBottom()) : 0,
        [](HLVDragPointView* v, int x) { v->setPictogramDistanceFromBottom(unfraction(x)); },
        [&wc] { wc.changedPictogramPixelsFromLeft(); });
    bindSlider(
        pixelsFromLeftSlider, a ? fraction(a->pictogramDistanceFromLeft()) : 0,
        [](HLVDragPointView* v, int x) { v->setPictogramDistanceFromLeft(unfraction(x)); },
        [&wc] { wc.changedPictogramPixelsFromRight(); });
    bindSlider(
        sizeSlider, a ? fraction(a->pictogramSize()) : 0,
        [](HLVDragPointView* v, int x) { v->setPictogramSize(unfraction(x)); }, [&wc] { wc.changedPictogramSize(); });
    if (dashedBorderCheckbox) {
        dashedBorderCheckbox->setChecked(a && a->dashedBorder());
        QObject::connect(dashedBorderCheckbox, &QCheckBox::toggled, this, [this, &wc](bool on) {
            if (HLVDragPointView* v = editedView())
                v->setDashedBorder(on);
            wc.changedDash();
        });
    }
    if (showPictogramCheckbox) {
        showPictogramCheckbox->setChecked(a && a->showPictogram());
        QObject::connect(showPictogramCheckbox, &QCheckBox::toggled, this, [this, &wc](bool on) {
            if (HLVDragPointView* v = editedView())
                v->setShowPictogram(on);
            wc.showPictogram(on);
        });
    }
    if (invisibleCheckbox) {
        // Unlike the other checkboxes, this one reads and writes the stored area rather than the
        // view, and it does not notify the window controller.
        invisibleCheckbox->setChecked(d && d->invisible());
        QObject::connect(invisibleCheckbox, &QCheckBox::toggled, this, [this](bool on) {
            if (HLVDragPoint* area = this->area())
                area->setInvisible(on);
        });
    }

    if (predefinedPopupButton) {
        const QString custom2 = d ? d->custom2() : QString();
        int tag = kOwnRectangleTag;
        // Splits a stored named trigger: "2001Foo" has more than four characters, so the name
        // becomes "Foo". A text such as "15" fails the test and is read as a plain tag, here "Top
        // half". An empty text keeps the area's own rectangle.
        if (custom2.startsWith(QLatin1String("2001")) && custom2.size() > 4) {
            tag = kNamedTriggerTag;
            m_namedTriggerName = custom2.mid(4);
        } else if (!custom2.isEmpty()) {
            tag = custom2.toInt();
        }
        // findData answers -1 for a tag that is not in the list, and the popup then falls back to
        // the own-rectangle entry. The field's visibility is taken from the entry really selected,
        // after that fallback.
        const int index = predefinedPopupButton->findData(tag);
        predefinedPopupButton->setCurrentIndex(index >= 0 ? index : predefinedPopupButton->findData(kOwnRectangleTag));
        m_showNamedTriggerField = predefinedPopupButton->currentData().toInt() == kNamedTriggerTag;
        // The activated signal fires only for a choice by the user, so the selection made above
        // does not rewrite custom2.
        QObject::connect(predefinedPopupButton, &QComboBox::activated, this,
                         [this] { changeSnapToPredefinedAction(); });
    }
    if (namedTriggerField) {
        // setText does not emit textEdited, so filling the field here can't reach
        // namedTriggerChanged.
        namedTriggerField->setText(m_namedTriggerName);
        namedTriggerField->setVisible(m_showNamedTriggerField);
        QObject::connect(namedTriggerField, &QLineEdit::textEdited, this, [this](const QString& text) {
            m_namedTriggerName = text;
            namedTriggerChanged();
        });
    }

    if (dragPointRecorderControl) {
        // Shortcuts live in the user defaults, not in the area: the dictionary is keyed by the
        // area's object URI. With no area or no entry the map is empty and the recorder is cleared
        // with -1.
        const QVariantMap hotkeys = pvl::UserDefaults::standard().dictionaryForKey(QStringLiteral("registeredHotkeys"));
        const QVariantMap entry = d ? hotkeys.value(d->objectURI().toString()).toMap() : QVariantMap();
        if (entry.isEmpty())
            dragPointRecorderControl->setKeyCombo(-1, 0);
        else
            dragPointRecorderControl->setKeyCombo(
                entry.value(QStringLiteral("keyCode")).toLongLong(),
                VXCarbonModifiers::carbonToEventFlags(entry.value(QStringLiteral("modifiers")).toULongLong()));
        dragPointRecorderControl->recorded = [&wc](qint64 keyCode, quint64 modifiers) {
            wc.setHotkey(keyCode, modifiers);
        };
    }

    // The wells start with the colours given to the constructor, not with those of the edited
    // view.
    if (backgroundWell)
        backgroundWell->setInnerBackgroundColor(m_backgroundColor);
    if (borderWell)
        borderWell->setInnerBackgroundColor(m_borderColor);

    for (QLineEdit* field : {xField, yField, widthField, heightField}) {
        if (!field)
            continue;
        // Without a view the fields stay blank. With one they show the preview frame rounded to
        // whole numbers, the same form in which saveTextFields reads them back.
        if (a)
            field->setText(QString::number(component(a->snappingPreviewFrame(), field->property("component").toInt())));
        QObject::connect(field, &QLineEdit::textEdited, this, [this, field] { controlTextDidChange(field); });
    }
    if (titleFilterField) {
        titleFilterField->setText(d ? d->custom1() : QString());
        QObject::connect(titleFilterField, &QLineEdit::textEdited, this,
                         [this] { controlTextDidChange(titleFilterField); });
    }
    if (appTable)
        reloadAppTable();
}

// ---- snap target --------------------------------------------------------------------------------

void HLVDragPointViewController::setCustom2(const QString& value)
{
    if (HLVDragPoint* d = area())
        d->setCustom2(value);
}

void HLVDragPointViewController::changeSnapToPredefinedAction()
{
    if (!predefinedPopupButton)
        return;
    const int tag = predefinedPopupButton->currentData().toInt();
    setCustom2(QString::number(tag) + m_namedTriggerName);
    // The trigger name field is shown only while the named-trigger entry is chosen; hiding it
    // leaves m_namedTriggerName as it is.
    m_showNamedTriggerField = tag == kNamedTriggerTag;
    if (namedTriggerField)
        namedTriggerField->setVisible(m_showNamedTriggerField);
}

// The name follows the tag with no separator, the form viewDidLoad takes apart. Emptying the name
// stores an empty text, which viewDidLoad reads as the area's own rectangle.
void HLVDragPointViewController::namedTriggerChanged()
{
    if (!m_namedTriggerName.isEmpty())
        setCustom2(QString::asprintf("%d", kNamedTriggerTag) + m_namedTriggerName);
    else
        setCustom2(QString());
}

// ---- text fields --------------------------------------------------------------------------------

void HLVDragPointViewController::controlTextDidChange(QLineEdit* field)
{
    if (!field)
        return;
    // The title filter takes any text, including an empty one, so it is handled before the checks
    // for numbers and stored at once.
    if (field->property("tag").toInt() == kTitleFilterTag) {
        if (HLVDragPoint* d = area())
            d->setCustom1(field->text());
        return;
    }
    const QString text = field->text();
    // A field is often empty for a moment while a number is being replaced. Nothing is saved then,
    // and the preview frame keeps its last value.
    if (text.isEmpty())
        return;
    if (!text.back().isDigit()) {
        // Refused: the field shows the value it had and the user hears why.
        const HLVDragPointView* a = editedView();
        // Writing the old value back does not emit textEdited, so this does not call the method
        // again.
        field->setText(a ? QString::number(component(a->snappingPreviewFrame(), field->property("component").toInt()))
                         : QString());
        QApplication::beep();
        return;
    }
    saveTextFields();
}

void HLVDragPointViewController::saveTextFields()
{
    HLVDragPointView* a = editedView();
    if (!a || !xField || !yField || !widthField || !heightField)
        return;
    // All four fields are read on every edit, whichever one changed. One that doesn't parse counts
    // as 0: with "10", "", "400" and "300" the frame becomes (10, 0, 400, 300).
    a->setSnappingPreviewFrame(QRectF(xField->text().toInt(), yField->text().toInt(), widthField->text().toInt(),
                                      heightField->text().toInt()));
    // The view must hold the new frame before this call, which copies it into the stored area. The
    // highlight below is computed from that area, so it would show the previous target if it came
    // first.
    a->saveToCoreData();
    HLVDragPointCenter& centre = m_wc.centre();
    centre.setHighlightFrame(centre.generateAcessibilitySnappingRectFrom(a->representedDragPoint()), true);
    if (!m_namedTriggerName.isEmpty())
        setCustom2(QStringLiteral("2001") + m_namedTriggerName);
}

void HLVDragPointViewController::textDidChange()
{
    if (!textView)
        return;
    const QString text = textView->toPlainText();
    // The rubber band and the view get the plain text for drawing, while only the stored area
    // keeps the formatting. Either of the first two may be absent without stopping the rest.
    if (RubberBandView* band = m_wc.rubberBand()) {
        band->setLabel(text);
        band->update();
    }
    if (HLVDragPointView* a = editedView())
        a->setLabel(text);
    // The label with its fonts and colours is the area's own: the loader reads it back.
    if (HLVDragPoint* d = area())
        d->setLabel(text.isEmpty() ? QByteArray()
                                   : AttributedStringCoderHelper::encodeAttributedString(
                                         PVLAttributedString::fromDocument(*textView->document())));
}

// ---- apps ---------------------------------------------------------------------------------------

QList<HLVDragPointApp*> HLVDragPointViewController::startupController() const
{
    // With no edited area the list is empty, so the table shows no rows.
    HLVDragPoint* d = area();
    return d ? d->belongsToApps() : QList<HLVDragPointApp*>();
}

void HLVDragPointViewController::selectStartupApplication()
{
    pvl::OpenPanelRequest request;
    // Applications are programs here: the chosen file's path is what the area filter
    // compares with the frontmost application's.
    request.directory = QStringLiteral("/usr/bin");
    request.allowsMultipleSelection = false;
    // The answer may arrive after this panel is gone, so the callback holds a guarded pointer and
    // tests it before touching anything.
    QPointer<HLVDragPointViewController> self(this);
    pvl::desktop().beginOpenPanel(request, [self](const pvl::OpenPanelResponse& response) {
        if (!self || !response.ok || response.paths.isEmpty())
            return;
        // The area is looked up when the answer arrives, so the app goes to the area being edited
        // then. Both it and the context are checked before the insert, so no app object is created
        // without an area to belong to.
        HLVDragPoint* d = self->area();
        pvl::ObjectContext* ctx = self->m_wc.centre().context();
        if (!d || !ctx)
            return;
        const QString path = response.paths.first();
        auto* app = ctx->insert<HLVDragPointApp>();
        // The last suffix is dropped and remaining dots become underscores: "/usr/bin/foo.bar.sh"
        // gives "foo.bar", then "foo_bar". The full path is kept separately as the identifier.
        app->setName(QFileInfo(path).completeBaseName().replace(QLatin1Char('.'), QLatin1Char('_')));
        app->setBundleIdentifier(path);
        d->addBelongsToAppsObject(app);
        // The save action is optional and calling an empty one would fail, hence the test. The
        // table is reloaded either way.
        if (self->m_wc.centre().neighbours().saveAction)
            self->m_wc.centre().neighbours().saveAction();
        self->reloadAppTable();
    });
}

int HLVDragPointViewController::numberOfRowsInTableView() const
{
    return int(startupController().size());
}

QImage HLVDragPointViewController::tableViewObjectValue(const QString& column, int row) const
{
    const QList<HLVDragPointApp*> apps = startupController();
    if (column == QLatin1String("icon") && row >= 0 && row < apps.size()) {
        // The icon is looked up in the theme under the program's file name, so "/usr/bin/gimp"
        // asks for "gimp". A name the theme lacks, a row out of range or another column ends at
        // the question mark below.
        const QIcon icon = QIcon::fromTheme(QFileInfo(apps.at(row)->bundleIdentifier()).fileName());
        if (!icon.isNull())
            return icon.pixmap(32, 32).toImage();
    }
    return PVLImageHelpers::imageNamed(QStringLiteral("questionmark"));
}

void HLVDragPointViewController::reloadAppTable()
{
    if (!appTable)
        return;
    const QList<HLVDragPointApp*> apps = startupController();
    // The row count is set before the items because a QTableWidget has no place for an item beyond
    // its rows. The table owns the items and deletes those that are replaced, so repeated reloads
    // don't leak.
    appTable->setRowCount(numberOfRowsInTableView());
    for (int row = 0; row < apps.size(); ++row) {
        auto* icon = new QTableWidgetItem();
        icon->setData(Qt::DecorationRole, tableViewObjectValue(QStringLiteral("icon"), row));
        appTable->setItem(row, 0, icon);
        appTable->setItem(row, 1, new QTableWidgetItem(apps.at(row)->name()));
    }
}

// ---- defaults and deleting ----------------------------------------------------------------------

void HLVDragPointViewController::saveAsDefault()
{
    pvl::UserDefaults& d = pvl::UserDefaults::standard();
    const HLVDragPointView* a = editedView();
    const auto value = [](QSlider* s) { return s ? s->value() : 0; };
    if (backgroundWell)
        d.setString(QStringLiteral("HLVSnapAreaDefaultBackgroundColor"),
                    PVLColor::stringFromColor(backgroundWell->innerBackgroundColor()));
    if (borderWell)
        d.setString(QStringLiteral("HLVSnapAreaDefaultBorderColor"),
                    PVLColor::stringFromColor(borderWell->innerBackgroundColor()));
    d.setDouble(QStringLiteral("HLVSnapAreaDefaultBorderWidth"), float(value(borderWidthSlider)));
    d.setDouble(QStringLiteral("HLVSnapAreaDefaultAnimationDuration"), a ? float(a->animationDuration()) : 0.f);
    d.setDouble(QStringLiteral("HLVSnapAreaDefaultCornerRadius"), float(value(cornerRadiusSlider)));
    // The stored area's flag wins, since the checkbox writes there; the view's own flag counts
    // only when it has no area, and without a view the default is false.
    d.setBool(QStringLiteral("HLVSnapAreaDefaultInvisible"),
              a && a->representedDragPoint() ? a->representedDragPoint()->invisible() : (a && a->invisible()));
    // This flag is stored as the number 1 or 0, unlike the boolean pictogram flag below, so
    // whatever reads it must expect a number.
    d.setDouble(QStringLiteral("HLVSnapAreaDefaultDashedBorder"),
                dashedBorderCheckbox && dashedBorderCheckbox->isChecked() ? 1.0 : 0.0);
    d.setBool(QStringLiteral("HLVSnapAreaDefaultShowPictogram"),
              showPictogramCheckbox && showPictogramCheckbox->isChecked());
    // Stored as a fraction, not as slider steps, so the saved default doesn't depend on
    // kFractionScale beyond its rounding.
    d.setDouble(QStringLiteral("HLVSnapAreaDefaultPictoDistanceFromLeft"),
                float(unfraction(value(pixelsFromLeftSlider))));
    // The vertical offset comes from the slider named for the right side.
    d.setDouble(QStringLiteral("HLVSnapAreaDefaultPictoDistanceFromBottom"),
                float(unfraction(value(pixelsFromRightSlider))));
    d.setDouble(QStringLiteral("HLVSnapAreaDefaultPictoSize"), float(unfraction(value(sizeSlider))));
}

void HLVDragPointViewController::deleteSnapArea()
{
    m_wc.deleteCurrentSnapArea();
}

// ---- label panels -------------------------------------------------------------------------------

void HLVDragPointViewController::placeLabelPanels()
{
    // The panels act on the selected text, so with nothing selected the whole label is selected
    // first and a choice applies to all of it.
    if (textView && !textView->textCursor().hasSelection())
        textView->selectAll();
    QFontDialog& fonts = HLVSharedPanels::fontPanel();
    QColorDialog& colours = HLVSharedPanels::colorPanel();
    RubberBandView* band = m_wc.rubberBand();
    // Without a rubber band there is nothing to place the panels against, and they stay where they
    // are.
    if (band) {
        const QRectF r = band->getRubberRect();
        const QPoint o = band->mapToGlobal(band->toWidget(r.topLeft()).toPoint());
        // The font panel goes left of the rectangle with a gap of 5, or right of it with a gap of
        // 10 if it would start left of the window. With the rectangle at x 100 and 200 wide, a 500
        // wide panel and a window at 0, 100 - 505 = -405 is too far left, so it goes to 100 + 200
        // + 10 = 310.
        double fx = o.x() - (fonts.width() + 5);
        const QWidget* window = band->window();
        if (window && window->geometry().left() > fx)
            fx = o.x() + r.width() + 10;
        const int width = std::max(fonts.width(), 450);
        fonts.setGeometry(int(fx), o.y() - fonts.height(), width, fonts.height());
        // The colour panel starts where the font panel ends, and both have their lower edge at the
        // height of the rectangle's mapped corner, so they stand side by side above it.
        colours.setGeometry(int(fx) + width, o.y() - 300, 300, 300);
    }
}

void HLVDragPointViewController::showFontPanel()
{
    // Placing comes before showing, so the panel appears at its position instead of jumping there,
    // and the label's selection is ready for the first choice.
    placeLabelPanels();
    QFontDialog& fonts = HLVSharedPanels::fontPanel();
    fonts.show();
    fonts.raise();
}

void HLVDragPointViewController::showColorPanel()
{
    placeLabelPanels();
    QColorDialog& colours = HLVSharedPanels::colorPanel();
    colours.show();
    colours.raise();
    // The colour panel is also made the active window, which showFontPanel does not do for the
    // font panel.
    colours.activateWindow();
}
