/*
 * Takes screen captures inside the program, driven by command-line style arguments. launch parses
 * them, waits for the delay on the clock and calls capture, which grabs a window, a rectangle or
 * whole screens, or lets the user choose on an overlay. Either way the pictures reach
 * finishWithImages, which plays the sound and fills the clipboard or writes the files. The outcome
 * comes back through the callback as 0 for success and 1 for failure or cancelling. The last lines
 * choose which capture tool the program uses.
 */
#include "capture/PVLInProcessCaptureTool.h"

#include "app/PVLLog.h"
#include "capture/PVLCaptureOverlay.h"
#include "capture/PVLImageEditor.h"
#include "platform/core/Clock.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/ScreenImages.h"
#include "platform/process/ProcessTable.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>

#include <atomic>
#include <cmath>

namespace {

// 72 dots per inch, the resolution of a picture at one pixel a point.
constexpr int kDotsPerMeter = 2835;

// Empty until setSoundPlayer installs one; playSound then looks for the desktop's own player.
std::function<void()>& soundPlayer()
{
    static std::function<void()> player;
    return player;
}

// Does not own the overlay: the QPointer turns null once the overlay is deleted, and
// currentOverlay then answers null.
QPointer<PVLCaptureOverlay>& overlay()
{
    static QPointer<PVLCaptureOverlay> current;
    return current;
}

// The extensions a file of the type may have, the first one being the type's own.
QStringList extensionsOf(const QString& type)
{
    if (type == QLatin1String("jpg"))
        return {QStringLiteral("jpg"), QStringLiteral("jpeg")};
    if (type == QLatin1String("tiff"))
        return {QStringLiteral("tiff"), QStringLiteral("tif")};
    return {type};
}

// A number of an option's value; what is no finite number reads 0.
double finiteNumber(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

// PNG without its physical-size chunk: the signature, then the chunks (length, type,
// data, check) but "pHYs".
QByteArray withoutResolutionChunk(const QByteArray& png)
{
    // Anything shorter than the eight signature bytes has no chunks and is returned as it came.
    if (png.size() < 8)
        return png;
    QByteArray out = png.left(8);
    qsizetype at = 8;
    // Twelve bytes is the smallest chunk: four each for length, type and check, with no data.
    while (at + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        // The length is widened before the addition; in 32 bits a length close to the limit would
        // wrap round to a small number.
        const qsizetype chunk = qsizetype(length) + 12;
        // A chunk that claims more bytes than are left ends the copy and is dropped.
        if (at + chunk > png.size())
            break;
        if (png.mid(at + 4, 4) != "pHYs")
            out += png.mid(at, chunk);
        at += chunk;
    }
    return out;
}

void playSound()
{
    if (soundPlayer()) {
        soundPlayer()();
        return;
    }
    // Without the player program the capture is simply silent.
    if (!QStandardPaths::findExecutable(QStringLiteral("canberra-gtk-play")).isEmpty())
        pvl::processTable().startDetached(QStringLiteral("canberra-gtk-play"),
                                          {QStringLiteral("-i"), QStringLiteral("screen-capture")});
}

// Opens the written file as the options ask: mailed, shown, or with the application of
// a desktop entry (a name, never a path).
void openFile(const PVLInProcessCaptureTool::Request& request, const QString& path)
{
    // The three wishes are independent, so one capture can be mailed, shown and opened with an
    // application. None of them changes the status of the capture.
    pvl::ProcessTable& processes = pvl::processTable();
    if (request.mail)
        processes.startDetached(QStringLiteral("xdg-email"), {QStringLiteral("--attach"), path});
    if (request.preview)
        processes.startDetached(QStringLiteral("xdg-open"), {path});
    if (!request.openWithEntry.isEmpty()) {
        // The pattern has no slash and does not allow a dot or a dash at the start, so "../x" and
        // "-x" are refused, while "viewer" is looked up as "viewer.desktop" in the applications
        // folders.
        static const QRegularExpression kEntryName(
            QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_][A-Za-z0-9._-]*")));
        const QString entry = kEntryName.match(request.openWithEntry).hasMatch()
            ? QStandardPaths::locate(QStandardPaths::ApplicationsLocation,
                                     request.openWithEntry + QStringLiteral(".desktop"))
            : QString();
        if (entry.isEmpty())
            PVLLog("xw", "no application %1 to open the capture with", request.openWithEntry);
        else
            processes.startDetached(QStringLiteral("gio"), {QStringLiteral("launch"), entry, path});
    }
}

} // namespace

PVLCaptureOverlay* PVLInProcessCaptureTool::currentOverlay()
{
    return overlay().data();
}

void PVLInProcessCaptureTool::setSoundPlayer(std::function<void()> player)
{
    soundPlayer() = std::move(player);
}

// Reads the arguments from left to right, a repeated option replacing its earlier value. "-x -R
// 10,20,300,200 a.png" gives a silent capture of that rectangle into a.png. Options cannot be
// joined: "-ix" is unknown and fails the whole parse.
std::optional<PVLInProcessCaptureTool::Request> PVLInProcessCaptureTool::parse(const QStringList& arguments,
                                                                               QString* error)
{
    Request r;
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return std::nullopt;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        // A lone "-" counts as a file name too.
        if (!a.startsWith(QLatin1Char('-')) || a.size() < 2) {
            r.files << a;
            continue;
        }
        const bool takesValue = a == QLatin1String("-R") || a == QLatin1String("-l") || a == QLatin1String("-T") ||
            a == QLatin1String("-t") || a == QLatin1String("-B");
        // Checked before the index moves on, as the next at() would otherwise read past the end.
        if (takesValue && i + 1 >= arguments.size())
            return fail(QStringLiteral("option %1 needs a value").arg(a));
        // The value is taken without a look at its first character, so "-R" can be followed by
        // "-50,0,100,100" for a screen left of the origin.
        const QString value = takesValue ? arguments.at(++i) : QString();
        if (a == QLatin1String("-i"))
            r.interactive = true;
        else if (a == QLatin1String("-w"))
            r.onlyWindows = true;
        else if (a == QLatin1String("-W"))
            r.startWithWindows = true;
        else if (a == QLatin1String("-m"))
            r.mainDisplayOnly = true;
        else if (a == QLatin1String("-C"))
            r.cursor = true;
        else if (a == QLatin1String("-x"))
            r.silent = true;
        else if (a == QLatin1String("-r"))
            r.noResolution = true;
        else if (a == QLatin1String("-c"))
            r.toClipboard = true;
        else if (a == QLatin1String("-M"))
            r.mail = true;
        else if (a == QLatin1String("-P"))
            r.preview = true;
        else if (a == QLatin1String("-U") || a == QLatin1String("-u") || a == QLatin1String("-o") ||
                 a == QLatin1String("-a") || a == QLatin1String("-S"))
            continue; // accepted; nothing here depends on them
        else if (a == QLatin1String("-R")) {
            const QStringList parts = value.split(QLatin1Char(','));
            // Missing parts stay 0 and parts after the fourth are ignored: "10,20" gives an empty
            // rectangle at (10, 20).
            double v[4] = {0, 0, 0, 0};
            for (int k = 0; k < 4 && k < parts.size(); ++k)
                v[k] = finiteNumber(parts.at(k));
            // The bounds come before the conversion, because turning a double that does not fit
            // into an int is undefined. "10.6" becomes 11.
            const auto clamp = [](double d) { return int(std::clamp(std::round(d), -1e6, 1e6)); };
            r.rect = QRect(clamp(v[0]), clamp(v[1]), clamp(v[2]), clamp(v[3]));
        } else if (a == QLatin1String("-l")) {
            bool ok = false;
            const qint64 number = value.trimmed().toLongLong(&ok);
            if (!ok || number <= 0)
                return fail(QStringLiteral("no window %1").arg(value));
            r.windowNumber = number;
        } else if (a == QLatin1String("-T")) {
            // A negative delay or one that is no number becomes 0; the longest is an hour.
            r.delay = std::clamp(finiteNumber(value), 0.0, 3600.0);
        } else if (a == QLatin1String("-t")) {
            // Reduces the spellings to "png", "jpg", "pdf" and "tiff", the names that the checks
            // in pathIsAllowed and writeImage compare with: "JPEG" becomes "jpg".
            const QString type = value.toLower();
            if (type == QLatin1String("jpeg"))
                r.type = QStringLiteral("jpg");
            else if (type == QLatin1String("tif"))
                r.type = QStringLiteral("tiff");
            else if (type == QLatin1String("png") || type == QLatin1String("jpg") || type == QLatin1String("pdf") ||
                     type == QLatin1String("tiff"))
                r.type = type;
            else
                return fail(QStringLiteral("unknown file type %1").arg(value));
        } else if (a == QLatin1String("-B"))
            r.openWithEntry = value;
        else
            return fail(QStringLiteral("unknown option %1").arg(a));
    }
    return r;
}

// Decides whether a capture may be written to the path. A new name or an empty file will do; a
// file with content must already be of the type to be written, so a document of another kind is
// not overwritten.
bool PVLInProcessCaptureTool::pathIsAllowed(const QString& path, const QString& type, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo info(path);
    if (!extensionsOf(type).contains(info.suffix().toLower()))
        return fail(QStringLiteral("%1 does not end with .%2").arg(path, type));
    // exists() follows links and answers false for a link whose target is missing. Such a link
    // goes on to the next check and is refused there.
    if (!info.exists() && !info.isSymLink())
        return true;
    if (!info.isFile())
        return fail(QStringLiteral("%1 is no regular file").arg(path));
    if (info.size() == 0)
        return true;
    bool sameKind = false;
    if (type == QLatin1String("pdf")) {
        QFile file(path);
        sameKind = file.open(QIODevice::ReadOnly) && file.read(5) == "%PDF-";
    } else {
        const QByteArray format = QImageReader(path).format();
        // Qt calls the format "jpeg" where the type here is "jpg". Content that Qt does not
        // recognise has an empty format and so never matches.
        sameKind = format == (type == QLatin1String("jpg") ? QByteArray("jpeg") : type.toLatin1());
    }
    if (!sameKind)
        return fail(QStringLiteral("%1 is a file of another kind").arg(path));
    return true;
}

// Encodes the whole picture in memory before the target is touched, so a failed encoding leaves an
// existing file as it was.
bool PVLInProcessCaptureTool::writeImage(const QImage& source, const QString& path, const QString& type,
                                         bool resolution, QString* error)
{
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QImage image = source;
    image.setDotsPerMeterX(kDotsPerMeter);
    image.setDotsPerMeterY(kDotsPerMeter);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("cannot make the folder of %1").arg(path));
    QByteArray bytes;
    if (type == QLatin1String("pdf")) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        // At 72 units to the inch one unit is one point, so an 800 by 600 picture fills a page of
        // 800 by 600 points exactly.
        pdf.setResolution(72);
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setPageSize(QPageSize(QSizeF(image.width(), image.height()), QPageSize::Point));
        QPainter painter(&pdf);
        painter.drawImage(QRect(QPoint(0, 0), image.size()), image);
        // The end of the PDF is written here, so it has to come before the bytes are used.
        painter.end();
    } else {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, type == QLatin1String("jpg") ? "jpeg" : type.toLatin1());
        if (type == QLatin1String("jpg"))
            writer.setQuality(90);
        if (!writer.write(image))
            return fail(writer.errorString());
        // The resolution was set on the image above, so the PNG writer puts it into the file; it
        // is cut out of the finished bytes. The other types ignore this wish.
        if (!resolution && type == QLatin1String("png"))
            bytes = withoutResolutionChunk(bytes);
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place of the target on commit; if an
    // earlier step fails, the old file remains.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    return true;
}

// Draws the pointer into a picture of the given desktop rectangle. With the pointer at (110, 220),
// the hot spot (4, 2) and a rectangle starting at (100, 200), the cursor's corner lands at (6,
// 18). A null picture stays null, so finishWithImages still notices the failed grab.
QImage PVLInProcessCaptureTool::withCursor(const QImage& image, const QRect& rect)
{
    const std::optional<pvl::CursorImage> cursor = pvl::screenImages().cursorImage();
    if (!cursor || cursor->image.isNull())
        return image;
    QImage out = image.convertToFormat(QImage::Format_RGB32);
    QPainter p(&out);
    p.drawImage(cursor->position - cursor->hotSpot - rect.topLeft(), cursor->image);
    return out;
}

// Answers true even for bad arguments; these are reported as status 1 through the clock, so the
// callback does not run inside this call. The request is copied into the delayed call because the
// local one is gone by then.
bool PVLInProcessCaptureTool::launch(const QStringList& arguments, Ended ended)
{
    QString error;
    const std::optional<Request> request = parse(arguments, &error);
    auto done = [ended = std::move(ended)](int status) {
        if (ended)
            ended(status);
    };
    if (!request) {
        PVLLog("xw", "capture refused: %1", error);
        pvl::clock().callAfter(0, [done] { done(1); });
        return true;
    }
    // The delay runs on the program's clock.
    pvl::clock().callAfter(request->delay, [r = *request, done] { capture(r, done); });
    return true;
}

// Looks at the wishes in a fixed order: interactive, window number, rectangle, whole screens. Each
// way out calls done once, either here, in finishWithImages or later from the overlay's choice.
void PVLInProcessCaptureTool::capture(const Request& request, const std::function<void(int)>& done)
{
    pvl::ScreenImages& images = pvl::screenImages();
    if (request.interactive) {
        const QRect desktop = images.desktopRect();
        // The desktop is grabbed before the overlay appears, so the overlay is not in the picture,
        // and the chosen part is cut out of this same grab.
        const QImage picture = images.grabDesktop(desktop);
        if (picture.isNull()) {
            PVLLog("xw", "capture failed: the screen cannot be read");
            done(1);
            return;
        }
        auto* o = new PVLCaptureOverlay(
            picture, desktop, request.onlyWindows, request.startWithWindows,
            [request, picture, desktop, done](const std::optional<PVLCaptureOverlay::Choice>& choice) {
                if (!choice) {
                    PVLLog("xw", "capture cancelled");
                    done(1);
                    return;
                }
                // The chosen window's current bounds replace the rectangle; if the window is no
                // longer listed, the rectangle from the overlay stays.
                QRect part = choice->rect;
                if (choice->windowNumber)
                    for (const pvl::WindowInfo& w : pvl::desktop().windowList())
                        if (w.windowNumber == choice->windowNumber)
                            part = w.bounds.toAlignedRect();
                part = part.intersected(desktop);
                // The desktop can start left of zero: with its corner at (-1920, 0) a part at
                // (-1900, 50) is found at (20, 50) in the picture. An empty part needs its own
                // null image, since QImage::copy takes a null rectangle to mean the whole picture.
                const QImage image = part.isEmpty() ? QImage() : picture.copy(part.translated(-desktop.topLeft()));
                finishWithImages(request, {request.cursor ? withCursor(image, part) : image}, done);
            });
        overlay() = o;
        o->show();
        o->raise();
        o->activateWindow();
        // done is still open here; the overlay's callback will call it.
        return;
    }
    QList<QImage> out;
    if (request.windowNumber) {
        out << images.grabWindow(*request.windowNumber);
        if (out.first().isNull()) {
            PVLLog("xw", "capture failed: no window %1 on screen", *request.windowNumber);
            done(1);
            return;
        }
    } else if (request.rect) {
        // Cut to the desktop first, so that the grab and the cursor's offset use the same corner.
        const QRect part = request.rect->intersected(images.desktopRect());
        const QImage image = images.grabDesktop(part);
        out << (request.cursor ? withCursor(image, part) : image);
    } else {
        QList<QRect> frames;
        for (const pvl::Screen& s : pvl::desktop().screens())
            frames << s.frame.toAlignedRect();
        // Guarantees at least one frame, which the loop below reads without asking.
        if (frames.isEmpty())
            frames << images.desktopRect();
        // One picture for each file, but no more than there are screens: three screens and two
        // files give two pictures. Without files, as for the clipboard, it is still one.
        const qsizetype count =
            request.mainDisplayOnly ? 1 : std::max<qsizetype>(1, std::min(frames.size(), request.files.size()));
        for (qsizetype i = 0; i < count; ++i) {
            const QImage image = images.grabDesktop(frames.at(i));
            out << (request.cursor ? withCursor(image, frames.at(i)) : image);
        }
    }
    finishWithImages(request, out, done);
}

// Expects at least one picture, which each branch of capture supplies. All are checked before the
// sound plays, so a failed grab makes no sound and writes nothing.
void PVLInProcessCaptureTool::finishWithImages(const Request& request, const QList<QImage>& images,
                                               const std::function<void(int)>& done)
{
    for (const QImage& image : images)
        if (image.isNull()) {
            PVLLog("xw", "capture failed: nothing on screen there");
            done(1);
            return;
        }
    if (!request.silent)
        playSound();
    // Only the first picture goes to the clipboard; files in the request are not written and
    // nothing is opened.
    if (request.toClipboard) {
        PVLImageEditor::writeImageToPasteboard(images.first());
        done(0);
        return;
    }
    // Extra file names are ignored, but each picture needs one of its own.
    if (request.files.size() < images.size()) {
        PVLLog("xw", "capture failed: no file to write");
        done(1);
        return;
    }
    QString written;
    for (qsizetype i = 0; i < images.size(); ++i) {
        const QString& path = request.files.at(i);
        QString error;
        // The path is checked right before its own write. The first refusal ends the loop, and
        // files already written stay.
        if (!pathIsAllowed(path, request.type, &error) ||
            !writeImage(images.at(i), path, request.type, !request.noResolution, &error)) {
            PVLLog("xw", "capture not written: %1", error);
            done(1);
            return;
        }
        written = path;
    }
    // With several pictures only the last file is mailed or opened.
    openFile(request, written);
    done(0);
}

namespace {

PVLInProcessCaptureTool g_inProcess;
std::atomic<PVLCaptureTool*> g_tool{nullptr};

} // namespace

PVLCaptureTool& PVLCaptureToolInstance()
{
    // The pointer is read once, so the test and the use see the same tool even if another thread
    // sets a new one in between.
    PVLCaptureTool* tool = g_tool.load();
    return tool ? *tool : g_inProcess;
}

// Only the pointer is kept: the caller owns the tool and must keep it alive while it is set. Null
// brings the in-process tool back.
void PVLSetCaptureTool(PVLCaptureTool* tool)
{
    g_tool.store(tool);
}
