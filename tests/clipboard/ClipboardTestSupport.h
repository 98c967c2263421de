#pragma once

// The clipboard history in a test: a store in the test's own data folder opened on the
// virtual clock, items of the common kinds, and outside tools run to their end.

#include "PvlTest.h"
#include "PvlWaitUntil.h"

#include "clipboard/PVLClipboardCoreData.h"
#include "platform/pasteboard/Pasteboard.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QUrl>

#include <memory>
#include <optional>

// The preview texts of clips, in list order.
inline QStringList previews(const QList<PVLClipPtr>& clips)
{
    QStringList out;
    for (const PVLClipPtr& clip : clips)
        out << clip->previewText;
    return out;
}

class ClipboardStoreFixture : public PvlTest
{
public:
    static QByteArray png(int width, int height)
    {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        updates = pvl::ScopedObserver(center,
                                      center.addObserver(PVLClipboardCoreData::kUpdatedNotification, nullptr,
                                                         [this](const pvl::Notification&) { ++updateCount; }));
    }
    void TearDown() override
    {
        store.reset();
        updates.reset();
        PvlTest::TearDown();
    }
    // A store whose file opens on the next turn of the clock.
    PVLClipboardCoreData& openStore()
    {
        store = std::make_unique<PVLClipboardCoreData>([this] { ++completions; });
        advance(0);
        return *store;
    }
    // A clip captured `age` seconds ago.
    PVLClipPtr addClip(const pvl::PasteboardItems& items, double age = 0, bool favorite = false)
    {
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64((clock.now() - age) * 1000), Qt::UTC);
        return store->addClippingWithDate(date, items, favorite, QStringLiteral("org.example.editor"), false);
    }

    static pvl::PasteboardItems text(const QString& plain)
    {
        return {pvl::PasteboardItem{{pvl::Pasteboard::kPlainText, plain.toUtf8()}}};
    }
    static pvl::PasteboardItems only(const char* type, const QByteArray& data)
    {
        return {pvl::PasteboardItem{{type, data}}};
    }
    static QByteArray fileURL(const QString& path) { return QUrl::fromLocalFile(path).toEncoded(); }

    // Runs an outside tool to its end; its standard output, nothing when it could not run.
    static std::optional<QByteArray> run(const QString& program, const QStringList& arguments,
                                         const QByteArray& input = {}, int* exitCode = nullptr)
    {
        QProcess process;
        process.start(program, arguments);
        pvlWaitUntil([&] { return process.state() != QProcess::Starting; });
        if (process.state() == QProcess::NotRunning && process.error() == QProcess::FailedToStart)
            return std::nullopt;
        process.write(input);
        process.closeWriteChannel();
        if (!pvlWaitUntil([&] { return process.state() == QProcess::NotRunning; }))
            return std::nullopt;
        if (exitCode)
            *exitCode = process.exitCode();
        return process.readAllStandardOutput();
    }

    std::unique_ptr<PVLClipboardCoreData> store;
    int completions = 0;
    int updateCount = 0;
    pvl::ScopedObserver updates;
};
