#pragma once

#include "platform/pasteboard/Pasteboard.h"

#include <QMetaObject>

#include <atomic>

namespace pvl {

// The desktop's clipboard (the CLIPBOARD selection on X11) through QClipboard. Reading
// another client's data and noticing its changes needs the event loop: waitForChange
// turns it. Main thread only.
class QtPasteboard : public Pasteboard
{
public:
    QtPasteboard();
    ~QtPasteboard() override;
    QtPasteboard(const QtPasteboard&) = delete;
    QtPasteboard& operator=(const QtPasteboard&) = delete;

    PasteboardContents contents() const override;
    void setContents(const PasteboardContents& contents) override;
    qint64 changeCount() const override { return m_changes.load(); }
    bool waitForChange(qint64 since, double seconds) override;

private:
    std::atomic<qint64> m_changes{0};
    QMetaObject::Connection m_connection;
};

} // namespace pvl
