#pragma once

#include "platform/desktop/Desktop.h"

#include <QList>
#include <QString>
#include <QStringList>

// The state of the capture configuration window's controls, and the two directions
// between it and the capture option list: the list built from the controls, and a
// stored option string (the list with ";;" after every element) read back into them.
// Text fields hold their text; checkboxes are on or off; pop-ups hold the selected tag.
struct PVLScreencaptureControls
{
    // Tab identifiers, in tab order.
    static constexpr const char* kInteractive = "interactive";
    static constexpr const char* kScreen = "screen";
    static constexpr const char* kRect = "rect";
    static constexpr const char* kWindow = "window";

    QString tabMode = QLatin1String(kScreen);
    bool onlyWindowSelectionMode = false; // "-w"
    bool startInteractionInWindowSelectionMode = false; // "-W"
    bool doNotCaptureAttachedWindows = false; // "-a", interactive tab
    bool doNotCaptureWindowShadow = false; // "-o"
    bool captureScreen = false; // "-S"
    bool onlyMainMonitor = false; // "-m"
    bool cursorAndScreen = false; // "-C", screen tab
    bool cursorAndScreen_rect = false; // "-C", rect tab
    QString xField = QStringLiteral("0");
    QString yField = QStringLiteral("0");
    QString widthField = QStringLiteral("640");
    QString heightField = QStringLiteral("480");
    bool doNotCapture = false; // "-a", window tab
    QString windowNumberField;
    bool dontPlaySounds = false; // "-x"
    bool metaData = false; // "-r"
    bool alsoClipboard = false; // "-c"
    bool delayScreenshot = false; // "-T"
    QString delayTime = QStringLiteral("0");
    double delaySlider = 0;
    int fileType = 0; // 0 png, 1 jpg, 2 pdf, 3 tiff
    int whatToDo = 0; // 1 "-M", 2 "-P", 3 "-B", 4 editor, 5 image host, 6 command; else only saved
    QString openWithTitle = QStringLiteral("Open with app…"); // the title of the item with tag 3
    bool additionallyCopyToCleipboard = false;
    QString fileName = QStringLiteral("Screenshot_{datetime}");
    QString pathField;
    QString dateformat = QStringLiteral("yyyy-MM-dd HH.mm.ss");
    bool showInteractiveToolbar = false; // "-U"
    QString selectedPath;
    QString bundleIdentifier;
};

namespace PVLScreencaptureOptions {

// The file-type words by `fileType` tag.
QString fileTypeWord(int tag);
// The folder the files go to: the path field, else the folder used last, else
// ~/Pictures (expanded).
QString folder(const PVLScreencaptureControls& c);
// The capture option list of the controls, for the given number of displays (without
// the final empty string).
QStringList commandForCurrentlySelectedOptions(const PVLScreencaptureControls& c, int displayCount);
// The list with ";;" after every element.
QString saveableString(const QStringList& command);
// Reads a stored option string and its date format into the controls, which first go
// back to their initial state (the folder used last stays). Nothing changes unless both
// are given.
void setupWithString(PVLScreencaptureControls& c, const QString& string, const QString& dateFormat);

// One item of the window menu: its title and its tag (the window number).
struct WindowMenuItem
{
    QString title;
    qint64 tag = 0;
};
// The menu of the windows on screen, by owner name (case-insensitive), without windows
// of no width.
QList<WindowMenuItem> windowMenuItems(QList<pvl::WindowInfo> windows);

} // namespace PVLScreencaptureOptions
