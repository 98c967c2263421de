/*
 * Builds touch reports as raw bytes and passes them to the handler that open() stored, while the
 * source for systems without a device logs once and refuses to open.
 */
#include "platform/touchbar/TouchBarReportSource.h"

#include <QtEndian>
#include <QtGlobal>

#include <atomic>
#include <cstring>

namespace pvl {

QByteArray ReplayTouchBarReportSource::report(const QList<Slot>& cells)
{
    QByteArray bytes(44, '\0');
    for (qsizetype k = 0; k < cells.size() && k < 11; ++k) {
        quint32 bits = 0;
        std::memcpy(&bits, &cells[k].value, sizeof bits);
        // The state overwrites the low 8 bits of the float: value 1.0 (0x3F800000) with state 3
        // becomes 0x3F800003, stored as 03 00 80 3F.
        bits = (bits & 0xFFFFFF00u) | cells[k].state;
        qToLittleEndian(bits, bytes.data() + 4 * k);
    }
    return bytes;
}

bool ReplayTouchBarReportSource::open(ReportHandler handler)
{
    m_handler = std::move(handler);
    return true;
}

void ReplayTouchBarReportSource::deliver(const QByteArray& bytes)
{
    if (m_handler)
        m_handler(bytes.constData(), bytes.size());
}

void ReplayTouchBarReportSource::replay(const QList<QByteArray>& reports)
{
    for (const QByteArray& r : reports)
        deliver(r);
}

bool UnavailableTouchBarReportSource::open(ReportHandler)
{
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
        qInfo("Touch Bar touch reports are not available on this system");
    return false;
}

} // namespace pvl
