/*
 * Translates between the controls of the capture window and the option list for a capture. One
 * direction writes the words in a fixed order, tab options first and file paths last; the other
 * splits the stored string and walks it once, letting some words claim the element after them.
 * Both rely on the file being last, so a new option belongs before the paths. A separate helper
 * builds the window menu.
 */
#include "capture/PVLScreencaptureOptions.h"

#include "capture/PVLScreencaptureProxy.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace PVLScreencaptureOptions {

namespace {

// An integer field's value: the number it starts with, 0 when it is no finite number.
long integerValue(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return 0;
    // The bound of 1e9 keeps the cast within a 32-bit long; 12.9 becomes 12, -3.7 becomes -3 and
    // 5e9 becomes 1000000000.
    return long(std::clamp(std::trunc(value), -1e9, 1e9));
}

double floatValue(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0;
}

} // namespace

QString fileTypeWord(int tag)
{
    // The tag numbers must match the list order in setupWithString, which turns the word back into
    // a tag: 1 gives jpg, and jpg is index 1 there. An unknown tag falls back to png.
    switch (tag) {
    case 1:
        return QStringLiteral("jpg");
    case 2:
        return QStringLiteral("pdf");
    case 3:
        return QStringLiteral("tiff");
    default:
        return QStringLiteral("png");
    }
}

QString folder(const PVLScreencaptureControls& c)
{
    if (!c.pathField.isEmpty())
        return c.pathField;
    if (!c.selectedPath.isEmpty())
        return c.selectedPath;
    return QDir::homePath() + QStringLiteral("/Pictures");
}

QStringList commandForCurrentlySelectedOptions(const PVLScreencaptureControls& c, int displayCount)
{
    QStringList out;
    const auto add = [&](bool on, const char* word) {
        if (on)
            out << QLatin1String(word);
    };
    // Only the selected tab's own options are written. The screen tab writes no word naming
    // itself, and setupWithString takes the lack of -i, -R and -l as that tab.
    if (c.tabMode == QLatin1String(PVLScreencaptureControls::kInteractive)) {
        out << QStringLiteral("-i");
        add(c.showInteractiveToolbar, "-U");
        add(c.onlyWindowSelectionMode, "-w");
        add(c.startInteractionInWindowSelectionMode, "-W");
        add(c.doNotCaptureAttachedWindows, "-a");
        add(c.doNotCaptureWindowShadow, "-o");
        add(c.captureScreen, "-S");
    } else if (c.tabMode == QLatin1String(PVLScreencaptureControls::kScreen)) {
        add(c.onlyMainMonitor, "-m");
        add(c.cursorAndScreen, "-C");
    } else if (c.tabMode == QLatin1String(PVLScreencaptureControls::kRect)) {
        add(c.cursorAndScreen_rect, "-C");
        out << QStringLiteral("-R")
            << QString::asprintf("%ld,%ld,%ld,%ld", integerValue(c.xField), integerValue(c.yField),
                                 integerValue(c.widthField), integerValue(c.heightField));
    } else if (c.tabMode == QLatin1String(PVLScreencaptureControls::kWindow)) {
        add(c.doNotCapture, "-a");
        out << QStringLiteral("-l") << c.windowNumberField;
    }
    add(c.dontPlaySounds, "-x");
    add(c.metaData, "-r");
    add(c.alsoClipboard, "-c");
    if (c.delayScreenshot)
        out << QStringLiteral("-T") << QString::asprintf("%f", floatValue(c.delayTime));
    const QString type = fileTypeWord(c.fileType);
    out << QStringLiteral("-t") << type;
    // At most one follow-up is written. Tag 3 without a bundle identifier adds nothing, because
    // the reader would take whatever came after a bare -B as the identifier.
    switch (c.whatToDo) {
    case 1:
        out << QStringLiteral("-M");
        break;
    case 2:
        out << QStringLiteral("-P");
        break;
    case 3:
        if (!c.bundleIdentifier.isEmpty())
            out << QStringLiteral("-B") << c.bundleIdentifier;
        break;
    case 4:
        out << QLatin1String(PVLScreencaptureProxy::kEditInPVL);
        break;
    case 5:
        out << QLatin1String(PVLScreencaptureProxy::kUploadToImgur);
        break;
    case 6:
        out << QLatin1String(PVLScreencaptureProxy::kRunTerminalCommand);
        break;
    default:
        break;
    }
    add(c.additionallyCopyToCleipboard, PVLScreencaptureProxy::kAdditionallyCopyToClipboard);
    const QString dir = folder(c);
    // With several displays the screen tab names one file each: for two displays and the name
    // Shot, dir/0_Shot.png and dir/1_Shot.png. setupWithString strips the digit prefix again.
    if (c.tabMode == QLatin1String(PVLScreencaptureControls::kScreen) && displayCount > 1) {
        for (int i = 0; i < displayCount; ++i)
            out << dir + QStringLiteral("/%1_").arg(i) + c.fileName + QLatin1Char('.') + type;
    } else {
        out << dir + QLatin1Char('/') + c.fileName + QLatin1Char('.') + type;
    }
    return out;
}

QString saveableString(const QStringList& command)
{
    QString out;
    // The separator also follows the last element: "-t", "png", "/p/Shot.png" become
    // "-t;;png;;/p/Shot.png;;".
    for (const QString& element : command)
        out += element + QStringLiteral(";;");
    return out;
}

void setupWithString(PVLScreencaptureControls& c, const QString& string, const QString& dateFormat)
{
    // Null means not given and leaves the controls alone. An empty string is accepted: it resets
    // them, sets the date format and stops at the size check below.
    if (string.isNull() || dateFormat.isNull())
        return;
    // A reused window keeps nothing of what it showed before.
    PVLScreencaptureControls fresh;
    fresh.selectedPath = c.selectedPath;
    c = fresh;
    c.dateformat = dateFormat;
    // The string must end with ";;", as saveableString writes it: the final part is then empty and
    // the file is the one before it.
    const QStringList parts = string.split(QStringLiteral(";;"));
    if (parts.size() < 2)
        return;
    // Each flag says that the element now being read is the operand of the word before it. The set
    // flags of the current pass replace them at the end of the loop, so a claim lasts for exactly
    // one element.
    bool bundleNext = false, rectNext = false, windowNext = false, typeNext = false, delayNext = false;
    bool modeMet = false;
    for (const QString& part : parts) {
        bool setBundle = false, setRect = false, setWindow = false, setType = false, setDelay = false;
        if (bundleNext) {
            c.whatToDo = 3;
            c.bundleIdentifier = part;
            c.openWithTitle = QStringLiteral("Open with app %1").arg(part);
        }
        if (rectNext) {
            // Missing numbers become "0" and surplus ones are ignored: "10,20,300" leaves the
            // height at "0".
            const QStringList v = part.split(QLatin1Char(','));
            QString* fields[] = {&c.xField, &c.yField, &c.widthField, &c.heightField};
            for (int i = 0; i < 4; ++i)
                *fields[i] = i < v.size() ? v.at(i) : QStringLiteral("0");
        } else if (windowNext) {
            c.windowNumberField = part;
        } else {
            if (typeNext) {
                const qsizetype tag = QStringList{QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("pdf"),
                                                  QStringLiteral("tiff")}
                                          .indexOf(part);
                // An unknown word gives -1 and leaves the tag as it was, which is 0 for png after
                // the reset.
                if (tag >= 0)
                    c.fileType = int(tag);
            }
            if (delayNext) {
                // Field and slider both take the operand: "2.500000" stays as text in the field
                // and becomes 2.5 for the slider.
                c.delayTime = part;
                c.delaySlider = floatValue(part);
            }
            // whatToDo holds one choice, so of several follow-up words the last one applied wins.
            // Further down, -a and -C each serve two tabs and tick both boxes; only the selected
            // tab's box is written back.
            if (part == QLatin1String(PVLScreencaptureProxy::kRunTerminalCommand))
                c.whatToDo = 6;
            else if (part == QLatin1String(PVLScreencaptureProxy::kUploadToImgur))
                c.whatToDo = 5;
            else if (part == QLatin1String(PVLScreencaptureProxy::kEditInPVL))
                c.whatToDo = 4;
            else if (part == QLatin1String(PVLScreencaptureProxy::kAdditionallyCopyToClipboard))
                c.additionallyCopyToCleipboard = true;
            else if (part == QLatin1String("-i")) {
                c.tabMode = QLatin1String(PVLScreencaptureControls::kInteractive);
                modeMet = true;
            } else if (part == QLatin1String("-R")) {
                c.tabMode = QLatin1String(PVLScreencaptureControls::kRect);
                modeMet = setRect = true;
            } else if (part == QLatin1String("-l")) {
                c.tabMode = QLatin1String(PVLScreencaptureControls::kWindow);
                modeMet = setWindow = true;
            } else if (part == QLatin1String("-U"))
                c.showInteractiveToolbar = true;
            else if (part == QLatin1String("-w"))
                c.onlyWindowSelectionMode = true;
            else if (part == QLatin1String("-W"))
                c.startInteractionInWindowSelectionMode = true;
            else if (part == QLatin1String("-o"))
                c.doNotCaptureWindowShadow = true;
            else if (part == QLatin1String("-S"))
                c.captureScreen = true;
            else if (part == QLatin1String("-m"))
                c.onlyMainMonitor = true;
            else if (part == QLatin1String("-x"))
                c.dontPlaySounds = true;
            else if (part == QLatin1String("-r"))
                c.metaData = true;
            else if (part == QLatin1String("-c"))
                c.alsoClipboard = true;
            else if (part == QLatin1String("-a"))
                c.doNotCaptureAttachedWindows = c.doNotCapture = true;
            else if (part == QLatin1String("-C"))
                c.cursorAndScreen = c.cursorAndScreen_rect = true;
            else if (part == QLatin1String("-T"))
                c.delayScreenshot = setDelay = true;
            else if (part == QLatin1String("-t"))
                setType = true;
            else if (part == QLatin1String("-B"))
                setBundle = true;
            else if (part == QLatin1String("-M"))
                c.whatToDo = 1;
            else if (part == QLatin1String("-P"))
                c.whatToDo = 2;
        }
        bundleNext = setBundle;
        rectNext = setRect;
        windowNext = setWindow;
        typeNext = setType;
        delayNext = setDelay;
    }
    // The last file argument: its name without the display prefix and the extension,
    // and its folder.
    const QString file = parts.at(parts.size() - 2);
    // For "/p/0_Shot.png" the folder is /p, and the name goes from 0_Shot.png through Shot.png to
    // Shot.
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    QString name = file.mid(slash + 1);
    static const QRegularExpression kDisplayPrefix(QStringLiteral("^[0-9]_"));
    name.remove(kDisplayPrefix);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    c.fileName = dot > 0 ? name.left(dot) : name;
    c.pathField = slash >= 0 ? file.left(slash) : QString();
    if (!modeMet)
        c.tabMode = QLatin1String(PVLScreencaptureControls::kScreen);
}

QList<WindowMenuItem> windowMenuItems(QList<pvl::WindowInfo> windows)
{
    // The sort works on a by-value copy; being stable, it keeps windows of one owner in the order
    // they came in.
    std::stable_sort(windows.begin(), windows.end(), [](const pvl::WindowInfo& a, const pvl::WindowInfo& b) {
        return a.ownerName.compare(b.ownerName, Qt::CaseInsensitive) < 0;
    });
    QList<WindowMenuItem> out;
    for (const pvl::WindowInfo& w : windows) {
        if (w.bounds.width() <= 0)
            continue;
        const QRectF& b = w.bounds;
        // An untitled window leaves out the title part, giving for example "Editor,
        // {0,25,800,600}, id: 42,". The bounds are rounded to whole numbers for display only.
        const QString title = w.title.isEmpty()
            ? QString::asprintf("%s, {%.f,%.f,%.f,%.f}, id: %lld,", qUtf8Printable(w.ownerName), b.x(), b.y(),
                                b.width(), b.height(), w.windowNumber)
            : QString::asprintf("%s, title: %s, {%.f,%.f,%.f,%.f}, id: %lld, ", qUtf8Printable(w.ownerName),
                                qUtf8Printable(w.title), b.x(), b.y(), b.width(), b.height(), w.windowNumber);
        out << WindowMenuItem{title, w.windowNumber};
    }
    return out;
}

} // namespace PVLScreencaptureOptions
