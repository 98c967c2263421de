#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace pvl {

// One active display as the display hardware describes it. The numbers come from the
// display's identification data where it has some (vendor, product and serial number of
// its EDID block); a display without any, such as a virtual one, answers 0 for them.
struct DisplayDescription
{
    // The display's number: the same number the desktop's screen list gives the screen
    // the display shows (Screen::displayNumber).
    quint32 displayID = 0;
    qint64 vendorID = 0;
    qint64 modelNumber = 0;
    qint64 serialNumber = 0;
    // The display's position among the outputs of its graphics device, from 0.
    qint64 unitNumber = 0;
    // The physical size in millimetres; empty when the display does not say.
    QSizeF physicalSize{};
    bool isMain = false;
    bool isBuiltIn = false;

    bool operator==(const DisplayDescription&) const = default;
};

// The connected displays and their identification. Display changes (a display added,
// removed, moved or set to another mode) are posted on the in-process notification
// centre under kScreenParametersChanged, on the main thread.
class DisplayService
{
public:
    static constexpr const char* kScreenParametersChanged = "PVLScreenParametersChanged";

    virtual ~DisplayService() = default;
    // The active displays in the system's order; nothing (and the reason in error) when
    // the list cannot be read.
    virtual std::optional<QList<DisplayDescription>> activeDisplays(QString* error = nullptr) const = 0;
};

// A display service that knows only what the desktop's screen list says: numbers,
// built-in flags and physical sizes, no identification data. The default until the
// application installs a real one.
class ScreenListDisplayService : public DisplayService
{
public:
    std::optional<QList<DisplayDescription>> activeDisplays(QString* error = nullptr) const override;
};

// Displays that a test sets; the list can also be made to fail.
class SimDisplayService : public DisplayService
{
public:
    std::optional<QList<DisplayDescription>> activeDisplays(QString* error = nullptr) const override;
    void setDisplays(QList<DisplayDescription> displays) { m_displays = std::move(displays); }
    // A non-empty reason makes every listing fail with it.
    void setFailure(const QString& reason) { m_failure = reason; }
    // Posts the change notification, as a real display change does.
    void postChange() const;

private:
    QList<DisplayDescription> m_displays;
    QString m_failure;
};

// The service the program uses (never null); tests install their own.
DisplayService& displayService();
void setDisplayService(DisplayService* service);

} // namespace pvl
