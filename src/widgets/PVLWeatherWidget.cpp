#include "widgets/PVLWeatherWidget.h"

#include "app/PVLWeakTimer.h"
#include "app/ui/PVLImageHelpers.h"
#include "model/Gesture.h"
#include "model/PVLFile.h"
#include "model/Trait.h"
#include "platform/archive/Archive.h"
#include "platform/core/UserDefaults.h"
#include "touchbar/PVLTouchBarContainerView.h"
#include "touchbar/PVLTouchBarItemSettings.h"
#include "widgets/PVLDateFormatter.h"
#include "widgets/PVLLocationManager.h"
#include "widgets/PVLWeatherService.h"
#include "widgets/PVLWidgetEnvironment.h"

#include <QNetworkInformation>
#include <QPointer>

#include <cmath>
#include <cstdio>

namespace {

const QString kLastLocation = QStringLiteral("PVLLastLoc");
const QString kFormatKey = QStringLiteral("PVLTouchBarWeatherFormat");
const QString kDayKey = QStringLiteral("PVLTouchBarWeatherDay");

// A forecast's number in single precision: wrong kinds read as missing, numbers that are
// not finite as 0.
std::optional<float> field(const QVariantMap& map, const char* key)
{
    const QVariant v = map.value(QLatin1String(key));
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        const float f = float(v.toDouble());
        return std::isfinite(f) ? f : 0.0f;
    }
    default:
        return std::nullopt;
    }
}

double number(const QVariantMap& map, const char* key)
{
    return double(field(map, key).value_or(0));
}

QVariantMap object(const QVariantMap& map, const char* key)
{
    const QVariant v = map.value(QLatin1String(key));
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

QString text(const QVariantMap& map, const char* key)
{
    const QVariant v = map.value(QLatin1String(key));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// As C's printf writes it (ties to even on the exact binary value: 70.25 is "70.2").
QString printed(const char* format, double v)
{
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return QString::fromLatin1(text);
}

QString oneDecimal(double v)
{
    return printed("%.1f", v);
}

// Halves away from zero.
QString rounded(double v)
{
    return QString::number(std::lround(v));
}

// A typed position: two finite numbers, a latitude and a longitude, joined by a comma.
bool isPosition(const QString& position)
{
    const QStringList parts = position.split(QLatin1Char(','));
    if (parts.size() != 2)
        return false;
    bool latOk = false, lonOk = false;
    const double lat = parts.at(0).toDouble(&latOk);
    const double lon = parts.at(1).toDouble(&lonOk);
    return latOk && lonOk && std::isfinite(lat) && std::isfinite(lon) && std::abs(lat) <= 90 && std::abs(lon) <= 180;
}

} // namespace

PVLWeatherWidget::PVLWeatherWidget(Gesture* row)
{
    setTitle(QString());
    setGesture(row);
    const Trait* trait = row ? row->trait() : nullptr;
    if (!trait || trait->bezierPath().isEmpty()) {
        qInfo("for some reason no data available");
        return;
    }
    setJson(PVLTouchBarItemSettings::parse(trait->bezierPath()));
    readSettings();
    loadWeatherData();
    m_updateTimer = PVLWeakTimer::scheduledTimerWithTimeInterval(
        kUpdateInterval, this, [](QObject* target) { static_cast<PVLWeatherWidget*>(target)->loadWeatherData(); },
        true);
    auto& center = pvl::NotificationCenter::defaultCenter();
    m_reachabilityObserver =
        pvl::ScopedObserver(center,
                            center.addObserver(QLatin1String(kReachabilityChanged), nullptr,
                                               [this](const pvl::Notification& n) { reachabilityChanged(n); }));
}

PVLWeatherWidget::~PVLWeatherWidget()
{
    m_reachabilityObserver.reset();
    m_updateTimer.cancel();
    m_updateErrorTimer.cancel();
}

void PVLWeatherWidget::readSettings()
{
    const PVLTouchBarItemSettings s(json());
    m_locationCoordinates = s.string(QStringLiteral("PVLTouchBarWeatherLatLon")).value_or(QString());
    m_locationCoordinates.remove(QLatin1Char(' '));
    m_useFahrenheit = qint64(s.number(QStringLiteral("PVLTouchBarWeatherUnit")).value_or(0));
    m_autoLocation = s.truth(QStringLiteral("PVLTouchBarWeatherAutoLocation"));
}

bool PVLWeatherWidget::updateJSON(const QString& uniqueIdentifier)
{
    if (!PVLTouchBarButton::updateJSON(uniqueIdentifier))
        return false;
    readSettings();
    loadWeatherData();
    return true;
}

void PVLWeatherWidget::reachabilityChanged(const pvl::Notification& notification)
{
    if (notification.userInfo.value(QStringLiteral("status")).toInt() != 0)
        loadWeatherData();
}

void PVLWeatherWidget::showMessage(const QString& message)
{
    setImage(QImage());
    setTitle(message, QImage());
    adjustFrameForAttributedTitle();
}

void PVLWeatherWidget::requestWeather(const QString& position, bool onlyDictionaries)
{
    QPointer<PVLWeatherWidget> self(this);
    PVLWeatherService::sharedInstance()->currentWeatherForLocation(
        position, m_useFahrenheit,
        [self, onlyDictionaries](const std::optional<QVariantMap>& forecast) {
            if (onlyDictionaries && !forecast)
                return;
            // Answers from the cache come inside the request: shown on the next turn.
            pvl::clock().callAfter(0, [self, forecast] {
                if (!self)
                    return;
                self->m_weatherLoaded = true;
                self->updateWeatherDisplay(forecast);
            });
        },
        0);
}

void PVLWeatherWidget::loadWeatherData()
{
    if (PVLWidgetEnvironment::shared().sleeping())
        return;
    // No forecast service is set by default: the widget says what to set instead of
    // staying empty.
    if (!PVLWeatherService::hasForecastService()) {
        showMessage(QStringLiteral("No forecast service\nSet %1 to its https address")
                        .arg(QLatin1String(PVLWeatherService::kServiceURLKey)));
        return;
    }
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    if (m_autoLocation) {
        if (!m_weatherLoaded) {
            const QString last = defaults.stringForKey(kLastLocation);
            if (isPosition(last))
                requestWeather(last, true);
        }
        QPointer<PVLWeatherWidget> self(this);
        PVLLocationManager::sharedInstance()->currentLocationWithFormat(
            QStringLiteral("{LAT},{LON}"),
            [self](const QString& answer) {
                if (!self)
                    return;
                if (self->title().size() <= 1 && answer == QLatin1String("n/a")) {
                    self->showMessage(
                        QStringLiteral("No weather location available\nProvide latitude & longitude manually."));
                    return;
                }
                if (answer == QLatin1String("perm")) {
                    self->showMessage(
                        QStringLiteral("No Permission to access location\nAllow it in the desktop's privacy settings"));
                    return;
                }
                pvl::UserDefaults& d = pvl::UserDefaults::standard();
                QString position;
                if (answer.isEmpty() || answer == QLatin1String("n/a")) {
                    position = d.stringForKey(kLastLocation);
                    if (!isPosition(position))
                        position.clear();
                } else {
                    position = answer;
                    d.setString(kLastLocation, position);
                }
                self->requestWeather(position, false);
            },
            0);
        return;
    }
    m_weatherLoaded = true;
    if (isPosition(m_locationCoordinates))
        requestWeather(m_locationCoordinates, true);
    else
        showMessage(QStringLiteral("No valid latitude / longitude provided"));
}

QString PVLWeatherWidget::conditionEmoji(const QString& condition)
{
    static const QHash<QString, QString> emoji = {
        {QStringLiteral("clear-day"), QStringLiteral("\u2600\uFE0F")},
        {QStringLiteral("clear-night"), QStringLiteral("🌙")},
        {QStringLiteral("partly-cloudy-day"), QStringLiteral("\u26C5\uFE0F")},
        {QStringLiteral("partly-cloudy-night"), QStringLiteral("\u26C5\uFE0F")},
        {QStringLiteral("cloudy"), QStringLiteral("\u2601\uFE0F")},
        {QStringLiteral("rain"), QStringLiteral("🌧")},
        {QStringLiteral("sleet"), QStringLiteral("🌨\uFE0F")},
        {QStringLiteral("fog"), QStringLiteral("\u2601\uFE0F")},
        {QStringLiteral("wind"), QStringLiteral("🌀")},
        {QStringLiteral("snow"), QStringLiteral("\u2744\uFE0F")},
    };
    return emoji.value(condition, QStringLiteral("🌑"));
}

QString PVLWeatherWidget::moonEmoji(float moonPhase)
{
    // The phase in single precision widened, against double bounds: 0.45 lies just below
    // its bound, 0.55 just above.
    const double p = double(moonPhase);
    if (p <= 0.05 || p > 0.95)
        return QStringLiteral("🌑");
    if (p < 0.2)
        return QStringLiteral("🌒");
    if (p < 0.3)
        return QStringLiteral("🌓");
    if (p < 0.45)
        return QStringLiteral("🌔");
    if (p < 0.55)
        return QStringLiteral("🌕");
    if (p < 0.7)
        return QStringLiteral("🌖");
    if (p < 0.8)
        return QStringLiteral("🌗");
    return QStringLiteral("🌘");
}

QImage PVLWeatherWidget::conditionImage(const Gesture* row, const QString& condition)
{
    const QList<PVLFile*> files = row ? row->files() : QList<PVLFile*>();
    if (files.isEmpty() || !files.constFirst())
        return {};
    // Empty for a file that is not the form's or whose name could leave the folder.
    const QByteArray archive = files.constFirst()->persistentFileContents();
    if (archive.isEmpty())
        return {};
    bool ok = false;
    const QVariant images = pvl::Archive::unarchiveObjectWithData(archive, &ok);
    if (!ok || images.typeId() != QMetaType::QVariantMap)
        return {};
    const QVariant data = images.toMap().value(condition);
    if (data.typeId() != QMetaType::QByteArray)
        return {};
    const QImage image = QImage::fromData(data.toByteArray());
    if (image.isNull())
        return {};
    const bool keepRatio = pvl::UserDefaults::standard().boolForKey(QStringLiteral("PVLTouchBarKeepIconRatio"));
    return PVLImageHelpers::resizedImage(image, QSizeF(22, 22), keepRatio);
}

void PVLWeatherWidget::updateWeatherDisplay(const std::optional<QVariantMap>& forecast)
{
    const QVariantMap document = forecast.value_or(QVariantMap());
    if (document.size() < 2) {
        m_updateErrorTimer.cancel();
        m_updateErrorTimer = PVLWeakTimer::scheduledTimerWithTimeInterval(
            kRetryInterval, this, [](QObject* target) { static_cast<PVLWeatherWidget*>(target)->loadWeatherData(); },
            false);
    }

    const PVLTouchBarItemSettings s(json());
    const qint64 day = qint64(s.number(kDayKey).value_or(0));
    const QVariant daysValue = object(document, "daily").value(QStringLiteral("data"));
    const QVariantList days = daysValue.typeId() == QMetaType::QVariantList ? daysValue.toList() : QVariantList();
    // Without the day asked for (also today's, in current-conditions mode) the widget
    // takes no space until a later load brings it.
    const qint64 index = day < 0 ? 0 : day;
    if (index >= days.size()) {
        const double before = frame().width();
        setFrame(QRectF());
        if (before != 0)
            pvl::NotificationCenter::defaultCenter().post(
                QLatin1String(PVLTouchBarContainerView::kForceUpdateTouchBarFrames));
        return;
    }
    const QVariant entryValue = days.at(index);
    const QVariantMap entry = entryValue.typeId() == QMetaType::QVariantMap ? entryValue.toMap() : QVariantMap();
    QString condition;
    double temperature = 0;
    if (day < 0) {
        const QVariantMap currently = object(document, "currently");
        condition = text(currently, "icon");
        temperature = number(currently, "temperature");
    } else {
        condition = text(entry, "icon");
        temperature = number(entry, "temperatureHigh");
    }

    const QString locale = PVLDateFormatter::preferredLocale();
    const QString zone = text(document, "timezone");
    PVLDateFormatter dayFormatter(QStringLiteral("E"), locale);
    PVLDateFormatter timeFormatter(PVLDateFormatter::shortTimePattern(locale), locale);
    dayFormatter.setTimeZoneName(zone);
    timeFormatter.setTimeZoneName(zone);
    const QString dayName = dayFormatter.format(number(entry, "time"));
    const QString unit =
        text(object(document, "flags"), "units") == QLatin1String("si") ? QStringLiteral("°C") : QStringLiteral("°F");
    const QImage image = conditionImage(gesture(), condition);

    QString title;
    const QString format = s.string(kFormatKey).value_or(QString());
    if (!format.isEmpty()) {
        title = format;
        title.replace(QLatin1String("\\n"), QLatin1String("\n"));
        title.replace(QLatin1String("{lineBreak}"), QLatin1String("\n"));
        title.replace(QLatin1String("{day}"), dayName);
        title.replace(QLatin1String("{unit}"), unit);
        title.replace(QLatin1String("{moonphase}"), moonEmoji(float(number(entry, "moonPhase"))));
        title.replace(QLatin1String("{temperatureLow}"), oneDecimal(number(entry, "temperatureLow")));
        title.replace(QLatin1String("{sunriseTime}"), timeFormatter.format(number(entry, "sunriseTime")));
        title.replace(QLatin1String("{sunsetTime}"), timeFormatter.format(number(entry, "sunsetTime")));
        for (const char* optional : {"windSpeed", "apparentTemperatureHigh", "apparentTemperatureLow"})
            if (const auto v = field(entry, optional))
                title.replace(QStringLiteral("{%1}").arg(QLatin1String(optional)), oneDecimal(double(*v)));
        title.replace(QLatin1String("{humidity}"), printed("%.0f%%", number(entry, "humidity") * 100));
        title.replace(QLatin1String("{temperatureLow_rounded}"), rounded(number(entry, "temperatureLow")));
        title.replace(QLatin1String("{temperatureHigh_rounded}"), rounded(number(entry, "temperatureHigh")));
        title.replace(QLatin1String("{temperatureHigh}"), oneDecimal(temperature));
        title.replace(QLatin1String("{temp}"), oneDecimal(temperature));
        title.replace(QLatin1String("{temperature}"), oneDecimal(temperature));
        if (image.isNull())
            title.replace(QLatin1String("{icon}"), conditionEmoji(condition));
        title.replace(QLatin1String("{temp_rounded}"), rounded(temperature));
        title.replace(QLatin1String("{temperatureRounded}"), rounded(temperature));
    } else {
        title = QStringLiteral("%1 %2 %3 %4").arg(dayName, conditionEmoji(condition), oneDecimal(temperature), unit);
    }
    // The button keeps an image beside the title until it is replaced; an image that the
    // title places inline ("{icon}") stands only there.
    const bool inlineImage = !image.isNull() && title.contains(QLatin1String("{icon}"));
    setImage(inlineImage ? QImage() : image);
    setTitle(title, image);
    adjustFrameForAttributedTitle();
}

// ---- the reachability monitor -------------------------------------------------------------

void PVLStartReachabilityMonitor()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        qInfo("network reachability is not available on this system");
        return;
    }
    QNetworkInformation* info = QNetworkInformation::instance();
    QObject::connect(
        info, &QNetworkInformation::reachabilityChanged, info, [info](QNetworkInformation::Reachability reachability) {
            int status = 0;
            if (reachability == QNetworkInformation::Reachability::Online ||
                reachability == QNetworkInformation::Reachability::Site) {
                status = info->transportMedium() == QNetworkInformation::TransportMedium::Cellular ? 2 : 1;
            }
            pvl::NotificationCenter::defaultCenter().post(QLatin1String(PVLWeatherWidget::kReachabilityChanged),
                                                          nullptr, {{QStringLiteral("status"), status}});
        });
}
