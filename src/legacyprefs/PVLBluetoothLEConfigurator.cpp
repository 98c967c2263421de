/*
 * Runs the proximity trigger sheet from a gesture row to the stored Trait. loadFromRow picks the
 * start value, label and title by gesture type, and windowDidLoad then attaches to the estimator
 * and starts the refresh timer. Device reports arrive on the scanner's queue and are posted to the
 * main thread, where they replace the list that the table, the selection and confirm read. confirm
 * detaches before it writes the Trait and the row, then saves the store and posts the
 * notification. The OK button, the sheet's end and the destructor all detach through
 * leaveEstimator.
 */
#include "legacyprefs/PVLBluetoothLEConfigurator.h"

#include "app/PVLLog.h"
#include "app/PVLWeakTimer.h"
#include "app/PivolanAppDelegate.h"
#include "input/devices/PVLBluetoothScanner.h"
#include "input/devices/PVLRemoteServer.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/Trait.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/DistributedNotificationCenter.h"
#include "platform/core/MainThread.h"
#include "platform/store/ObjectContext.h"

#include <cmath>

namespace {

using pvl::localizedString;

// The program's scanner: reports come while attached (set on its queue).
void attachToSharedEstimator(PVLBluetothRSSIEstimatorDelegate* delegate)
{
    PVLBluetoothScanner* scanner = PVLBluetoothScanner::sharedBluetoothScanner();
    if (!scanner)
        return;
    // Both changes of delegate run on the scanner's queue. Attaching is only queued, while
    // detaching waits until its block has run, so the caller may destroy the delegate as soon as
    // the call returns.
    if (delegate)
        scanner->managerQueue().async([scanner, delegate] { scanner->rssi().setDelegate(delegate); });
    else // no report may reach a sheet that is going
        scanner->managerQueue().sync([scanner] { scanner->rssi().setDelegate(nullptr); });
}

QString twoDecimals(double value)
{
    return QString::asprintf("%.2f", value);
}

} // namespace

PVLBluetoothLEConfigurator::PVLBluetoothLEConfigurator(EstimatorAttach attach)
    : m_attach(attach ? std::move(attach) : EstimatorAttach(&attachToSharedEstimator))
{ }

PVLBluetoothLEConfigurator::~PVLBluetoothLEConfigurator()
{
    // Covers a sheet destroyed without having ended. After an earlier detach m_attached is false,
    // so the estimator is not told twice.
    leaveEstimator();
}

PVLSheetDescription PVLBluetoothLEConfigurator::description() const
{
    using K = PVLSheetField::Kind;
    PVLSheetDescription d;
    d.title = localizedString("Bluetooth LE Trigger");
    // The second string of each choice is the column key that tableValue compares with, so the two
    // lists must change together.
    PVLSheetField table{K::SelectionTable, kTableView, {}, {}};
    table.choices = {{localizedString("Name"), QStringLiteral("name")},
                     {localizedString("UUID"), QStringLiteral("uuid")},
                     {localizedString("Distance Value"), QStringLiteral("rssi")},
                     {localizedString("Last Seen"), QStringLiteral("lastseen")}};
    PVLSheetField slider{K::Slider, kDistanceSlider, {}, {}};
    slider.maximum = kSliderMaximum;
    d.fields = {
        {K::Title, kConfigureActionLabel, {}, {}},
        {K::Title, {}, localizedString("Select the device:"), {}},
        table,
        {K::Title, kDistanceLabel, localizedString("Trigger at distance value:"), {}},
        slider,
        {K::Text, kDistanceValueLabel, {}, {}},
        {K::Text, kDefaultLabel, {}, {}},
    };
    d.saveTitle = localizedString("OK");
    return d;
}

void PVLBluetoothLEConfigurator::loadFromRow(Gesture* row)
{
    // The row and its Trait are kept as plain pointers until confirm, so both must outlive the
    // open sheet.
    m_gesture = row;
    m_trait = row ? row->trait() : nullptr;
    m_type = row ? row->gestureType() : 0;
    // The start value from the device's Trait (the default without one).
    const auto startFrom = [this](double fallback, const QString& stored) {
        // A stored threshold wins over the default, which is still kept for the "(Default: ...)"
        // text. For a came-close row whose Trait holds "42.000000" the slider starts at 42 and the
        // default reads 35; without a Trait both are 35.
        m_defaultValue = fallback;
        m_prepopulatedSliderValue = m_trait ? stored.toDouble() : fallback;
    };
    switch (m_type) {
    case PVLBluetoothDevice::kCameClose:
        startFrom(35, m_trait ? m_trait->comeRSSI() : QString());
        break;
    case PVLBluetoothDevice::kMovedAway:
        startFrom(70, m_trait ? m_trait->leaveRSSI() : QString());
        break;
    case PVLBluetoothDevice::kWentOutOfRange:
        // This type measures seconds since the device was last seen, not a distance, so it
        // replaces the label text from description().
        m_prepopulatedLabelText = localizedString("Trigger after device was not seen for x seconds:");
        startFrom(15, m_trait ? m_trait->trait() : QString());
        break;
    default:
        break;
    }
    // The range test relies on the four trigger types being consecutive numbers. For another type
    // the title stays empty, and windowDidLoad then sets neither the title nor the default text.
    if (m_type >= PVLBluetoothDevice::kCameClose && m_type <= PVLBluetoothDevice::kCameBackIntoRange)
        m_prepopulatedTitleText = pvl::PVLData::getGestureNameForID(m_type);
    // The UUID is only remembered here. The device list is filled by later reports, so
    // reloadOnMainThread looks for the matching row on its ticks.
    m_selectedUUID = m_trait ? m_trait->message() : QString();
    windowDidLoad();
}

void PVLBluetoothLEConfigurator::windowDidLoad()
{
    m_attach(this);
    // Records that a detach is owed; leaveEstimator clears it, so that each attach is matched by
    // one detach.
    m_attached = true;
    if (!m_prepopulatedLabelText.isEmpty())
        m_distanceText = m_prepopulatedLabelText;
    // Zero means that no start value was set, as for the came-back type, and leaves the slider and
    // its text as they are.
    if (m_prepopulatedSliderValue > 0) {
        m_sliderValue = m_prepopulatedSliderValue;
        m_distanceValueText = twoDecimals(m_sliderValue);
    }
    if (!m_prepopulatedTitleText.isEmpty()) {
        m_configureActionText =
            localizedString("Configure Action: %@").replace(QLatin1String("%@"), m_prepopulatedTitleText);
        // The translated text is itself the format string, so each translation must keep exactly
        // one floating-point conversion. A default of 35 gives "(Default: 35)".
        m_defaultText = QString::asprintf(qPrintable(localizedString("(Default: %.0f)")), m_defaultValue);
    }
    // The callback holds a raw this, so it first checks a weak reference to m_alive, which expires
    // with the sheet.
    std::weak_ptr<bool> alive = m_alive;
    m_timer = PVLWeakTimer::scheduledTimerWithTimeInterval(
        kRefreshInterval, m_timerTarget.get(),
        [this, alive](QObject*) {
            if (alive.lock())
                reloadOnMainThread();
        },
        true);
    // OK stays disabled until a report brings at least one device.
    m_saveEnabled = false;
}

void PVLBluetoothLEConfigurator::bluetoothEstimatorDidUpdateDevices(PVLBluetothRSSIEstimator*,
                                                                    const QList<PVLBluetoothDeviceSnapshot>& devices)
{
    // Called on the scanner's queue: the list is captured by value and handed over to the main
    // thread. The sheet may be gone by the time the block runs, hence the check of m_alive before
    // any member is used.
    pvl::MainThread::post([this, alive = std::weak_ptr<bool>(m_alive), devices] {
        if (!alive.lock())
            return;
        m_devices = devices;
        m_saveEnabled = !m_devices.isEmpty();
        changed();
    });
}

void PVLBluetoothLEConfigurator::reloadOnMainThread()
{
    ++m_reloads;
    // Selects the stored device the first time it shows up in the list. The flag then stops
    // further searches, so a row the user picks afterwards is not pulled back on the next tick.
    if (!m_didSelectUUID && !m_selectedUUID.isEmpty()) {
        for (int i = 0; i < m_devices.size(); ++i) {
            if (m_devices.at(i).uuid == m_selectedUUID) {
                m_selectedRow = i;
                m_didSelectUUID = true;
                break;
            }
        }
    }
    changed();
}

void PVLBluetoothLEConfigurator::sliderSlided(double value)
{
    m_sliderValue = value;
    m_distanceValueText = twoDecimals(value);
}

QVariant PVLBluetoothLEConfigurator::fieldValue(const QString& id) const
{
    if (id == kTableView)
        return m_selectedRow;
    if (id == kDistanceSlider)
        return m_sliderValue;
    if (id == kConfigureActionLabel)
        return m_configureActionText;
    if (id == kDistanceLabel)
        return m_distanceText.isEmpty() ? QVariant() : QVariant(m_distanceText);
    if (id == kDistanceValueLabel)
        return m_distanceValueText;
    if (id == kDefaultLabel)
        return m_defaultText;
    return {};
}

void PVLBluetoothLEConfigurator::setFieldValue(const QString& id, const QVariant& value)
{
    if (id == kTableView)
        m_selectedRow = value.toInt();
    else if (id == kDistanceSlider)
        sliderSlided(value.toDouble());
}

int PVLBluetoothLEConfigurator::tableRowCount(const QString& id) const
{
    return id == kTableView ? int(m_devices.size()) : 0;
}

QVariant PVLBluetoothLEConfigurator::tableValue(const QString& id, int row, const QString& column) const
{
    // The list can shrink between two reports, so a row beyond its end gives an empty value
    // instead of reading outside it.
    if (id != kTableView || row < 0 || row >= m_devices.size())
        return {};
    const PVLBluetoothDeviceSnapshot& device = m_devices.at(row);
    if (column == QLatin1String("name"))
        return device.name;
    if (column == QLatin1String("uuid"))
        return device.uuid;
    if (column == QLatin1String("rssi"))
        return QString::number(device.currentDistanceValue);
    // The age is rounded to whole seconds: 12.6 reads "13 seconds ago".
    if (column == QLatin1String("lastseen"))
        return QString::asprintf("%.0f seconds ago", std::round(device.lastSeenSecondsAgo));
    return {};
}

Trait* PVLBluetoothLEConfigurator::traitForDevice(const QString& uuid) const
{
    // Needs a row: confirm checks m_gesture before calling. Suppose rows A and B share the Trait
    // of device X and A is switched to Y: the Trait found for Y is used, or a new one is inserted,
    // and B keeps X with its thresholds. If A alone had X's Trait, that same Trait would be reused
    // for Y.
    Trait* own = m_gesture->trait();
    // A Trait of this row alone follows the device chosen; one that other rows share
    // for another device stays theirs.
    if (own && (own->message() == uuid || own->assignedTo().size() <= 1))
        return own;
    pvl::ObjectContext* context = m_gesture->managedObjectContext();
    if (!context)
        return own;
    // The UUID comes from the air: bound as a value, never part of the format.
    const QList<Trait*> found = context->fetch<Trait>(
        pvl::FetchRequest(Trait::entityName(), pvl::Predicate::fromFormat(QStringLiteral("message == %@"), {uuid})));
    if (found.size() > 1)
        PVLLog("BTLE", "more than one trait with uuid?!");
    if (!found.isEmpty())
        return found.first();
    // The new Trait has no UUID yet; confirm writes it into the message, by which later fetches
    // find it.
    return context->insert<Trait>();
}

void PVLBluetoothLEConfigurator::confirm()
{
    // The selection starts at -1 and may point past a list that has become shorter, so it counts
    // only while it lies inside the list.
    const bool chosen = m_selectedRow >= 0 && m_selectedRow < m_devices.size();
    const PVLBluetoothDeviceSnapshot device = chosen ? m_devices.at(m_selectedRow) : PVLBluetoothDeviceSnapshot{};
    const double selectedTriggerRSSI = m_sliderValue;
    // Detaching comes after the device and slider value are copied and before anything is written,
    // so no report or tick is started by this sheet while the row changes.
    leaveEstimator();
    if (chosen && m_gesture) {
        Trait* trait = traitForDevice(device.uuid);
        m_gesture->setTrait(trait);
        const QString threshold = QString::asprintf("%f", selectedTriggerRSSI);
        if (m_type == PVLBluetoothDevice::kCameClose)
            trait->setComeRSSI(threshold);
        else if (m_type == PVLBluetoothDevice::kMovedAway)
            trait->setLeaveRSSI(threshold);
        else if (m_type == PVLBluetoothDevice::kWentOutOfRange)
            trait->setTrait(threshold);
        trait->setMessage(device.uuid);
        m_gesture->setGestureConfig(device.uuid);
    }
    // From here on the steps run even when no device was chosen. The store is saved before the
    // notification goes out, so that listeners find the new thresholds, and save() ends the sheet
    // last.
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        delegate->saveAction();
    if (PVLRemoteServer* server = PVLRemoteServer::current())
        server->enableBtle();
    const Trait* trait = m_gesture ? m_gesture->trait() : nullptr;
    pvl::DistributedNotificationCenter::shared().post(kChangedNotification, trait ? trait->message() : QString());
    save();
}

void PVLBluetoothLEConfigurator::sheetDidEnd(int)
{
    leaveEstimator();
}

void PVLBluetoothLEConfigurator::leaveEstimator()
{
    // May be called repeatedly: confirm calls it, and the sheet's end and the destructor do so
    // again. The flag is cleared before the call, so the estimator is released once.
    m_timer.cancel();
    if (m_attached) {
        m_attached = false;
        m_attach(nullptr);
    }
}
