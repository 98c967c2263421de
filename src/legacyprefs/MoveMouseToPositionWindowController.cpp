/*
 * Lets the user pick a target point by pointing at it, and keeps it as text together with the base
 * it is measured from. Loading a row fills the fields and starts a repeating timer, an
 * application-wide event filter and a key tap. The timer refreshes the live position, and the
 * space bar, from filter or tap, copies that position into the X and Y texts. Those texts become
 * positionString in confirm, which has to run before saveIntoRow, as the row is written from
 * positionString and not from the fields.
 */
#include "legacyprefs/MoveMouseToPositionWindowController.h"

#include "app/PVLLog.h"
#include "app/PVLWeakTimer.h"
#include "app/ui/PVLValueStrings.h"
#include "model/Gesture.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/EventTapChain.h"
#include "windows/VXApiAccess.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

constexpr qint64 kMoveMouseToPosition = 153;

// Two decimals with a point as separator, which fieldNumber can read back: 12.5 becomes "12.50".
QString twoDecimals(double v)
{
    return QString::asprintf("%.02f", v);
}

// The number a field holds, as the position is stored (32-bit float); 0 for no number.
float fieldNumber(const QString& text)
{
    bool ok = false;
    const float f = text.trimmed().toFloat(&ok);
    // Text such as "nan" or "inf" parses with ok set, so the finite check is needed to keep it out
    // of the stored point. "abc" and an empty field fail the parse and give 0 as well.
    return ok && std::isfinite(f) ? f : 0.0f;
}

} // namespace

MoveMouseToPositionWindowController::MoveMouseToPositionWindowController()
    : pointerSource(&VXApiAccess::mousePosition), frameSource(&MoveMouseToPositionWindowController::focusedWindowFrame)
{ }

MoveMouseToPositionWindowController::~MoveMouseToPositionWindowController()
{
    removeMonitors();
}

// Y grows downwards, so points above or left of the reference are negative. With the frame at
// (100, 50), 800 wide and 600 high, and the pointer at (300, 150), base 1 gives (200, 100), base 2
// (-600, 100), base 3 (200, -500), base 4 (-600, -500) and base 5 (-200, -200). Base 0 and unknown
// bases give the pointer unchanged.
QPointF MoveMouseToPositionWindowController::livePosition(qint64 base, const QPointF& m, const QRectF& r, bool* hidden)
{
    if (hidden)
        *hidden = base >= kFirstHiddenBase;
    switch (base) {
    case 1:
        return {m.x() - r.x(), m.y() - r.y()};
    case 2:
        return {m.x() - (r.x() + r.width()), m.y() - r.y()};
    case 3:
        return {m.x() - r.x(), m.y() - r.y() - r.height()};
    case 4:
        return {m.x() - r.x() - r.width(), m.y() - r.y() - r.height()};
    case 5:
        return {m.x() - (r.x() + 0.5 * r.width()), m.y() - (r.y() + 0.5 * r.height())};
    default:
        return m;
    }
}

QRectF MoveMouseToPositionWindowController::focusedWindowFrame()
{
    pvl::Desktop& desktop = pvl::desktop();
    const std::optional<pvl::RunningApplication> front = desktop.frontmostApplication();
    // Another application in front answers for itself: if it has no focused window the result is
    // the zero rectangle, not a window of this program.
    if (front && front->pid != desktop.currentProcessId()) {
        const std::optional<pvl::WindowInfo> window = desktop.focusedWindow(front->pid);
        return window ? window->bounds : QRectF();
    }
    // The program itself is in front: the window the sheet is shown on.
    QWidget* active = QApplication::activeWindow();
    // The active window is normally the sheet, so the frame is taken from the window its parent
    // belongs to. An active window without a parent is measured itself.
    if (active && active->parentWidget())
        active = active->parentWidget()->window();
    return active ? QRectF(active->frameGeometry()) : QRectF();
}

PVLSheetDescription MoveMouseToPositionWindowController::description() const
{
    using K = PVLSheetField::Kind;
    const auto t = [](const char* text) { return pvl::localizedString(text); };
    PVLSheetDescription d;
    d.title = t("Move Mouse To Position");
    d.fields = {
        {K::Title, {}, t("Position the mouse cursor where you want it to go and press the space bar."), {}},
        {K::Popup,
         kPositionDropdown,
         {},
         {{t("Absolute position (from the top left of the screen)"), 0},
          {t("Relative to the top left corner of the active window"), 1},
          {t("Relative to the top right corner of the active window"), 2},
          {t("Relative to the bottom left corner of the active window"), 3},
          {t("Relative to the bottom right corner of the active window"), 4},
          {t("Relative to the center of the active window"), 5},
          {t("Relative to the current mouse position"), 6},
          {t("Relative to the selected text or the focused element"), 7}}},
        {K::Title, {}, t("Current position:"), {}},
        {K::Text, kCurrentPositionLabel, {}, {}},
        {K::Separator, {}, {}, {}},
        {K::Title, {}, QStringLiteral("X:"), {}},
        {K::TextField, kXField, {}, {}},
        {K::Title, {}, QStringLiteral("Y:"), {}},
        {K::TextField, kYField, {}, {}},
    };
    return d;
}

// A null row leaves base and point as they are, but the timer and the monitors still start.
void MoveMouseToPositionWindowController::loadFromRow(Gesture* row)
{
    gesture = row;
    if (row) {
        positionBase = PVLValueStrings::integerValue(row->additionalInteger());
        positionString = row->launchPath();
    }
    windowDidLoad();
}

void MoveMouseToPositionWindowController::windowDidLoad()
{
    // A row without a stored point, or with text that does not parse as one, leaves both fields as
    // they were.
    if (!positionString.isNull()) {
        if (const auto p = PVLValueStrings::pointFromString(positionString)) {
            xField = twoDecimals(p->x());
            yField = twoDecimals(p->y());
        }
    }
    m_mouseMoveTimer = PVLWeakTimer::scheduledTimerWithTimeInterval(
        kTimerInterval, this,
        [](QObject* t) { static_cast<MoveMouseToPositionWindowController*>(t)->updateMousePosition(); }, true);
    tempPosition = pointerSource ? pointerSource() : QPointF();
    installMonitors();
}

void MoveMouseToPositionWindowController::installMonitors()
{
    // Filter and tap are guarded separately, so a second call does not install either of them
    // twice.
    if (qApp && !m_localMonitor) {
        qApp->installEventFilter(this);
        m_localMonitor = true;
    }
    if (m_globalMonitor)
        return;
    // Listen-only: the key stream is observed for the space bar while the sheet is open,
    // nothing of it is kept.
    pvl::EventTapRequest request;
    request.options = pvl::EventTapOptions::ListenOnly;
    request.mask = pvl::tapEventMaskBit(pvl::TapEventType::KeyDown);
    // The tap's callback can be held elsewhere, so it reaches the sheet through a guarded pointer
    // that turns null when the sheet is destroyed.
    QPointer<QObject> self(this);
    m_globalMonitor = pvl::eventTapChain().createTap(
        request, [self](pvl::InputTap&, pvl::TapEventType type, pvl::TapEvent& event) -> pvl::TapEvent* {
            // Keys typed into the program's own windows come through the local filter.
            if (type == pvl::TapEventType::KeyDown && self && !QApplication::activeWindow() &&
                event.integerValueField(pvl::TapEventField::KeyboardEventKeycode) == kSpaceKeyCode)
                static_cast<MoveMouseToPositionWindowController*>(self.data())->putCurrentPositionInTextFields();
            return &event;
        });
    // Without the tap the sheet stays usable through the local filter. The tap object is kept all
    // the same and is taken out in removeMonitors.
    if (m_globalMonitor && !m_globalMonitor->addToRunLoop())
        PVLLog("FORM", "the key stream is not available: the space bar works in the program's own windows only");
}

bool MoveMouseToPositionWindowController::monitorsInstalled() const
{
    return m_localMonitor || m_globalMonitor || m_mouseMoveTimer.isValid();
}

// May run several times: confirm, sheetDidEnd and the destructor all call it, and each part is
// reset so that a later call finds nothing left to undo.
void MoveMouseToPositionWindowController::removeMonitors()
{
    m_mouseMoveTimer.cancel();
    m_mouseMoveTimer = {};
    // The application object may already be gone when the destructor gets here.
    if (m_localMonitor && qApp)
        qApp->removeEventFilter(this);
    m_localMonitor = false;
    if (m_globalMonitor) {
        pvl::eventTapChain().removeTap(m_globalMonitor);
        m_globalMonitor.reset();
    }
}

bool MoveMouseToPositionWindowController::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the application, so it sees the press before the focused widget does,
    // whichever widget that is. Returning true ends the delivery there.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        putCurrentPositionInTextFields();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void MoveMouseToPositionWindowController::updateMousePosition()
{
    const QPointF m = pointerSource ? pointerSource() : QPointF();
    hidePosition = 0;
    bool hidden = false;
    // The frame is read only for the bases that measure from it.
    const bool fromWindow = positionBase >= 1 && positionBase <= 5;
    // Without a window the frame is the zero rectangle, and bases 1 to 5 then give the plain
    // screen position.
    tempPosition = livePosition(positionBase, m, fromWindow && frameSource ? frameSource() : QRectF(), &hidden);
    hidePosition = hidden ? 1 : 0;
    currentPositionLabel = PVLValueStrings::stringFromPoint(tempPosition);
    changed();
}

void MoveMouseToPositionWindowController::putCurrentPositionInTextFields()
{
    // The position at the moment of the key, not at the last tick: a key pressed right
    // after the pointer moved copies where it is now.
    updateMousePosition();
    xField = twoDecimals(tempPosition.x());
    yField = twoDecimals(tempPosition.y());
    changed();
}

// The numbers in the fields mean another point once the base changes: 100 from the left edge of an
// 800 wide window is -700 from its right edge. They are cleared rather than converted.
void MoveMouseToPositionWindowController::toggleRelativePosition(qint64 base)
{
    positionBase = base;
    xField.clear();
    yField.clear();
    changed();
}

QVariant MoveMouseToPositionWindowController::fieldValue(const QString& id) const
{
    if (id == kPositionDropdown)
        return positionBase;
    if (id == kXField)
        return xField;
    if (id == kYField)
        return yField;
    if (id == kCurrentPositionLabel)
        return hidePosition ? QString(QLatin1String("")) : currentPositionLabel;
    return {};
}

// Setting the base clears X and Y, even if it is the same base again, so a caller that sets all
// three has to set the base first. X and Y are kept as typed and are parsed in confirm.
void MoveMouseToPositionWindowController::setFieldValue(const QString& id, const QVariant& value)
{
    if (id == kPositionDropdown)
        toggleRelativePosition(PVLValueStrings::integerValue(value));
    else if (id == kXField)
        xField = value.toString();
    else if (id == kYField)
        yField = value.toString();
}

void MoveMouseToPositionWindowController::confirm()
{
    removeMonitors();
    // Fields that hold no number count as 0: "12.50" and an empty Y give the point (12.5, 0).
    positionString = PVLValueStrings::stringFromPoint(QPointF(fieldNumber(xField), fieldNumber(yField)));
    save();
}

void MoveMouseToPositionWindowController::saveIntoRow(Gesture* row) const
{
    if (!row)
        return;
    row->setLaunchPath(positionString);
    // The base is written as decimal text, and loadFromRow turns it back into a number.
    row->setAdditionalInteger(QString::number(positionBase));
    row->setAction(kMoveMouseToPosition);
    row->setShortcut(QString(QLatin1String("")));
}

// The code is ignored: a cancelled sheet has to stop watching the keys just like a confirmed one.
void MoveMouseToPositionWindowController::sheetDidEnd(int)
{
    removeMonitors();
}
