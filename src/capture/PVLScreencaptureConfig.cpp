/*
 * Builds and runs the dialog in which screenshot options are chosen, either for a one-off capture
 * or as the stored action of a gesture. The widgets hold the state, and a plain controls value
 * carries it in and out, so the option strings are read and written by PVLScreencaptureOptions
 * without touching a widget. Loading goes from string to controls to widgets; capturing and saving
 * go the other way, from widgets to controls to a command list or a saveable string. The
 * constructor must have created every widget before controls are first applied. Capturing hands
 * the command to a proxy that reports back later, while saving writes the strings into the gesture
 * and ends the dialog.
 */
#include "capture/PVLScreencaptureConfig.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "capture/PVLScreencaptureProxy.h"
#include "capture/PVLScreenshotUploadConfigurator.h"
#include "model/Gesture.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The position in this array is the tab index: the constructor must add its tabs in the same
// order, as controls() and setControls() translate between index and name through it.
const char* const kTabs[] = {PVLScreencaptureControls::kInteractive, PVLScreencaptureControls::kScreen,
                             PVLScreencaptureControls::kRect, PVLScreencaptureControls::kWindow};

// Delay slider steps: tenths of a second up to a minute.
constexpr int kSliderSteps = 10;

// Selects by the item's stored number, not its position. A number no item carries leaves the
// present choice alone, so an unknown value in a stored option string can't empty the box.
void selectTag(QComboBox* box, int tag)
{
    const int index = box->findData(tag);
    if (index >= 0)
        box->setCurrentIndex(index);
}

} // namespace

// The dialog is only the first parent; adding the box to a tab page's layout moves it to that
// page, which then owns it.
QCheckBox* PVLScreencaptureConfig::checkbox(const QString& title)
{
    return new QCheckBox(title, this);
}

// A null gesture means a one-off capture. Whether there is one is fixed here in m_modalConfig,
// which decides if Save and Cancel are shown and if taking a screenshot closes the dialog.
PVLScreencaptureConfig::PVLScreencaptureConfig(Gesture* gesture, QWidget* parent)
    : QDialog(parent), m_gesture(gesture), m_modalConfig(gesture != nullptr)
{
    setWindowTitle(QStringLiteral("Screenshot Options"));
    auto* layout = new QVBoxLayout(this);

    m_tabMode = new QTabWidget(this);
    auto* interactive = new QWidget;
    auto* il = new QVBoxLayout(interactive);
    il->addWidget(m_onlyWindowSelectionMode = checkbox(QStringLiteral("Only select windows")));
    il->addWidget(m_startInteractionInWindowSelectionMode = checkbox(QStringLiteral("Start in window selection")));
    il->addWidget(m_doNotCaptureAttachedWindows = checkbox(QStringLiteral("Do not capture attached windows")));
    il->addWidget(m_doNotCaptureWindowShadow = checkbox(QStringLiteral("Do not capture the window shadow")));
    il->addWidget(m_captureScreen = checkbox(QStringLiteral("Capture the whole screen")));
    il->addStretch();
    m_tabMode->addTab(interactive, QStringLiteral("Interactive"));

    auto* screen = new QWidget;
    auto* sl = new QVBoxLayout(screen);
    sl->addWidget(m_onlyMainMonitor = checkbox(QStringLiteral("Only the main display")));
    sl->addWidget(m_cursorAndScreen = checkbox(QStringLiteral("Capture the pointer")));
    sl->addStretch();
    m_tabMode->addTab(screen, QStringLiteral("Screen"));

    auto* rect = new QWidget;
    auto* rl = new QFormLayout(rect);
    // Negative values are let through because a display left of or above the main one has negative
    // desktop coordinates. The validator is a child of its field and is deleted with it.
    const auto numberField = [this] {
        auto* f = new QLineEdit(this);
        f->setValidator(new QIntValidator(-100000, 100000, f));
        return f;
    };
    rl->addRow(QStringLiteral("X:"), m_xField = numberField());
    rl->addRow(QStringLiteral("Y:"), m_yField = numberField());
    rl->addRow(QStringLiteral("Width:"), m_widthField = numberField());
    rl->addRow(QStringLiteral("Height:"), m_heightField = numberField());
    rl->addRow(m_cursorAndScreen_rect = checkbox(QStringLiteral("Capture the pointer")));
    m_tabMode->addTab(rect, QStringLiteral("Rectangle"));

    auto* window = new QWidget;
    auto* wl = new QFormLayout(window);
    m_windowListButton = new QComboBox(this);
    m_windowListButton->setPlaceholderText(QStringLiteral("Choose a window"));
    wl->addRow(QStringLiteral("Window:"), m_windowListButton);
    wl->addRow(QStringLiteral("Window number:"), m_windowNumberField = new QLineEdit(this));
    // A separate box from the one with the same title on the interactive tab; each tab keeps its
    // own state, and both are carried in the controls. The two pointer boxes are split in the same
    // way.
    wl->addRow(m_doNotCapture = checkbox(QStringLiteral("Do not capture attached windows")));
    m_tabMode->addTab(window, QStringLiteral("Window"));
    layout->addWidget(m_tabMode);
    // The activated signal comes only from a choice by the user, so refilling the list in
    // reloadWindowList() doesn't overwrite a window number already in the field.
    connect(m_windowListButton, &QComboBox::activated, this,
            [this](int index) { selectWindow(m_windowListButton->itemData(index).toLongLong()); });

    auto* general = new QGridLayout;
    general->addWidget(m_dontPlaySounds = checkbox(QStringLiteral("No sound")), 0, 0);
    general->addWidget(m_metaData = checkbox(QStringLiteral("No resolution in the file")), 0, 1);
    general->addWidget(m_alsoClipboard = checkbox(QStringLiteral("To the clipboard instead of a file")), 1, 0);
    general->addWidget(m_additionallyCopyToCleipboard = checkbox(QStringLiteral("Also copy to the clipboard")), 1, 1);
    auto* delay = new QHBoxLayout;
    delay->addWidget(m_delayScreenshot = checkbox(QStringLiteral("Delay (seconds):")));
    delay->addWidget(m_delayTime = new QLineEdit(this));
    m_delaySlider = new QSlider(Qt::Horizontal, this);
    // The slider counts whole tenths, 0 to 600, since QSlider holds integers only; 25 stands for
    // 2.5 seconds.
    m_delaySlider->setRange(0, 60 * kSliderSteps);
    delay->addWidget(m_delaySlider);
    general->addLayout(delay, 2, 0, 1, 2);
    layout->addLayout(general);
    // The text follows the slider only while the user works the slider. Without this test, typing
    // 2.57 would move the slider to 26, and that would at once rewrite the text as 2.6.
    connect(m_delaySlider, &QSlider::valueChanged, this, [this](int v) {
        if (m_delaySlider->hasFocus() || m_delaySlider->isSliderDown())
            m_delayTime->setText(QString::number(double(v) / kSliderSteps));
    });
    connect(m_delayTime, &QLineEdit::textEdited, this, [this](const QString& text) {
        const double value = text.toDouble();
        m_delaySlider->setValue(std::isfinite(value) ? int(std::lround(value * kSliderSteps)) : 0);
    });

    auto* form = new QFormLayout;
    m_fileType = new QComboBox(this);
    const char* const types[] = {"PNG", "JPG", "PDF", "TIFF"};
    // The stored number is what the controls carry as the file type, 0 for PNG up to 3 for TIFF,
    // so reordering the names changes the meaning of the numbers.
    for (int i = 0; i < 4; ++i)
        m_fileType->addItem(QLatin1String(types[i]), i);
    form->addRow(QStringLiteral("File type:"), m_fileType);
    m_whatToDo = new QComboBox(this);
    const char* const choices[] = {"Only save",
                                   "Mail it",
                                   "Open it",
                                   "Open with app…",
                                   "Edit in Pivolan",
                                   "Upload to Imgur",
                                   "Upload with your command"};
    // Here too the position is stored as the item's number. Entry 3 is special: its title is
    // rewritten to show the chosen application, and controls(), setControls() and
    // chooseApplication() all address it by that fixed index.
    for (int i = 0; i < 7; ++i)
        m_whatToDo->addItem(QLatin1String(choices[i]), i);
    auto* after = new QHBoxLayout;
    after->addWidget(m_whatToDo, 1);
    auto* chooseApp = new QPushButton(QStringLiteral("Choose App…"), this);
    connect(chooseApp, &QPushButton::clicked, this, &PVLScreencaptureConfig::chooseApplication);
    after->addWidget(chooseApp);
    auto* uploadSettings = new QPushButton(QStringLiteral("Upload Settings…"), this);
    connect(uploadSettings, &QPushButton::clicked, this, &PVLScreencaptureConfig::configureIMGUR);
    after->addWidget(uploadSettings);
    form->addRow(QStringLiteral("After the capture:"), after);
    form->addRow(QStringLiteral("File name:"), m_fileName = new QLineEdit(this));
    auto* path = new QHBoxLayout;
    path->addWidget(m_pathField = new QLineEdit(this), 1);
    auto* pathButton = new QPushButton(QStringLiteral("Choose…"), this);
    connect(pathButton, &QPushButton::clicked, this, &PVLScreencaptureConfig::choosePath);
    path->addWidget(pathButton);
    form->addRow(QStringLiteral("Folder:"), path);
    form->addRow(QStringLiteral("Date format:"), m_dateformat = new QLineEdit(this));
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    auto* capture = new QPushButton(QStringLiteral("Take Screenshot"), this);
    connect(capture, &QPushButton::clicked, this, &PVLScreencaptureConfig::takeScreenshot);
    buttons->addWidget(capture);
    buttons->addStretch();
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    connect(m_cancelButton, &QPushButton::clicked, this, &PVLScreencaptureConfig::cancel);
    buttons->addWidget(m_cancelButton);
    m_saveButton = new QPushButton(QStringLiteral("Save"), this);
    m_saveButton->setDefault(true);
    connect(m_saveButton, &QPushButton::clicked, this, &PVLScreencaptureConfig::save);
    buttons->addWidget(m_saveButton);
    layout->addLayout(buttons);

    // The window has loaded: the initial controls, the row's options, the window menu.
    setControls(PVLScreencaptureControls());
    // Runs after the defaults are in place, since the strings are applied on top of the controls
    // as they stand. The launch path holds the option string and the additional string the date
    // format, the same pairing save() writes.
    if (m_gesture)
        setupWithString(m_gesture->launchPath(), m_gesture->additionalString());
    reloadWindowList();
    m_saveButton->setVisible(m_modalConfig);
    m_cancelButton->setVisible(m_modalConfig);
}

PVLScreencaptureConfig::~PVLScreencaptureConfig() = default;

// Takes a snapshot of the widgets, and is the counterpart of setControls(). An option added to one
// must be added to the other, or it is lost when setupWithString() reads the controls and sets
// them again.
PVLScreencaptureControls PVLScreencaptureConfig::controls() const
{
    PVLScreencaptureControls c;
    // The current index is -1 when a tab widget has no page; the clamp keeps the array access
    // within its four names.
    c.tabMode = QLatin1String(kTabs[std::clamp(m_tabMode->currentIndex(), 0, 3)]);
    c.onlyWindowSelectionMode = m_onlyWindowSelectionMode->isChecked();
    c.startInteractionInWindowSelectionMode = m_startInteractionInWindowSelectionMode->isChecked();
    c.doNotCaptureAttachedWindows = m_doNotCaptureAttachedWindows->isChecked();
    c.doNotCaptureWindowShadow = m_doNotCaptureWindowShadow->isChecked();
    c.captureScreen = m_captureScreen->isChecked();
    c.onlyMainMonitor = m_onlyMainMonitor->isChecked();
    c.cursorAndScreen = m_cursorAndScreen->isChecked();
    c.cursorAndScreen_rect = m_cursorAndScreen_rect->isChecked();
    c.xField = m_xField->text();
    c.yField = m_yField->text();
    c.widthField = m_widthField->text();
    c.heightField = m_heightField->text();
    c.doNotCapture = m_doNotCapture->isChecked();
    c.windowNumberField = m_windowNumberField->text();
    c.dontPlaySounds = m_dontPlaySounds->isChecked();
    c.metaData = m_metaData->isChecked();
    c.alsoClipboard = m_alsoClipboard->isChecked();
    c.delayScreenshot = m_delayScreenshot->isChecked();
    c.delayTime = m_delayTime->text();
    c.delaySlider = double(m_delaySlider->value()) / kSliderSteps;
    // With nothing selected the data is an invalid variant, which reads as 0: PNG here, and saving
    // only for the choice below.
    c.fileType = m_fileType->currentData().toInt();
    c.whatToDo = m_whatToDo->currentData().toInt();
    c.openWithTitle = m_whatToDo->itemText(3);
    c.additionallyCopyToCleipboard = m_additionallyCopyToCleipboard->isChecked();
    c.fileName = m_fileName->text();
    c.pathField = m_pathField->text();
    c.dateformat = m_dateformat->text();
    // This value, the selected path and the bundle identifier have no widget of their own. They
    // are kept in members and copied through, so that reading and setting the controls preserves
    // them.
    c.showInteractiveToolbar = m_showInteractiveToolbar;
    c.selectedPath = m_selectedPath;
    c.bundleIdentifier = m_bundleIdentifier;
    return c;
}

// Overwrites every option the dialog holds, so a caller that wants to change only some must start
// from controls(), as setupWithString() does.
void PVLScreencaptureConfig::setControls(const PVLScreencaptureControls& c)
{
    // A name that matches none of the four leaves the current tab showing.
    for (int i = 0; i < 4; ++i)
        if (c.tabMode == QLatin1String(kTabs[i]))
            m_tabMode->setCurrentIndex(i);
    m_onlyWindowSelectionMode->setChecked(c.onlyWindowSelectionMode);
    m_startInteractionInWindowSelectionMode->setChecked(c.startInteractionInWindowSelectionMode);
    m_doNotCaptureAttachedWindows->setChecked(c.doNotCaptureAttachedWindows);
    m_doNotCaptureWindowShadow->setChecked(c.doNotCaptureWindowShadow);
    m_captureScreen->setChecked(c.captureScreen);
    m_onlyMainMonitor->setChecked(c.onlyMainMonitor);
    m_cursorAndScreen->setChecked(c.cursorAndScreen);
    m_cursorAndScreen_rect->setChecked(c.cursorAndScreen_rect);
    m_xField->setText(c.xField);
    m_yField->setText(c.yField);
    m_widthField->setText(c.widthField);
    m_heightField->setText(c.heightField);
    m_doNotCapture->setChecked(c.doNotCapture);
    m_windowNumberField->setText(c.windowNumberField);
    m_dontPlaySounds->setChecked(c.dontPlaySounds);
    m_metaData->setChecked(c.metaData);
    m_alsoClipboard->setChecked(c.alsoClipboard);
    m_delayScreenshot->setChecked(c.delayScreenshot);
    m_delayTime->setText(c.delayTime);
    // Clamped to the slider's minute before scaling: 2.5 gives 25, and 75 gives 600. The text
    // field set just before keeps its own wording, because the slider's handler ignores changes
    // made while the user isn't on it.
    m_delaySlider->setValue(int(std::lround(std::clamp(c.delaySlider, 0.0, 60.0) * kSliderSteps)));
    selectTag(m_fileType, c.fileType);
    selectTag(m_whatToDo, c.whatToDo);
    m_whatToDo->setItemText(3, c.openWithTitle);
    m_additionallyCopyToCleipboard->setChecked(c.additionallyCopyToCleipboard);
    m_fileName->setText(c.fileName);
    m_pathField->setText(c.pathField);
    m_dateformat->setText(c.dateformat);
    m_showInteractiveToolbar = c.showInteractiveToolbar;
    m_selectedPath = c.selectedPath;
    m_bundleIdentifier = c.bundleIdentifier;
}

// Goes through a copy of the current controls, so an option the string's reader doesn't set keeps
// the value it has in the dialog.
void PVLScreencaptureConfig::setupWithString(const QString& string, const QString& dateFormat)
{
    PVLScreencaptureControls c = controls();
    PVLScreencaptureOptions::setupWithString(c, string, dateFormat);
    setControls(c);
}

// Built afresh from the widgets on each call, with the number of displays connected at that
// moment.
QStringList PVLScreencaptureConfig::commandForCurrentlySelectedOptions() const
{
    return PVLScreencaptureOptions::commandForCurrentlySelectedOptions(controls(),
                                                                       int(pvl::desktop().screens().size()));
}

// Derived from the same command list that a capture runs, so the stored options and the executed
// ones come from one place.
QString PVLScreencaptureConfig::saveableString() const
{
    return PVLScreencaptureOptions::saveableString(commandForCurrentlySelectedOptions());
}

// The list is a snapshot of the open windows: it is cleared and filled anew, and each item carries
// its window's number for selectWindow().
void PVLScreencaptureConfig::reloadWindowList()
{
    m_windowListButton->clear();
    for (const PVLScreencaptureOptions::WindowMenuItem& item :
         PVLScreencaptureOptions::windowMenuItems(pvl::desktop().windowList()))
        m_windowListButton->addItem(item.title, item.tag);
}

void PVLScreencaptureConfig::selectWindow(qint64 windowNumber)
{
    m_windowNumberField->setText(QString::number(windowNumber));
}

// The folder must be copied into m_selectedPath first, because the command is built from
// controls(), which reads that member. An empty field keeps the folder selected earlier.
void PVLScreencaptureConfig::takeScreenshot()
{
    // The path field's folder is the one used from now on.
    if (!m_pathField->text().isEmpty())
        m_selectedPath = m_pathField->text();
    // The options are remembered for every capture started here, with or without a gesture, and
    // before the capture runs, so a cancelled one is remembered too.
    pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    defaults.setObject(QStringLiteral("PVLLastScreenshotDateFormat"), m_dateformat->text());
    defaults.setObject(QStringLiteral("PVLLastScreenshotOptions"), saveableString());
    // A one-off dialog leaves the screen before the capture starts; one opened for a gesture
    // stays, so its options can still be saved.
    if (!m_modalConfig)
        close();
    // Held in a member because the capture outlasts this method; a local would let go of the proxy
    // on return.
    m_screencaptureProxy = PVLScreencaptureProxy::create();
    // The capture may end after the dialog has been destroyed. The guarded pointer is null by
    // then, and the callback does nothing instead of touching a dead object.
    QPointer<PVLScreencaptureConfig> self(this);
    m_screencaptureProxy->startScreencaptureWithCommand(commandForCurrentlySelectedOptions(), m_dateformat->text(),
                                                        [self](const QVariant&) {
                                                            if (self)
                                                                self->m_screencaptureProxy.reset();
                                                        });
}

// The folder is taken over before saveableString() is called, for the same reason as in
// takeScreenshot().
void PVLScreencaptureConfig::save()
{
    if (!m_pathField->text().isEmpty())
        m_selectedPath = m_pathField->text();
    // Both strings are also kept in the dialog, and are set even when there is no gesture to write
    // them to.
    m_actionString = saveableString();
    m_dateFormatString = m_dateformat->text();
    // All three values are set before saveAction() is called, so it runs with the gesture
    // complete. Without an application delegate the gesture is still changed, but that call is
    // left out.
    if (m_gesture) {
        m_gesture->setAdditionalString(m_dateFormatString);
        m_gesture->setLaunchPath(m_actionString);
        m_gesture->setAction(kConfigurableCaptureAction);
        if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
            delegate->saveAction();
    }
    done(kSaved);
}

void PVLScreencaptureConfig::cancel()
{
    done(kCancelled);
}

// Only fills the text field; the folder takes effect when a capture is taken or the options are
// saved. Dismissing the panel sends no fileSelected, so the field then keeps its text.
void PVLScreencaptureConfig::choosePath()
{
    auto* panel = new QFileDialog(this, QStringLiteral("Choose a Folder"), QDir::homePath());
    // open() returns at once, so the panel must live on the heap and delete itself when closed.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString& folder) { m_pathField->setText(folder); });
    panel->open();
}

void PVLScreencaptureConfig::chooseApplication()
{
    // Applications are desktop entries; the one chosen is named by its entry's name.
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    // Qt lists the user's own folder first and the shared ones after it, so the last is a
    // system-wide folder; the fixed path serves when the list is empty.
    auto* panel = new QFileDialog(this, QStringLiteral("Choose an Application"),
                                  folders.isEmpty() ? QStringLiteral("/usr/share/applications") : folders.last(),
                                  QStringLiteral("Applications (*.desktop)"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFile);
    connect(panel, &QFileDialog::fileSelected, this, [this](const QString& file) {
        // Removes only the last suffix, as entry names often contain dots:
        // "org.demo.viewer.desktop" gives "org.demo.viewer", where baseName() would give just
        // "org".
        m_bundleIdentifier = QFileInfo(file).completeBaseName();
        // Changes the entry's title but doesn't select it; the user still picks the action in the
        // box.
        m_whatToDo->setItemText(3, QStringLiteral("Open with app %1").arg(m_bundleIdentifier));
    });
    panel->open();
}

// The settings window is created on first use and reused afterwards.
void PVLScreencaptureConfig::configureIMGUR()
{
    if (!m_uploadConfigurator)
        m_uploadConfigurator = new PVLScreenshotUploadConfigurator(this);
    m_uploadConfigurator->showWindow();
}

// configureIMGUR() has to come first: it makes sure the settings window exists before its tab is
// switched.
void PVLScreencaptureConfig::configureTerminalCommand()
{
    configureIMGUR();
    m_uploadConfigurator->selectTerminalTab();
}
