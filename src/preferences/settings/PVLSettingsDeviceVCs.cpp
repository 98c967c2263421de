/*
 * Builds the Touch Bar, drawings and MIDI pages and passes their changes on to the running
 * program. Most controls are bound to a defaults key; what has to happen beyond storing goes
 * through the hooks in PVLSettingsServices, which are looked up at the moment of use. The change
 * handlers are static and work from the stored settings or their arguments, so they need no page
 * object. Hooks that are not installed are skipped, which leaves the pages usable as plain editors
 * of the defaults.
 */
#include "preferences/settings/PVLSettingsDeviceVCs.h"

#include "app/PVLLog.h"
#include "input/mouse/PVLDrawingArchive.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/midi/MidiInput.h"
#include "preferences/settings/PVLDefaultsBinding.h"
#include "preferences/settings/PVLSettingsForm.h"
#include "preferences/settings/PVLSettingsPageParts.h"
#include "preferences/settings/PVLSettingsServices.h"

#include <QCheckBox>
#include <QListWidget>
#include <QSpinBox>

namespace {

// Runs a hook if one is installed; calling an empty std::function would throw.
void call(const std::function<void()>& fn)
{
    if (fn)
        fn();
}

PVLSettingsServices::TouchBar& touchBar()
{
    return PVLSettingsServices::shared().touchBar;
}

void showForceUpdate()
{
    if (touchBar().showTouchbarForCurrentAppForceUpdate)
        touchBar().showTouchbarForCurrentAppForceUpdate(true);
}

// The strip is rebuilt and, 0.1 s later, shown once more for the current app.
void resetForceUpdateAndShowLater()
{
    call(touchBar().resetTouchBar);
    call(touchBar().forceUpdate);
    // The delayed call captures nothing of the page, so closing the page within the 0.1 s does no
    // harm.
    pvl::clock().callAfter(PVLSettingsTouchBarVC::kRefreshDelay, [] { showForceUpdate(); });
}

} // namespace

// ---- Touch Bar

PVLSettingsTouchBarVC::PVLSettingsTouchBarVC(QWidget* parent) : PVLSettingsBaseVC(parent)
{
    // The form is only a builder on the stack; the widgets it makes belong to the page and stay
    // after it is gone.
    PVLSettingsForm form(this, "Touch Bar");
    form.checkBox("Show the control strip", QStringLiteral("PVLShowControlStrip"), [] { toggleHideControlStrip(); });
    form.checkBox("Show the Pivolan item in the control strip", QStringLiteral("PVLShowControlStripItem"),
                  [] { toggleShowPVLIconInControlStrip(); });
    form.checkBox("Show ESC while the control strip is hidden", QStringLiteral("PVLShowESCWhenControlStripHidden"),
                  [] { toggleESC(); });
    form.checkBox("Show the Pivolan button while the control strip is hidden",
                  QStringLiteral("PVLShowPVLWhenControlStripHidden"), [] { cancel(); });
    for (const auto& [title, key] : {std::pair{"Space after ESC", "PVLFreeSpaceAfterESC"},
                                     std::pair{"Space after the Pivolan button", "PVLFreeSpaceAfterPVL"}}) {
        auto* space = new QSpinBox;
        space->setRange(0, 200);
        PVLDefaultsBinding::bindSpinBox(space, QLatin1String(key), [] { cancel(); });
        form.row(title, space);
    }
}

// Shows the strip with its present content first, then rebuilds it and shows it again after the
// delay.
void PVLSettingsTouchBarVC::toggleESC()
{
    showForceUpdate();
    resetForceUpdateAndShowLater();
}

void PVLSettingsTouchBarVC::toggleHideControlStrip()
{
    // The new state is read back from the defaults, so the check box binding has to store the
    // value before it runs this action.
    const bool show = pvl::UserDefaults::standard().boolForKey(QStringLiteral("PVLShowControlStrip"));
    call(show ? touchBar().showControlStrip : touchBar().hideControlStrip);
    resetForceUpdateAndShowLater();
}

void PVLSettingsTouchBarVC::toggleShowPVLIconInControlStrip()
{
    const bool show = pvl::UserDefaults::standard().boolForKey(QStringLiteral("PVLShowControlStripItem"));
    call(show ? touchBar().showSysTrayIcon : touchBar().removeControlStripIcon);
    resetForceUpdateAndShowLater();
}

// The lighter refresh, for changes that need no resetTouchBar: show, force an update, and show
// once more after the delay.
void PVLSettingsTouchBarVC::cancel()
{
    showForceUpdate();
    call(touchBar().forceUpdate);
    pvl::clock().callAfter(kRefreshDelay, [] { showForceUpdate(); });
}

// ---- Drawings

PVLSettingsDrawingsVC::PVLSettingsDrawingsVC(QWidget* parent) : PVLSettingsBaseVC(parent)
{
    PVLSettingsForm form(this, "Drawings / Mouse Gestures");
    m_stroke = form.colorWell("Stroke Color", 3);
    m_background = form.colorWell("Background Color", 4);
    // The wells get their colours before onColorPicked is attached, and setColor reports nothing,
    // so opening the page stores no colour. The fallback background is black with alpha 40 of 255,
    // about 16 % opaque.
    m_stroke->setColor(PVLDrawingArchive::colorForKey(QStringLiteral("PVLDrawingStrokeColor"), Qt::red));
    m_background->setColor(
        PVLDrawingArchive::colorForKey(QStringLiteral("PVLDrawingBackgroundColor"), QColor(0, 0, 0, 40)));
    for (PVLSettingsColorWell* well : {m_stroke, m_background})
        well->onColorPicked = [](PVLSettingsColorWell& w) { setColor(w); };
    form.checkBox("Draw with the right mouse button", QStringLiteral("PVLDrawingRightMouse"));
    form.checkBox("Highlight the start point", QStringLiteral("PVLDrawingsHighlightStartPoint"));
    auto* width = new QSpinBox;
    width->setRange(1, 30);
    PVLDefaultsBinding::bindSpinBox(width, QStringLiteral("PVLDrawingStrokeWidth"));
    form.row("Stroke Width", width);
    form.button("Drawing Instructions", [] { PVLSettingsPageParts::openDocumentation("/docs/drawings.html"); });
}

// The update hooks carry no colour, so the new one has to be in the defaults before they are
// called.
void PVLSettingsDrawingsVC::setColor(const PVLSettingsColorWell& well)
{
    const PVLSettingsServices& s = PVLSettingsServices::shared();
    if (well.tag() == 3) {
        PVLSettingsPageParts::storeColor(QStringLiteral("PVLDrawingStrokeColor"), well.color());
        call(s.updateStrokeColor);
    } else if (well.tag() == 4) {
        PVLSettingsPageParts::storeColor(QStringLiteral("PVLDrawingBackgroundColor"), well.color());
        call(s.updateBackgroundColor);
    }
}

// ---- MIDI

namespace {

// Null when no hook is installed or the hook has no input to give; callers have to check.
pvl::MidiInput* midiInput()
{
    const auto& f = PVLSettingsServices::shared().midiInput;
    return f ? f() : nullptr;
}

} // namespace

PVLSettingsMIDIVC::PVLSettingsMIDIVC(QWidget* parent) : QWidget(parent), m_table(new QListWidget)
{
    PVLSettingsForm form(this, "MIDI Settings");
    form.note(tr("Devices switched on are connected now and whenever they appear."));
    m_table->setObjectName(QStringLiteral("PVLMidiDeviceTable"));
    m_table->setMinimumHeight(200);
    form.row("", m_table);
    form.button("Refresh", [this] { reloadData(); });
    reloadData();
}

// The key is built from the display name, not the identifier: a device named "Keys" is stored
// under "PVLAutoConnectMIDI_Keys", and two devices of the same name share one setting.
QString PVLSettingsMIDIVC::autoConnectKey(const QString& displayName)
{
    return QStringLiteral("PVLAutoConnectMIDI_%1").arg(displayName);
}

bool PVLSettingsMIDIVC::autoConnectState(const QString& displayName)
{
    // The value is read as an object because an integer read could not tell an absent key from a
    // stored 0: absent gives true, 0 gives false, 1 gives true.
    const QVariant stored = pvl::UserDefaults::standard().objectForKey(autoConnectKey(displayName));
    return !stored.isValid() || stored.toBool();
}

void PVLSettingsMIDIVC::toggleDeviceConnect(const pvl::MidiSource& device, bool on)
{
    // Stored before the input is looked up, so the choice is kept even when there is no MIDI input
    // now.
    pvl::UserDefaults::standard().setInteger(autoConnectKey(device.displayName), on ? 1 : 0);
    pvl::MidiInput* input = midiInput();
    if (!input)
        return;
    // Only a difference between wanted and actual state leads to a call, so a source already
    // connected is not connected twice.
    const bool connected = input->connectedSources().contains(device.identifier);
    if (on && !connected) {
        // A failed connection is only logged; the stored choice stays on.
        if (!input->connectSource(device.identifier))
            PVLLog("midi", "connect error %1", device.displayName);
    } else if (!on && connected) {
        input->disconnectSource(device.identifier);
    }
}

// Finds the check box that reloadData put into the row; the next reload removes it, so the pointer
// should not be kept.
QCheckBox* PVLSettingsMIDIVC::deviceSwitch(int row) const
{
    return qobject_cast<QCheckBox*>(m_table->itemWidget(m_table->item(row)));
}

void PVLSettingsMIDIVC::reloadData()
{
    // The table is rebuilt from nothing each time, and stays empty without an input or devices.
    m_table->clear();
    pvl::MidiInput* input = midiInput();
    const QList<pvl::MidiSource> devices = input ? input->sources() : QList<pvl::MidiSource>();
    for (const pvl::MidiSource& device : devices) {
        auto* item = new QListWidgetItem(m_table);
        auto* box = new QCheckBox(device.displayName);
        box->setObjectName(QStringLiteral("PVLMidiDeviceCell"));
        // Set before the signal is connected; the other way round, filling the table would already
        // store states and connect devices.
        box->setChecked(autoConnectState(device.displayName));
        // The device is captured by value, since the list it comes from ends with this method. The
        // box as context object ends the connection together with the row.
        connect(box, &QCheckBox::toggled, box, [device](bool on) { toggleDeviceConnect(device, on); });
        // The item has no text of its own, so its row takes its height from the box.
        item->setSizeHint(box->sizeHint());
        m_table->setItemWidget(item, box);
    }
}
