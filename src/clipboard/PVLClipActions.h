#pragma once

#include "clipboard/PVLClip.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PVLExternalImageEdit;

// What the clipboard window and the bar's clipboard widget do alike with one clip: put
// it back on the general pasteboard, flatten its text to one line, write it to a file
// for a paste as a file, and hand its picture to the image editor. Main thread only.
namespace PVLClipActions {

// The lines of a text joined by single blanks, each trimmed of blanks and tabs (an empty
// line leaves two blanks side by side).
QString oneLine(const QString& text);
// Writes fresh copies of the clip's stored items to the general pasteboard, marked as
// this program's transient content; NO when the clip has no items to write.
bool restoreClip(const PVLClip& clip);
// Whether a name the user typed names a file in a folder: not empty, not "." or "..",
// without "/" or NUL.
bool isPlainFileName(const QString& name);
// Asks for the name of the file a clip is pasted as ("Please enter a file name", "Ok"
// and "Cancel"), proposing "pasted.png" for a clip with a picture and "pasted.txt"
// otherwise; none unless the answer is "Ok".
std::optional<QString> askFileName(bool hasPicture);
// Writes the clip to the temporary folder under the name: RTF for a name ending in
// ".rtf" or ".rtfd" (as typed) when the clip has styled text, else the picture in the
// format the name's ending gives (PNG for any other), else the plain text. The file's
// path; empty when nothing was written (a name that is no plain file name, a clip with
// nothing to write, a failed write), which is logged and said in an alert.
QString writeClipFile(PVLClip& clip, const QString& name, const QImage& picture);

// The alert of a markup asked for a clip without a picture ("Not Found").
void tellNoPicture();

// The picture edited in an image editor outside the program, the one way the capture
// editor does it: the desktop's image editor (its desktop entry for PNG pictures), or
// the program of the user default "PVLMarkupCommand" (a program and its arguments,
// never a shell line) when that names one. The editor gets the path of a PNG copy of
// the picture in the program's temporary image folder; the copy stays there when the
// program quits or restarts while the editor has it open, and copies of past edits go
// after a day.
class Markup
{
public:
    static constexpr const char* kCommandKey = "PVLMarkupCommand";

    Markup();
    ~Markup();
    Markup(const Markup&) = delete;
    Markup& operator=(const Markup&) = delete;

    // Starts the editor; `done` gets every picture the editor saves into the copy, and a
    // null image when the editor ends without having saved one. NO (logged) when no
    // editor could be started, the last one still runs, or the picture could not be
    // written for it; `done` is then not called.
    bool edit(const QImage& picture, std::function<void(const QImage& edited)> done);
    // Whether the editor of the last edit still runs.
    bool editing() const;
    // The copy of the last edit; empty before the first.
    QString copyPath() const;
    // Where the copies are written.
    static QString folder();

private:
    std::unique_ptr<PVLExternalImageEdit> m_edit;
    bool m_toldMissing = false;
};

} // namespace PVLClipActions
