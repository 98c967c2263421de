#pragma once

#include "platform/pasteboard/Pasteboard.h"

#include <mutex>

namespace pvl {

// A pasteboard in memory. Waiting for a change moves the program's clock (a virtual
// clock in tests) and looks again.
class SimPasteboard : public Pasteboard
{
public:
    PasteboardContents contents() const override;
    void setContents(const PasteboardContents& contents) override;
    qint64 changeCount() const override;
    bool waitForChange(qint64 since, double seconds) override;

    // How many times contents were written (a test counts saves and restores by it).
    int writeCount() const;

private:
    mutable std::mutex m_mutex;
    PasteboardContents m_contents;
    qint64 m_changes = 0;
    int m_writes = 0;
};

} // namespace pvl
