/*
 * Runs one screen capture at a time, then the follow-up its option list asks for. A start claims
 * the program-wide slot, takes the program's own words out of the list, expands and checks file
 * paths and launches the tool. The tool's end is posted to the main thread, where terminated()
 * frees the slot and picks the follow-up. The slot is released before finish() runs, so the
 * callback can already start the next capture.
 */
#include "capture/PVLScreencaptureProxy.h"

#include "actions/PVLTextPlaceholders.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "capture/PVLCaptureTool.h"
#include "capture/PVLIMGURUploader.h"
#include "capture/PVLImageEditor.h"
#include "capture/PVLInProcessCaptureTool.h"
#include "platform/core/Clock.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>

#include <atomic>

namespace {

// The runner whose capture runs now; only that runner clears it.
std::atomic<const PVLScreencaptureProxy*> g_running{nullptr};

void mirrorFlag(bool running)
{
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        delegate->setAlreadyScreenshotting(running);
}

const QStringList& postCaptureWords()
{
    // The order must match the seen array in startScreencaptureWithCommand, which pairs word and
    // flag by index.
    static const QStringList words{QLatin1String(PVLScreencaptureProxy::kEditInPVL),
                                   QLatin1String(PVLScreencaptureProxy::kUploadToImgur),
                                   QLatin1String(PVLScreencaptureProxy::kRunTerminalCommand),
                                   QLatin1String(PVLScreencaptureProxy::kAdditionallyCopyToClipboard)};
    return words;
}

bool isTemplate(const QString& argument)
{
    return argument.contains(QLatin1String("{random}")) || argument.contains(QLatin1String("{datetime}")) ||
        argument.contains(QLatin1Char('~'));
}

// The file type the tool arguments ask for ("png" without "-t").
QString fileType(const QStringList& arguments)
{
    // A -t with nothing after it counts as png. Spellings are unified, so JPEG gives jpg and tif
    // gives tiff.
    const qsizetype at = arguments.indexOf(QLatin1String("-t"));
    QString type = at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1).toLower() : QStringLiteral("png");
    if (type == QLatin1String("jpeg"))
        type = QStringLiteral("jpg");
    if (type == QLatin1String("tif"))
        type = QStringLiteral("tiff");
    return type;
}

} // namespace

std::shared_ptr<PVLScreencaptureProxy> PVLScreencaptureProxy::create()
{
    return std::shared_ptr<PVLScreencaptureProxy>(new PVLScreencaptureProxy);
}

PVLScreencaptureProxy::~PVLScreencaptureProxy()
{
    // This does nothing without ownership, so destroying a refused runner leaves a running one's
    // slot alone. deleteLater leaves the editor to the event loop, in case its own code is still
    // on the call stack.
    releaseFlag();
    if (m_imageEditor)
        m_imageEditor->deleteLater();
}

bool PVLScreencaptureProxy::alreadyScreenshotting()
{
    return g_running.load() != nullptr;
}

PVLImageEditor* PVLScreencaptureProxy::imageEditor() const
{
    return m_imageEditor.data();
}

void PVLScreencaptureProxy::setImageEditor(PVLImageEditor* editor)
{
    m_imageEditor = editor;
}

QString PVLScreencaptureProxy::randomStringWithLength(int length)
{
    static const QString kCharacters = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i)
        out += kCharacters.at(QRandomGenerator::global()->bounded(int(kCharacters.size())));
    return out;
}

QString PVLScreencaptureProxy::filenameFromUserInput(const QString& input, const QString& format)
{
    const QString date = PVLTextPlaceholders::formatDate(
        pvl::clock().currentDateTime(), format,
        pvl::UserDefaults::standard().stringForKey(QStringLiteral("PVLLanguageOverride")));
    QString out = input;
    out.replace(QLatin1String("{datetime}"), date);
    out.replace(QLatin1String("{random}"), randomStringWithLength(6));
    if (out.startsWith(QLatin1Char('~')))
        out = QDir::homePath() + out.mid(1);
    return out;
}

QString PVLScreencaptureProxy::startScreencaptureWithCommand(const QStringList& command, const QString& format,
                                                             FinishedCallback finishedCallback)
{
    if (format.isNull() || command.size() < 2) {
        // Refused before it began: the flag belongs to whichever capture runs, if any.
        PVLLog("xw", "screen capture refused: %1",
               format.isNull() ? QStringLiteral("no date format") : QStringLiteral("too few options"));
        return QString();
    }
    const PVLScreencaptureProxy* none = nullptr;
    // Test and claim are one atomic step, so two starts cannot both find the slot free. The
    // callback is stored only after the claim, so a refused call on the runner that is capturing
    // leaves its pending callback in place.
    if (!g_running.compare_exchange_strong(none, this))
        return QString(); // another capture runs; this request is dropped
    m_ownsFlag = true;
    mirrorFlag(true);
    m_finished = std::move(finishedCallback);

    QStringList copy = command;
    bool* seen[] = {&m_edit, &m_imgur, &m_command, &m_copy};
    for (int i = 0; i < 4; ++i)
        *seen[i] = copy.removeAll(postCaptureWords().at(i)) > 0;
    // A stored string split at its separators ends in an empty element, which is no file:
    // "PVLEditInPVL" and "" leave nothing and are refused below.
    if (command.last().isEmpty() && !copy.isEmpty())
        copy.removeLast();
    if (copy.isEmpty()) {
        PVLLog("xw", "screen capture refused: no file to capture to");
        releaseFlag();
        finish(QVariant());
        return QString();
    }
    m_capturePath = filenameFromUserInput(copy.takeLast(), format);
    QStringList further;
    // The last element is the main file; up to three templates directly before it are expanded as
    // further files, and prepend keeps their order. With -t, png, ~/0_a.png, ~/1_a.png the loop
    // takes ~/0_a.png and stops at png.
    for (int i = 0; i < 3 && !copy.isEmpty() && isTemplate(copy.last()); ++i)
        further.prepend(filenameFromUserInput(copy.takeLast(), format));
    copy << further << m_capturePath;
    m_clipboardCapture = copy.contains(QLatin1String("-c"));

    // Option strings come from presets too: a capture may write only files of its own
    // type, never over a file of another kind.
    const QString type = fileType(copy);
    for (const QString& path : further + QStringList{m_capturePath}) {
        QString error;
        if (!PVLInProcessCaptureTool::pathIsAllowed(path, type, &error)) {
            PVLLog("xw", "screen capture refused: %1", error);
            releaseFlag();
            finish(QVariant());
            return QString();
        }
    }

    m_arguments = copy;
    // The lambda holds a strong reference, so the runner outlives a caller that drops it early.
    // The status is only logged and does not choose what follows.
    std::shared_ptr<PVLScreencaptureProxy> self = shared_from_this();
    const bool started = PVLCaptureToolInstance().launch(copy, [self](int status) {
        PVLLog("xw", "capture tool ended with %1", status);
        pvl::MainThread::post([self] { self->terminated(); });
    });
    if (!started) {
        PVLLog("xw", "the capture tool could not be started");
        releaseFlag();
        finish(QVariant());
    }
    return QString();
}

void PVLScreencaptureProxy::releaseFlag()
{
    if (!m_ownsFlag)
        return;
    m_ownsFlag = false;
    // The mirror goes first, so that a capture starting right after sets it last.
    mirrorFlag(false);
    const PVLScreencaptureProxy* self = this;
    g_running.compare_exchange_strong(self, nullptr);
}

void PVLScreencaptureProxy::terminated()
{
    // The slot is freed first, since an editor or an upload may last long and must not hold up the
    // next capture.
    releaseFlag();
    if (m_copy) {
        const QImage image(m_capturePath);
        if (!image.isNull())
            PVLImageEditor::writeImageToPasteboard(image);
    }
    std::shared_ptr<PVLScreencaptureProxy> self = shared_from_this();
    auto done = [self](const QVariant& result) { self->finish(result); };
    // One follow-up runs at most: the user's command goes before the upload, and the upload before
    // the editor. The copy above is separate and can accompany any of them.
    if (m_command) {
        uploadCommandLineToPath(m_capturePath, done);
    } else if (m_imgur) {
        uploadToImgurFromPath(m_capturePath, done);
    } else if (m_edit) {
        // The clipboard's image stands in only for a capture made to the clipboard: a
        // cancelled one never shows what was copied before.
        if (QImage(m_capturePath).isNull() && !(m_clipboardCapture && !PVLImageEditor::pasteboardImage().isNull())) {
            PVLLog("xw", "no image to edit at %1", m_capturePath);
            finish(QVariant());
            return;
        }
        auto* editor = new PVLImageEditor;
        m_imageEditor = editor;
        editor->setImagePath(m_capturePath);
        // The callback holds self, so the runner, whose destructor deletes the editor, lives as
        // long as the editor keeps that callback.
        editor->showWindow([self] { self->finish(QVariant()); });
    } else {
        finish(QVariant());
    }
}

void PVLScreencaptureProxy::uploadToImgurFromPath(const QString& path, FinishedCallback finishedCallback)
{
    QString file = path;
    // Only a -c capture may fall back to the clipboard, whose image is saved to a temporary file
    // so that the code below always reads a file. The early exits still call the callback, or the
    // runner would keep waiting.
    if (QImage(file).isNull()) {
        const QImage copied = m_clipboardCapture ? PVLImageEditor::pasteboardImage() : QImage();
        if (copied.isNull()) {
            PVLLog("xw", "no image to upload at %1", path);
            finishedCallback(QVariant());
            return;
        }
        file = PVLImageEditor::saveTemporaryImage(copied);
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        PVLLog("xw", "cannot read %1", file);
        finishedCallback(QVariant());
        return;
    }
    PVLIMGURUploader().uploadScreenshot(
        f.readAll(), QFileInfo(file).fileName(), [](double) {},
        [finishedCallback](const QVariantMap& response, const QString&) { finishedCallback(response); });
}

void PVLScreencaptureProxy::uploadCommandLineToPath(const QString& path, FinishedCallback finishedCallback)
{
    PVLIMGURUploader().uploadViaCommandLineWithFilePath(
        path, [finishedCallback](const QString& fileName) { finishedCallback(fileName); });
}

void PVLScreencaptureProxy::finish(const QVariant& result)
{
    if (!m_finished)
        return;
    // The callback is moved out and the member cleared before the call: it runs once at most,
    // waitsForEnd() is already false inside it, and it stays valid even if it drops the last
    // reference to this runner.
    const FinishedCallback callback = std::move(m_finished);
    m_finished = nullptr;
    callback(result);
}
