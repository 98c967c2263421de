#pragma once

#include <QString>

namespace pvl {

struct SystemVersion
{
    int major = 0;
    int minor = 0;
    int bugFix = 0;
    bool operator==(const SystemVersion&) const = default;
};

// Facts about the machine and the system the program runs on.
class SystemInformation
{
public:
    virtual ~SystemInformation() = default;
    // The system version the program behaves as on this machine.
    virtual SystemVersion version() const = 0;
    // The machine's model name; empty when unknown.
    virtual QString model() const = 0;
    // The machine's serial number; empty when it cannot be read.
    virtual QString serialNumber() const = 0;
    // The operating system as its maker names it ("Debian GNU/Linux 12 (bookworm)").
    virtual QString distribution() const = 0;
    // The running kernel, its version and the machine type ("Linux 6.1.0-18-amd64 (x86_64)").
    virtual QString kernel() const = 0;
};

// Reads the firmware's (DMI) product name and serial number under <root>/sys/class/dmi/id
// and falls back to <root>/etc/machine-id for the serial; the distribution is the
// PRETTY_NAME of <root>/etc/os-release (else <root>/usr/lib/os-release, else "Linux"), the
// kernel what uname() reports. The version is fixed: the program behaves as on the newest
// system version it knows, 10.15.7.
class LinuxSystemInformation : public SystemInformation
{
public:
    static constexpr SystemVersion kVersion{10, 15, 7};
    explicit LinuxSystemInformation(QString root = QString());
    SystemVersion version() const override { return kVersion; }
    QString model() const override;
    QString serialNumber() const override;
    QString distribution() const override;
    QString kernel() const override;

private:
    QString readTrimmed(const QString& path) const;
    QString m_root;
};

// The source the program uses (never null: the machine's own until another is
// installed); tests install their own.
SystemInformation& systemInformation();
void setSystemInformation(SystemInformation* info);

} // namespace pvl
