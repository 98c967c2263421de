#pragma once

#include <QStringList>
#include <QVariantMap>

#include <mutex>

namespace pvl {

class MultitouchDevice;

// The haptic actuators of force-capable trackpads and the window server's built-in
// haptic patterns. An actuation is described by a dictionary (waveform, multipliers,
// tones); what it feels like is the hardware's business.
class Haptics
{
public:
    virtual ~Haptics() = default;

    // NO where the system has no haptics at all (the caller says so once).
    virtual bool available() const { return true; }

    // Whether the device has an actuator that can be opened.
    virtual bool hasActuator(const MultitouchDevice& device) = 0;
    virtual void openActuator(const MultitouchDevice& device) = 0;
    // Builds an actuation from the dictionary and plays it on the open actuator.
    virtual void actuate(const MultitouchDevice& device, const QVariantMap& actuation) = 0;
    virtual void closeActuator(const MultitouchDevice& device) = 0;
    // One of the window server's built-in patterns.
    virtual void actuateWithPattern(int pattern) = 0;
    // The gap between two actuations of one pattern.
    virtual void pause(int microseconds) = 0;
};

// The program's haptics (never null): the system's unless a test installs another.
Haptics& haptics();
void setHaptics(Haptics* haptics);

// This system's haptics: Linux touchpads have no actuator and no built-in patterns.
// Nothing plays and nothing waits.
class UnavailableHaptics : public Haptics
{
public:
    bool available() const override { return false; }
    bool hasActuator(const MultitouchDevice&) override { return false; }
    void openActuator(const MultitouchDevice&) override { }
    void actuate(const MultitouchDevice&, const QVariantMap&) override { }
    void closeActuator(const MultitouchDevice&) override { }
    void actuateWithPattern(int) override { }
    void pause(int) override { }
};

// Haptics that record what would play, one line per call:
//   "open <device id>", "close <device id>", "play <device id> <actuation>",
//   "gap <microseconds>", "pattern <number>"
// The actuation is named by the dictionary's name in `names` when it equals one of
// them, else written out. Every device has an actuator unless listed in `without`.
class RecordingHaptics : public Haptics
{
public:
    bool hasActuator(const MultitouchDevice& device) override;
    void openActuator(const MultitouchDevice& device) override;
    void actuate(const MultitouchDevice& device, const QVariantMap& actuation) override;
    void closeActuator(const MultitouchDevice& device) override;
    void actuateWithPattern(int pattern) override;
    void pause(int microseconds) override;

    QStringList takeCalls();
    QStringList calls() const;
    // Names for dictionaries in the record.
    void setNames(QList<QPair<QString, QVariantMap>> names);
    void setWithoutActuator(qint64 deviceId);

    // A dictionary written out: keys in order, integers with an "i".
    static QString describe(const QVariant& value);

private:
    void add(const QString& line);
    mutable std::mutex m_mutex;
    QStringList m_calls;
    QList<QPair<QString, QVariantMap>> m_names;
    QList<qint64> m_without;
};

} // namespace pvl
