#pragma once

#include "input/devices/PVLBluetothRSSIEstimator.h"
#include "legacyprefs/PVLSheet.h"
#include "platform/core/Clock.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class Gesture;
class Trait;

// The sheet of the four Bluetooth LE proximity triggers (616 came close, 617 moved away,
// 618 went out of range, 619 came back): the devices the scanner sees, live, and the
// threshold of the row's type. All rows of one device share one Trait, found by the
// device's UUID in its message, which holds the thresholds. While open the sheet is the
// delegate of the scanner's estimator (reports come on the scanner's queue and are moved
// to the main thread) and refreshes its table every second. OK writes the row and its
// Trait, saves the store, asks a running remote server for the phone's beacon and posts
// "PVLChangedBTLE" with the device's UUID, on which the monitored devices re-read their
// thresholds.
class PVLBluetoothLEConfigurator : public PVLSheetModel, public PVLBluetothRSSIEstimatorDelegate
{
public:
    static inline const QString kClassName = QStringLiteral("PVLBluetoothLEConfigurator");
    static inline const QString kChangedNotification = QStringLiteral("PVLChangedBTLE");
    // Fields, named as the window's outlets.
    static inline const QString kTableView = QStringLiteral("tableView");
    static inline const QString kConfigureActionLabel = QStringLiteral("configureActionLabel");
    static inline const QString kDistanceLabel = QStringLiteral("distanceLabel");
    static inline const QString kDistanceSlider = QStringLiteral("distanceSlider");
    static inline const QString kDistanceValueLabel = QStringLiteral("distanceValueLabel");
    static inline const QString kDefaultLabel = QStringLiteral("defaultLabel");
    static constexpr double kRefreshInterval = 1.0;
    static constexpr double kSliderMaximum = 120;

    // How the sheet reaches the scanner's estimator: attach(delegate) while open,
    // attach(nullptr) when done. The default uses the program's scanner (none: nothing).
    using EstimatorAttach = std::function<void(PVLBluetothRSSIEstimatorDelegate*)>;
    explicit PVLBluetoothLEConfigurator(EstimatorAttach attach = {});
    ~PVLBluetoothLEConfigurator() override;

    // ---- PVLSheetModel
    QString className() const override { return kClassName; }
    PVLSheetDescription description() const override;
    // initWithGesture: and windowDidLoad.
    void loadFromRow(Gesture* row) override;
    QVariant fieldValue(const QString& id) const override;
    void setFieldValue(const QString& id, const QVariant& value) override;
    int tableRowCount(const QString& id) const override;
    QVariant tableValue(const QString& id, int row, const QString& column) const override;
    bool isSaveEnabled() const override { return m_saveEnabled; }
    // OK: the row, the store and the notification, then the end with 1.
    void confirm() override;

    // ---- PVLBluetothRSSIEstimatorDelegate (any thread)
    void bluetoothEstimatorDidUpdateDevices(PVLBluetothRSSIEstimator* estimator,
                                            const QList<PVLBluetoothDeviceSnapshot>& devices) override;

    // ---- operations
    void windowDidLoad();
    // The timer's tick: the table again, the stored device selected once.
    void reloadOnMainThread();
    void sliderSlided(double value);

    // ---- state
    const QList<PVLBluetoothDeviceSnapshot>& currentBLEDevices() const { return m_devices; }
    QString selectedUUID() const { return m_selectedUUID; }
    bool didSelectUUID() const { return m_didSelectUUID; }
    int selectedRow() const { return m_selectedRow; }
    void setSelectedRow(int row) { m_selectedRow = row; }
    double sliderValue() const { return m_sliderValue; }
    QString configureActionText() const { return m_configureActionText; }
    QString distanceText() const { return m_distanceText; }
    QString distanceValueText() const { return m_distanceValueText; }
    QString defaultText() const { return m_defaultText; }
    int reloads() const { return m_reloads; }

protected:
    void sheetDidEnd(int code) override;

private:
    void leaveEstimator();
    // The Trait the row's device values go into: its own unless other rows share it for
    // another device; then (and for a row without one) the device's Trait, found or made.
    Trait* traitForDevice(const QString& uuid) const;

    EstimatorAttach m_attach;
    Gesture* m_gesture = nullptr;
    Trait* m_trait = nullptr;
    qint64 m_type = 0;
    QList<PVLBluetoothDeviceSnapshot> m_devices;
    QString m_selectedUUID;
    bool m_didSelectUUID = false;
    int m_selectedRow = -1;
    double m_sliderValue = 0;
    double m_prepopulatedSliderValue = 0;
    double m_defaultValue = 0;
    QString m_prepopulatedTitleText;
    QString m_prepopulatedLabelText;
    QString m_configureActionText;
    QString m_distanceText;
    QString m_distanceValueText;
    QString m_defaultText;
    bool m_saveEnabled = false;
    bool m_attached = false;
    int m_reloads = 0;
    // The timer's weak target: it goes with the sheet, and the timer with it.
    std::unique_ptr<QObject> m_timerTarget = std::make_unique<QObject>();
    pvl::Timer m_timer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
