/*
 * Edits a working copy of the settings in a dialog and writes it to the row only on save. The
 * constructor loads the copy from the row, builds the controls, fills them and reads them back, so
 * the copy holds what the controls can express. A change of the window or screen choice first
 * reads all controls into the copy, then schedules a short delayed step that enables or disables
 * the dependent fields from it. Choosing a screen by its frame also starts a polling timer, whose
 * latest result the space bar puts into the frame field.
 */
#include "windows/PVLCustomResizeConfigurator.h"

#include "app/PVLWeakTimer.h"
#include "model/Gesture.h"
#include "windows/VXApiAccess.h"
#include "windows/VXRectString.h"
#include "windows/VXScreenGeometry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The dependent fields follow a choice this much later, once its value is stored.
constexpr double kDependentFieldsDelay = 0.01;
// The screen choice "step over screens" in the screen menu.
constexpr int kStepScreens = 1;

// The number stored with an item is what the settings hold, not its position in the list, so items
// can be reordered without changing saved rows. Only the first item matters by place: it is the
// fallback in choose().
QComboBox* choices(QWidget* parent, std::initializer_list<std::pair<const char*, int>> items)
{
    auto* box = new QComboBox(parent);
    for (const auto& [title, value] : items)
        box->addItem(QString::fromUtf8(title), value);
    return box;
}

// A value with no item selects the first one, so a stored direction of 9 shows as "No direction".
// When the index really changes, the box emits its signal at once, inside this call.
void choose(QComboBox* box, qint64 value)
{
    const int i = box->findData(int(value));
    box->setCurrentIndex(i >= 0 ? i : 0);
}

int chosen(const QComboBox* box)
{
    return box->currentData().toInt();
}

// The box rounds to two decimals and clamps to its range. A stored 33.333 is shown as 33.33, and
// that is also the value read back and saved.
QDoubleSpinBox* number(QWidget* parent, double min, double max)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setRange(min, max);
    box->setDecimals(2);
    return box;
}

} // namespace

PVLCustomResizeConfigurator::PVLCustomResizeConfigurator(Gesture* gesture, QWidget* parent)
    : QDialog(parent), m_gesture(gesture)
{
    setWindowTitle(tr("Custom Move / Resize Window"));
    // Without a row the sheet still opens, with default settings and an empty name, and save()
    // then writes nothing outside the dialog.
    if (m_gesture) {
        m_settings = PVLCustomResizeSettings::fromJSON(m_gesture->launchPath());
        m_name = m_gesture->additionalActionString();
    }
    buildControls();
    showSettings();
    // Called by hand because filling the controls emits no signal for a box whose index stays at
    // 0, and the dependent fields would then keep their initial state.
    changedWindowDropdown();
    changedScreensDropdown();
}

PVLCustomResizeConfigurator::~PVLCustomResizeConfigurator()
{
    removeMonitors();
}

void PVLCustomResizeConfigurator::buildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* general = new QFormLayout();
    m_nameField = new QLineEdit(this);
    general->addRow(tr("Name:"), m_nameField);
    m_window = choices(
        this,
        {{"The focused window", 0}, {"The window under the pointer", 1}, {"Every window whose title matches", 2}});
    general->addRow(tr("Window:"), m_window);
    m_titleField = new QLineEdit(this);
    m_titleField->setPlaceholderText(tr("Title (* and ? match any text)"));
    general->addRow(tr("Title:"), m_titleField);
    // The items carry the stored number itself, except for stepping: there kStepScreens only marks
    // the choice, and the count comes from the spin box beside it.
    m_screens = choices(this,
                        {{"Stay on the start screen", 0},
                         {"Move over screens", kStepScreens},
                         {"The screen under the pointer", -1},
                         {"The screen with this frame", -2}});
    general->addRow(tr("Screen:"), m_screens);
    m_screenCount = new QSpinBox(this);
    m_screenCount->setRange(1, 99);
    m_direction = choices(this, {{"No direction", 0}, {"Left", 1}, {"Right", 2}, {"Up", 3}, {"Down", 4}});
    auto* steps = new QHBoxLayout();
    steps->addWidget(m_screenCount);
    steps->addWidget(m_direction);
    general->addRow(tr("Screens to move:"), steps);
    m_originDisplay =
        choices(this, {{"The window's screen", 1}, {"The screen under the pointer", 3}, {"The first screen", 0}});
    general->addRow(tr("Start screen:"), m_originDisplay);
    m_frameField = new QLineEdit(this);
    m_frameField->setPlaceholderText(tr("{{x, y}, {width, height}}: press space to take the screen under the pointer"));
    // Key presses of this field pass through eventFilter() first, which is how the space bar can
    // be taken before the line edit types it.
    m_frameField->installEventFilter(this);
    general->addRow(tr("Screen frame:"), m_frameField);
    m_visibleFrame = new QCheckBox(tr("Leave out the panels and docks"), this);
    general->addRow(QString(), m_visibleFrame);
    layout->addLayout(general);

    // Fills one set of size controls, so width and height stay alike. All four value inputs remain
    // available whatever the mode; the mode decides later which of them is written to the JSON.
    const auto sizeGroup = [this, layout](const QString& title, const QString& fillTitle, SizeControls& c) {
        auto* group = new QGroupBox(title, this);
        auto* form = new QFormLayout(group);
        c.change = new QCheckBox(tr("Change"), group);
        c.mode =
            choices(group, {{"Points", 0}, {"Percent of the screen", 1}, {"Fill to the edge", 2}, {"Add points", 3}});
        c.absolute = number(group, 0, 100000);
        c.percent = number(group, 0, 1000);
        c.add = number(group, -100000, 100000);
        c.fill = new QCheckBox(fillTitle, group);
        form->addRow(c.change, c.mode);
        form->addRow(tr("Points:"), c.absolute);
        form->addRow(tr("Percent:"), c.percent);
        form->addRow(tr("Add:"), c.add);
        form->addRow(QString(), c.fill);
        layout->addWidget(group);
    };
    sizeGroup(tr("Width"), tr("Fill to the right edge"), m_width);
    sizeGroup(tr("Height"), tr("Fill to the bottom edge"), m_height);

    const auto positionGroup = [this, layout](const QString& title, PositionControls& c) {
        auto* group = new QGroupBox(title, this);
        auto* form = new QFormLayout(group);
        c.change = new QCheckBox(tr("Change"), group);
        c.relative = new QCheckBox(tr("Offset in percent of the screen"), group);
        c.absolute = number(group, -100000, 100000);
        c.percent = number(group, -1000, 1000);
        form->addRow(c.change, c.relative);
        form->addRow(tr("Offset in points:"), c.absolute);
        form->addRow(tr("Offset in percent:"), c.percent);
        layout->addWidget(group);
    };
    positionGroup(tr("Horizontal position"), m_x);
    positionGroup(tr("Vertical position (offsets count upwards)"), m_y);

    auto* placement = new QFormLayout();
    m_screenOrigin = choices(this,
                             {{"Centre of the screen", 0},
                              {"Top left corner", 1},
                              {"Top right corner", 2},
                              {"Bottom left corner", 3},
                              {"Bottom right corner", 4},
                              {"The window's position", 5},
                              {"The pointer", 6}});
    m_useAsOrigin = choices(this,
                            {{"Centre", 0},
                             {"Top left corner", 1},
                             {"Top right corner", 2},
                             {"Bottom left corner", 3},
                             {"Bottom right corner", 4}});
    placement->addRow(tr("Measure from:"), m_screenOrigin);
    placement->addRow(tr("Point of the window placed there:"), m_useAsOrigin);
    layout->addLayout(placement);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    connect(buttons->button(QDialogButtonBox::Save), &QPushButton::clicked, this, [this] { save(); });
    connect(buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, [this] { cancel(); });
    layout->addWidget(buttons);

    // Connected last, since readControls() uses every control and would meet null pointers if a
    // signal came while the sheet was still being built. In each handler the read comes before the
    // follow-up, which works from m_settings and not from the boxes.
    connect(m_window, &QComboBox::currentIndexChanged, this, [this] {
        readControls();
        changedWindowDropdown();
    });
    const auto screensChanged = [this] {
        readControls();
        changedScreensDropdown();
    };
    connect(m_screens, &QComboBox::currentIndexChanged, this, screensChanged);
    connect(m_screenCount, &QSpinBox::valueChanged, this, screensChanged);
}

void PVLCustomResizeConfigurator::showSettings()
{
    // A copy is needed: setting the boxes below can emit signals that run readControls(), which
    // overwrites m_settings from controls only partly filled. Reading from m_settings here would
    // lose the values not shown yet. The name has no such copy, so its field is filled before any
    // box changes.
    const PVLCustomResizeSettings s = m_settings;
    m_nameField->setText(m_name);
    // Any window choice other than the focused window and the title match is the
    // window under the pointer; any start other than the window's or the pointer's
    // screen is the first screen.
    choose(m_window, s.activeOrHoveredWindow == 0 || s.activeOrHoveredWindow == 2 ? s.activeOrHoveredWindow : 1);
    m_titleField->setText(s.windowTitleToMatch);
    choose(m_screens, s.screensToMove > 0 ? kStepScreens : s.screensToMove);
    // Clamped to the range of the spin box: a stored 250 shows as 99, while 0, -1 and -2 show as
    // 1. For those three the number is only a starting value, because the screen choice decides
    // what is read back.
    m_screenCount->setValue(int(std::max<qint64>(1, std::min<qint64>(99, s.screensToMove))));
    choose(m_direction, s.directionToMove);
    choose(m_originDisplay, s.originDisplay == 1 || s.originDisplay == 3 ? s.originDisplay : 0);
    m_frameField->setText(s.specificScreenRect);
    m_visibleFrame->setChecked(s.useVisibleFrame);
    const auto showSize = [](SizeControls& c, bool change, qint64 mode, double abs, double pct, double add, bool fill) {
        c.change->setChecked(change);
        choose(c.mode, mode);
        c.absolute->setValue(abs);
        c.percent->setValue(pct);
        c.add->setValue(add);
        c.fill->setChecked(fill);
    };
    showSize(m_width, s.changeWindowWidth, s.changeWindowWidthRelative, s.newWindowWidthAbsolute,
             s.newWindowWidthRelative, s.addX, s.fillRemainingSpaceToRight);
    showSize(m_height, s.changeWindowHeight, s.changeWindowHeightRelative, s.newWindowHeightAbsolute,
             s.newWindowHeightRelative, s.addY, s.fillRemainingSpaceToBottom);
    const auto showPosition = [](PositionControls& c, qint64 change, qint64 relative, double abs, double pct) {
        c.change->setChecked(change != 0);
        c.relative->setChecked(relative != 0);
        c.absolute->setValue(abs);
        c.percent->setValue(pct);
    };
    showPosition(m_x, s.changeXOrigin, s.changeXOriginRelative, s.newWindowXAbsolute, s.newWindowXRelative);
    showPosition(m_y, s.changeYOrigin, s.changeYOriginRelative, s.newWindowYAbsolute, s.newWindowYRelative);
    choose(m_screenOrigin, s.screenOrigin);
    choose(m_useAsOrigin, s.useAsOrigin);
    // Brings m_settings in line with the controls after the signals above may have left it half
    // read. Values without a matching item or outside a range are thereby replaced by their shown
    // form, even before the user edits anything.
    readControls();
}

void PVLCustomResizeConfigurator::readControls()
{
    PVLCustomResizeSettings& s = m_settings;
    m_name = m_nameField->text();
    s.activeOrHoveredWindow = chosen(m_window);
    s.windowTitleToMatch = m_titleField->text();
    // With stepping chosen and a count of 3 this stores 3; with "The screen under the pointer" it
    // stores -1 and ignores the count.
    s.screensToMove = chosen(m_screens) == kStepScreens ? m_screenCount->value() : chosen(m_screens);
    s.directionToMove = chosen(m_direction);
    s.originDisplay = chosen(m_originDisplay);
    s.specificScreenRect = m_frameField->text();
    s.useVisibleFrame = m_visibleFrame->isChecked();
    s.changeWindowWidth = m_width.change->isChecked();
    s.changeWindowWidthRelative = chosen(m_width.mode);
    s.newWindowWidthAbsolute = m_width.absolute->value();
    s.newWindowWidthRelative = m_width.percent->value();
    s.addX = m_width.add->value();
    s.fillRemainingSpaceToRight = m_width.fill->isChecked();
    s.changeWindowHeight = m_height.change->isChecked();
    s.changeWindowHeightRelative = chosen(m_height.mode);
    s.newWindowHeightAbsolute = m_height.absolute->value();
    s.newWindowHeightRelative = m_height.percent->value();
    s.addY = m_height.add->value();
    s.fillRemainingSpaceToBottom = m_height.fill->isChecked();
    s.changeXOrigin = m_x.change->isChecked() ? 1 : 0;
    s.changeXOriginRelative = m_x.relative->isChecked() ? 1 : 0;
    s.newWindowXAbsolute = m_x.absolute->value();
    s.newWindowXRelative = m_x.percent->value();
    s.changeYOrigin = m_y.change->isChecked() ? 1 : 0;
    s.changeYOriginRelative = m_y.relative->isChecked() ? 1 : 0;
    s.newWindowYAbsolute = m_y.absolute->value();
    s.newWindowYRelative = m_y.percent->value();
    s.screenOrigin = chosen(m_screenOrigin);
    s.useAsOrigin = chosen(m_useAsOrigin);
}

// Disables fields rather than hiding them, so their text stays in place and is still picked up by
// readControls().
void PVLCustomResizeConfigurator::updateVisibility()
{
    m_titleField->setEnabled(m_showWindowTitleField);
    m_screenCount->setEnabled(m_showDirectionsField);
    m_direction->setEnabled(m_showDirectionsField);
    m_frameField->setEnabled(m_showScreenFrameField);
}

void PVLCustomResizeConfigurator::changedWindowDropdown()
{
    // The dialog may be destroyed before the delay ends. The callback holds only a weak reference
    // to m_alive, which expires with the dialog, so `this` is not touched unless the lock
    // succeeds.
    pvl::clock().callAfter(kDependentFieldsDelay, [this, alive = std::weak_ptr<int>(m_alive)] {
        if (!alive.lock())
            return;
        m_showWindowTitleField = m_settings.activeOrHoveredWindow == 2;
        updateVisibility();
    });
}

void PVLCustomResizeConfigurator::changedScreensDropdown()
{
    pvl::clock().callAfter(kDependentFieldsDelay, [this, alive = std::weak_ptr<int>(m_alive)] {
        if (!alive.lock())
            return;
        m_showDirectionsField = m_settings.screensToMove >= 0;
        if (m_settings.screensToMove == -2) {
            m_showScreenFrameField = true;
            updateVisibility();
            // Comes after updateVisibility(), because a disabled field cannot take the focus.
            m_frameField->setFocus();
            // Choosing this item again must not start a second timer while one is running.
            if (!m_mouseMoveTimer.isValid())
                m_mouseMoveTimer = PVLWeakTimer::scheduledTimerWithTimeInterval(
                    kMousePollInterval, this,
                    [](QObject* target) { static_cast<PVLCustomResizeConfigurator*>(target)->updateMousePosition(); },
                    true);
        } else {
            // A running timer keeps running until the sheet closes.
            m_showScreenFrameField = false;
            updateVisibility();
        }
    });
}

// Converts the pointer position to the coordinates of the screen list before looking up the
// screen. With no screen under the pointer the stored text is that of an all-zero rectangle. Only
// the temporary text changes here; the field waits for the space bar.
void PVLCustomResizeConfigurator::updateMousePosition()
{
    const VXScreenGeometry g = VXScreenGeometry::current();
    const int screen = g.screenWithMouseCursor(g.cocoaPointFrom(VXApiAccess::mousePosition()));
    m_specificScreenRectTemp = VXRectString::write(screen >= 0 ? g.screens()[screen].frame : QRectF(0, 0, 0, 0));
}

void PVLCustomResizeConfigurator::putCurrentPositionInTextFields()
{
    m_frameField->setText(m_specificScreenRectTemp);
    m_settings.specificScreenRect = m_specificScreenRectTemp;
}

// Can be called repeatedly, which happens when save() or cancel() is followed by the destructor.
// The fresh timer makes isValid() false, so the polling can be started again and the space bar
// types a blank until then.
void PVLCustomResizeConfigurator::removeMonitors()
{
    m_mouseMoveTimer.cancel();
    m_mouseMoveTimer = pvl::Timer();
}

// The space bar is taken only while the polling timer runs and the field has the focus. Other
// keys, and blanks without a timer, go on to the line edit.
bool PVLCustomResizeConfigurator::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_frameField && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && m_frameField->hasFocus() && m_mouseMoveTimer.isValid()) {
            putCurrentPositionInTextFields();
            return true; // the blank is not typed
        }
    }
    return QDialog::eventFilter(watched, event);
}

void PVLCustomResizeConfigurator::save()
{
    // Most controls have no change signal connected, so m_settings may be behind what the user
    // sees until this read. It must come before the row is written.
    readControls();
    if (m_gesture) {
        m_gesture->setAction(251);
        m_gesture->setAdditionalActionString(m_name);
        m_gesture->setLaunchPath(m_settings.json());
    }
    removeMonitors();
    done(kSaved);
}

void PVLCustomResizeConfigurator::cancel()
{
    removeMonitors();
    done(kCancelled);
}

// Closing the window writes nothing to the row. The base class then ends a visible dialog with its
// own rejected result, 0, which is different from kCancelled, so a caller should not test for -1
// alone.
void PVLCustomResizeConfigurator::closeEvent(QCloseEvent* event)
{
    removeMonitors();
    QDialog::closeEvent(event);
}
