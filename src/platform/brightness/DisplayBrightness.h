#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace pvl {

// One display whose brightness the brightness controls see: a number, and whether it
// is the computer's own panel (built in). Displays that are not built in may have no
// brightness to read or set.
struct BrightnessDisplay
{
    quint32 id = 0;
    bool builtIn = false;
    bool operator==(const BrightnessDisplay&) const = default;
};

// The displays of the system and their brightness, from 0 to 1. Changes of a
// brightness made outside the program are posted on the in-process notification centre
// under kBrightnessChanged, changes of the display arrangement under the display
// service's kScreenParametersChanged, both on the main thread. Main thread.
class DisplayBrightness
{
public:
    static constexpr const char* kBrightnessChanged = "PVLDisplayBrightnessChanged";

    // How a display list failed: its size could not be found out, or the list itself
    // could not be read (with an error code).
    struct ListFailure
    {
        bool countFailed = false;
        int error = 0;
    };

    virtual ~DisplayBrightness() = default;
    // The displays in use, in the system's order; nothing when the list cannot be read.
    virtual std::optional<QList<BrightnessDisplay>> activeDisplays(ListFailure* failure = nullptr) const = 0;
    // The displays connected (also those not in use), at most max of them.
    virtual std::optional<QList<BrightnessDisplay>> onlineDisplays(int max, ListFailure* failure = nullptr) const = 0;
    // False (and an error code) when the display has no brightness or it cannot be read.
    virtual bool readBrightness(quint32 display, float* value, int* error = nullptr) const = 0;
    // Sets the brightness at once; false (and an error code) when it cannot be set.
    virtual bool writeBrightness(quint32 display, float value, int* error = nullptr) = 0;
};

// The brightness the program uses (never null: a simulated system without displays
// until the application installs another); tests install their own.
DisplayBrightness& displayBrightness();
void setDisplayBrightness(DisplayBrightness* brightness);

// Displays a test configures: built in or not, with a brightness or none, online only,
// failing reads, writes or lists. Writes are recorded.
class SimDisplayBrightness : public DisplayBrightness
{
public:
    struct Display
    {
        quint32 id = 0;
        bool builtIn = false;
        bool active = true;
        bool hasBrightness = true;
        bool readFails = false;
        bool writeFails = false;
        float brightness = 0.5f;
    };

    void setDisplays(QList<Display> displays) { m_displays = std::move(displays); }
    QList<Display> displays() const { return m_displays; }
    // Makes the lists fail (nothing restores them).
    void setListFailure(std::optional<ListFailure> failure) { m_failure = failure; }
    // Another program changes a brightness: the value changes and kBrightnessChanged is
    // posted.
    void changeBrightness(quint32 display, float value);
    // Writes so far, e.g. "0x1 0.3".
    QStringList takeWrites();
    float brightness(quint32 display) const;

    std::optional<QList<BrightnessDisplay>> activeDisplays(ListFailure* failure = nullptr) const override;
    std::optional<QList<BrightnessDisplay>> onlineDisplays(int max, ListFailure* failure = nullptr) const override;
    bool readBrightness(quint32 display, float* value, int* error = nullptr) const override;
    bool writeBrightness(quint32 display, float value, int* error = nullptr) override;

private:
    std::optional<QList<BrightnessDisplay>> list(bool activeOnly, int max, ListFailure* failure) const;

    QList<Display> m_displays;
    std::optional<ListFailure> m_failure;
    QStringList m_writes;
};

} // namespace pvl
