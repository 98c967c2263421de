#pragma once

#include "capture/PVLCaptureTool.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

class PVLCaptureOverlay;

// The capture tool of this program: it reads the pixels of the desktop in-process and
// writes the files (or the clipboard) the arguments ask for, then reports its end as a
// separate tool's exit would (0 written, 1 cancelled or failed). Runs on the main thread;
// the end is reported there on a later turn, never inside launch().
//
// Arguments: "-i" interactive (the overlay; "-W" starts it choosing windows, "-w" lets it
// choose only windows; Escape leaves no file), "-m" the main display only, "-R x,y,w,h"
// a rectangle, "-l <window number>" a window, "-C" the pointer drawn in, "-T <seconds>"
// a delay on the program's clock, "-x" no sound, "-t png|jpg|pdf|tiff", "-r" no
// resolution in the file, "-c" to the clipboard instead of a file; without a mode one
// file per display, in display order. Afterwards "-M" mails the file, "-P" opens it,
// "-B <entry>" opens it with the application of that desktop entry. "-U", "-u", "-o",
// "-a", "-S" are accepted and change nothing here.
class PVLInProcessCaptureTool : public PVLCaptureTool
{
public:
    struct Request
    {
        bool interactive = false;
        bool onlyWindows = false;
        bool startWithWindows = false;
        bool mainDisplayOnly = false;
        std::optional<QRect> rect;
        std::optional<qint64> windowNumber;
        bool cursor = false;
        double delay = 0;
        bool silent = false;
        QString type = QStringLiteral("png");
        bool noResolution = false;
        bool toClipboard = false;
        bool mail = false;
        bool preview = false;
        QString openWithEntry;
        QStringList files;
    };

    bool launch(const QStringList& arguments, Ended ended) override;

    // The request of an argument list; nothing (and why in error) for an unknown option,
    // a missing value, an unknown file type or a window number that is no number.
    // Rectangle values that are no finite numbers read 0, as does such a delay.
    static std::optional<Request> parse(const QStringList& arguments, QString* error);
    // Writes the image as the type ("png", "jpg", "pdf", "tiff") at 72 dots per inch,
    // or without a resolution; false with the reason in error.
    static bool writeImage(const QImage& image, const QString& path, const QString& type, bool resolution,
                           QString* error);
    // Whether a capture of the type may be written at the path: it must end with the
    // type's extension and may only replace a regular file of the same kind.
    static bool pathIsAllowed(const QString& path, const QString& type, QString* error);
    // The image with the pointer's picture drawn in at its place (rect: the image's place
    // on the desktop).
    static QImage withCursor(const QImage& image, const QRect& rect);

    // The overlay of the interactive capture now running; null when none.
    static PVLCaptureOverlay* currentOverlay();
    // Plays the capture sound (unless "-x"); the default plays the desktop's sound
    // "screen-capture" when the desktop has a player for it, and is silent otherwise.
    static void setSoundPlayer(std::function<void()> player);

private:
    static void capture(const Request& request, const std::function<void(int)>& done);
    static void finishWithImages(const Request& request, const QList<QImage>& images,
                                 const std::function<void(int)>& done);
};
