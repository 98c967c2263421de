#pragma once

#include "platform/pasteboard/Pasteboard.h"

#include <mutex>

namespace pvl {

// A pasteboard in memory. Waiting for a change moves the program's clock (a virtual
// clock in tests) and looks again.
class SimPasteboard : public Pasteboard
{
public:
    explicit SimPasteboard(QString name = QString::fromLatin1(kGeneralName)) : m_name(std::move(name)) { }

    QString name() const override { return m_name; }
    PasteboardItems pasteboardItems() const override;
    qint64 changeCount() const override;
    bool writeObjects(const PasteboardItems& items) override;
    bool waitForChange(qint64 since, double seconds) override;

    // How many times contents were written (a test counts saves and restores by it).
    int writeCount() const;

private:
    const QString m_name;
    mutable std::mutex m_mutex;
    PasteboardItems m_items;
    qint64 m_changes = 0;
    int m_writes = 0;
};

} // namespace pvl
