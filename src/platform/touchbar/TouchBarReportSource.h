#pragma once

#include <QByteArray>
#include <QList>

#include <functional>

namespace pvl {

// The raw touch reports of a Touch Bar device: each report's bytes are handed to the
// handler on the main thread, in the order the device sent them. A report belongs to the
// call: the handler reads it within its length and keeps no pointer into it. No device
// delivers such reports on this system; the replay source serves tests and the real
// source says once that there are none.
class TouchBarReportSource
{
public:
    using ReportHandler = std::function<void(const char* data, qsizetype length)>;

    virtual ~TouchBarReportSource() = default;
    // Starts delivering reports to the handler; false when none will come.
    virtual bool open(ReportHandler handler) = 0;
};

// Delivers the reports a test gives it, as data.
class ReplayTouchBarReportSource : public TouchBarReportSource
{
public:
    // One 4-byte slot of a touch report: a little-endian float whose lowest byte is also
    // read as the slot's state byte.
    struct Slot
    {
        float value = 0;
        quint8 state = 0;
    };
    // A report of 44 bytes from up to 11 cells (missing cells are zero); the state byte
    // replaces the lowest byte of the value's bits.
    static QByteArray report(const QList<Slot>& cells);

    bool open(ReportHandler handler) override;
    bool isOpen() const { return bool(m_handler); }
    void deliver(const QByteArray& bytes);
    void replay(const QList<QByteArray>& reports);

private:
    ReportHandler m_handler;
};

// The device's reports on this system: there is no Touch Bar device to read, so opening
// logs "Touch Bar touch reports are not available on this system" (once per program) and
// nothing is ever delivered.
class UnavailableTouchBarReportSource : public TouchBarReportSource
{
public:
    bool open(ReportHandler handler) override;
};

} // namespace pvl
