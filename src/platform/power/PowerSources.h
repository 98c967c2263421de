#pragma once

#include <QString>

#include <atomic>
#include <optional>

namespace pvl {

// The machine's power hardware as the program reads it: for now the lid of a laptop.
// The application installs the system reading at start; until then (and in tests) a
// simulated one stands in.
class PowerSources
{
public:
    virtual ~PowerSources() = default;

    // Whether the lid is closed; nothing when the machine has no lid or its state cannot
    // be read. May be called on any thread.
    virtual std::optional<bool> lidClosed() const = 0;
};

// The readings the program uses (never null); tests install their own.
PowerSources& powerSources();
void setPowerSources(PowerSources* sources);

// Reads the lid from the ACPI button interface ("/proc/acpi/button/lid/*/state", a line
// "state:      open" or "state:      closed").
class SystemPowerSources : public PowerSources
{
public:
    explicit SystemPowerSources(QString lidFolder = QStringLiteral("/proc/acpi/button/lid"));
    std::optional<bool> lidClosed() const override;

private:
    QString m_lidFolder;
};

// Holds the lid state in memory; tests set it.
class SimPowerSources : public PowerSources
{
public:
    std::optional<bool> lidClosed() const override;
    void setLidClosed(std::optional<bool> closed);

private:
    std::atomic<int> m_lid{-1}; // -1 no lid, 0 open, 1 closed
};

} // namespace pvl
