/*
 * Shows one captured picture in a window and passes it on to save, copy, mail, edit or upload.
 * showWindow keeps the finish callback and queues loadingStep, which reads the file at
 * m_imagePath, or else takes the pasteboard's picture, and then places the window. m_image is the
 * picture on show and the one that saves write; m_imagePath names the file that mail, uploads and
 * the file manager get, so a change reaches them only through saveImage. An accepted close ends in
 * finish, which runs the callback. Work that answers later holds a weak token or a QPointer,
 * because the window may be gone by then.
 */
#include "capture/PVLImageEditor.h"

#include "actions/PVLTextPlaceholders.h"
#include "app/PVLLog.h"
#include "app/ui/PVLImageHelpers.h"
#include "capture/PVLExternalImageEdit.h"
#include "capture/PVLIMGURUploader.h"
#include "capture/PVLScreenshotUploadConfigurator.h"
#include "platform/core/Clock.h"
#include "platform/core/Paths.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/pasteboard/Pasteboard.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

#include <cmath>

namespace {

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

// Built on the first call and empty until setProcessStarter fills it; an empty starter makes
// startProcess fall back to QProcess.
PVLImageEditor::ProcessStarter& processStarter()
{
    static PVLImageEditor::ProcessStarter starter;
    return starter;
}

// An installed starter takes the place of QProcess completely, and its answer is passed on as it
// is.
bool startProcess(const QString& program, const QStringList& arguments)
{
    if (processStarter())
        return processStarter()(program, arguments);
    return QProcess::startDetached(program, arguments);
}

// An image file with its resolution: a file of 144 dots per inch is a double-density
// picture (two pixels a point), as the capture tool writes them.
QImage withDensity(QImage image)
{
    if (image.isNull())
        return image;
    // Qt keeps dots per metre, and 0.0254 metres make an inch. Whole numbers per metre lose a
    // little: 5669 gives 143.99 dots per inch and 1.9999 after the division, which is why the
    // ratio is rounded to 2 before it is compared.
    const double dpi = image.dotsPerMeterX() * 0.0254;
    const double ratio = std::round(dpi / 72.0);
    // A picture of 72 or 96 dots per inch rounds to 1 and keeps the ratio it came with.
    if (ratio >= 2)
        image.setDevicePixelRatio(ratio);
    return image;
}

// A missing or unreadable file gives a null image, which loadingStep takes as the sign to try the
// pasteboard.
QImage readImage(const QString& path)
{
    return withDensity(QImageReader(path).read());
}

} // namespace

QImage PVLImageEditor::pasteboardImage()
{
    pvl::Pasteboard& pasteboard = pvl::generalPasteboard();
    // PNG is asked for first. Data that is there but cannot be decoded does not end the search:
    // the loop goes on to TIFF.
    for (const char* type : {pvl::Pasteboard::kPNG, pvl::Pasteboard::kTIFF}) {
        const QByteArray data = pasteboard.dataForType(QLatin1String(type));
        if (!data.isEmpty()) {
            QImage image = QImage::fromData(data);
            if (!image.isNull())
                return image;
        }
    }
    return {};
}

namespace {

struct FileType
{
    const char* suffix;
    PVLImageHelpers::PVLBitmapImageFileType type;
};
// Each suffix holds its dot, so a file called "myjpg" does not count as a JPEG. No entry is the
// end of another, so their order does not matter. saveImage compares them with a lower-cased path.
constexpr FileType kFileTypes[] = {
    {".png", PVLImageHelpers::PVLBitmapImageFileType::PNG},   {".jpg", PVLImageHelpers::PVLBitmapImageFileType::JPEG},
    {".jpeg", PVLImageHelpers::PVLBitmapImageFileType::JPEG}, {".tiff", PVLImageHelpers::PVLBitmapImageFileType::TIFF},
    {".gif", PVLImageHelpers::PVLBitmapImageFileType::GIF},
};

// The buttonIndex of the answer is read by tellSaved as a position in the buttons list, so the
// order of the buttons is part of the meaning.
pvl::AlertResponse alert(const QString& title, const QString& text, const QStringList& buttons,
                         pvl::AlertStyle style = pvl::AlertStyle::Warning)
{
    pvl::AlertRequest a;
    a.messageText = title;
    a.informativeText = text;
    a.buttons = buttons;
    a.style = style;
    return pvl::desktop().runModalAlert(a);
}

// Shortens a path for display only; m_imagePath keeps the full one. With the home "/home/ann",
// "/home/ann/a.png" becomes "~/a.png", while "/home/anna/a.png" stays whole because the slash
// after the home folder is compared too.
QString withTilde(const QString& path)
{
    const QString home = pvl::Paths::homeDirectory();
    if (!home.isEmpty() && (path == home || path.startsWith(home + QLatin1Char('/'))))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

} // namespace

// Builds the controls without a picture and without reading the settings; both come in
// loadingStep. The caller sets the image path between construction and showWindow.
PVLImageEditor::PVLImageEditor(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("PVLImageEditor"));
    setWindowTitle(QStringLiteral("Screenshot"));
    setAttribute(Qt::WA_DontShowOnScreen, false);
    auto* layout = new QVBoxLayout(this);
    // The frame is computed from the image; the controls fit in whatever it gives.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(8, 6, 8, 8);
    layout->setSpacing(4);

    auto* top = new QHBoxLayout;
    m_filePathButton = new QPushButton(this);
    m_filePathButton->setFlat(true);
    m_filePathButton->setToolTip(QStringLiteral("Show in the file manager"));
    m_imageSizeLabel = new QLabel(this);
    top->addWidget(m_filePathButton);
    top->addStretch();
    top->addWidget(m_imageSizeLabel);
    layout->addLayout(top);

    m_scrollArea = new QScrollArea(this);
    // The label has no parent here because the scroll area takes ownership of it in setWidget.
    m_imageView = new QLabel;
    m_imageView->setAlignment(Qt::AlignCenter);
    m_scrollArea->setWidget(m_imageView);
    // The label grows to fill the area, so that a small picture sits in the middle; a picture
    // larger than the area gets scroll bars.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_scrollArea, 1);

    m_progressIndicator = new QProgressBar(this);
    // The range is in percent: uploadToImgur multiplies its fraction by 100.
    m_progressIndicator->setRange(0, 100);
    m_progressIndicator->setValue(0);
    m_progressIndicator->setTextVisible(false);
    m_progressIndicator->setFixedHeight(4);
    layout->addWidget(m_progressIndicator);

    auto* buttons = new QHBoxLayout;
    // Makes a button at the next place in the row and binds it to a method of this window. The
    // window is the connection's context, so the connection ends with it. The button is returned
    // for callers that need to keep it.
    auto button = [this, buttons](const QString& title, void (PVLImageEditor::*action)()) {
        auto* b = new QPushButton(title, this);
        QObject::connect(b, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        buttons->addWidget(b);
        return b;
    };
    m_editButton = button(QStringLiteral("Edit"), &PVLImageEditor::openInMarkup);
    button(QStringLiteral("Reset"), &PVLImageEditor::resetToInitialState);
    button(QStringLiteral("Copy"), &PVLImageEditor::copyToClipboard);
    button(QStringLiteral("Mail"), &PVLImageEditor::sendEmail);
    buttons->addStretch();
    m_resizeRetinaScreenshot = new QCheckBox(QStringLiteral("Half size"), this);
    m_resizeRetinaScreenshot->setToolTip(QStringLiteral("Save double-density captures at half their pixel size"));
    buttons->addWidget(m_resizeRetinaScreenshot);
    auto* options = new QToolButton(this);
    options->setText(QStringLiteral("Options"));
    options->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(options);
    m_tryRetinaDetectionItem = menu->addAction(QStringLiteral("Half Size for Double-Density Images"));
    m_tryRetinaDetectionItem->setCheckable(true);
    m_alwaysEnableRetinaDetectionItem = menu->addAction(QStringLiteral("Always Half Size"));
    m_alwaysEnableRetinaDetectionItem->setCheckable(true);
    menu->addSeparator();
    QObject::connect(menu->addAction(QStringLiteral("Upload Settings…")), &QAction::triggered, this,
                     [this] { openUploadConfigurator(); });
    QObject::connect(menu->addAction(QStringLiteral("Upload to Imgur")), &QAction::triggered, this,
                     [this] { uploadToImgurAction(); });
    QObject::connect(menu->addAction(QStringLiteral("Upload with Command")), &QAction::triggered, this,
                     [this] { uploadViaCommandLine(); });
    options->setMenu(menu);
    buttons->addWidget(options);
    button(QStringLiteral("Save As…"), &PVLImageEditor::saveAs);
    button(QStringLiteral("Upload"), &PVLImageEditor::saveUpload);
    auto* saveButton = button(QStringLiteral("Save"), &PVLImageEditor::save);
    saveButton->setDefault(true);
    layout->addLayout(buttons);

    QObject::connect(m_filePathButton, &QPushButton::clicked, this, [this] { showInFinder(); });
    // Both items listen to triggered, not toggled: the setChecked calls in loadingStep do not emit
    // triggered, so loading the settings does not flip them.
    QObject::connect(m_tryRetinaDetectionItem, &QAction::triggered, this, [this] { tryRecognizeRetina(); });
    QObject::connect(m_alwaysEnableRetinaDetectionItem, &QAction::triggered, this,
                     [this] { enableRetinaResizeByDefault(); });
}

PVLImageEditor::~PVLImageEditor()
{
    // The configurator is made without a parent, so no parent deletes it. The QPointer is null
    // when it was never made or is already gone.
    if (m_uploadConfigurator)
        delete m_uploadConfigurator.data();
}

QString PVLImageEditor::temporaryImageFolder()
{
    return pvl::Paths::temporaryDirectory() + QStringLiteral("/com.diduzuro.Pivolan");
}

// Gives a pasteboard picture a file of its own, so that the actions that work on m_imagePath have
// something to name. The path is returned also when the write fails; the failure goes to the log
// and the picture stays in memory.
QString PVLImageEditor::saveTemporaryImage(const QImage& image)
{
    const QString date =
        PVLTextPlaceholders::formatDate(pvl::clock().currentDateTime(), QStringLiteral("yyyy_MM_dd HH_mm_ss"),
                                        defaults().stringForKey(QStringLiteral("PVLLanguageOverride")));
    const QString path = temporaryImageFolder() + QStringLiteral("/Screenshot_%1.png").arg(date);
    // The writer gets its own QImage, so whatever it does to its argument cannot reach the
    // caller's picture.
    QImage copy = image;
    if (!PVLImageHelpers::saveAsImageType(copy, PVLImageHelpers::PVLBitmapImageFileType::PNG, false, path))
        PVLLog("xw", "could not write the clipboard's image to %1", path);
    return path;
}

// One map shared by all editor windows. saveAs fills it and reads it for the folder its panel
// opens in.
QHash<QString, QString>& PVLImageEditor::directoryPathMapping()
{
    static QHash<QString, QString> mapping;
    return mapping;
}

// Takes effect for the processes started afterwards. An empty starter brings back QProcess for
// mail.
void PVLImageEditor::setProcessStarter(ProcessStarter starter)
{
    processStarter() = std::move(starter);
}

// Returns before anything is loaded or shown; the image path is read only when the queued step
// runs.
void PVLImageEditor::showWindow(FinishBlock finishedCallback)
{
    m_finishBlock = std::move(finishedCallback);
    // m_alive dies with the window, so lock() fails afterwards and the queued call does not touch
    // a deleted object.
    std::weak_ptr<int> alive = m_alive;
    pvl::clock().callAfter(0, [this, alive] {
        if (alive.lock())
            loadingStep();
    });
}

QRectF PVLImageEditor::windowFrame(const QSizeF& imageSize, const QRectF& screen)
{
    double width = imageSize.width() < 851 ? 851 : imageSize.width();
    if (width > screen.width())
        width = screen.width() - 50;
    const double x = screen.x() + screen.width() / 2 - width / 2;
    const double y = screen.y() + screen.height() / 2 - imageSize.height() / 2;
    // x was worked out from the width before this step, so the extra 130 goes to the right side. A
    // picture 1000 wide on a screen 1920 wide has x = 460, then the width 1130, and ends as 1030
    // wide at x = 510.
    if (imageSize.width() + 130 > width && screen.width() > width)
        width = imageSize.width() + 130;
    double height = imageSize.height();
    if (screen.height() > height)
        height = imageSize.height() + 190;
    return QRectF(x + 50, y + 50, width - 100, height - 100);
}

// Runs once the clock calls it after showWindow. The picture is shown before the geometry is set,
// and the geometry is set before show(), so the window appears with its content at its final
// place.
void PVLImageEditor::loadingStep()
{
    QImage image = readImage(m_imagePath);
    if (image.isNull()) {
        image = pasteboardImage();
        if (image.isNull()) {
            PVLLog("xw", "no image found, closing...");
            // Qt delivers the close event to a window that is not visible too, so closeEvent still
            // runs the finish callback and the caller learns that nothing was opened.
            hide();
            close();
            return;
        }
        // From here on the temporary file counts as the picture's file, so Save writes to it and
        // saveAs recognises it through isTemporary.
        m_imagePath = saveTemporaryImage(image);
    }
    setWindowFilePath(m_imagePath);
    m_filePathButton->setText(withTilde(m_imagePath));
    // Reset shows this copy, so it must have the same pixel ratio as the loaded picture; with a
    // ratio of 1 a double-density picture would come back at twice its size.
    m_initialImage = image.copy();
    m_initialImage.setDevicePixelRatio(image.devicePixelRatio());

    // The two settings can only tick the box, never untick it. The first one does so for every
    // picture, the second one for pictures of at least 144 dots per inch, which is two pixels a
    // point.
    if (defaults().boolForKey(QStringLiteral("PVLEnableRetinaResizeByDefault"))) {
        m_alwaysEnableRetinaDetectionItem->setChecked(true);
        m_resizeRetinaScreenshot->setChecked(true);
    }
    if (defaults().boolForKey(QStringLiteral("PVLTryRetinaDetection"))) {
        m_tryRetinaDetectionItem->setChecked(true);
        if (PVLImageHelpers::currentDPI(image) >= 144)
            m_resizeRetinaScreenshot->setChecked(true);
    }
    showImage(image);

    // On the screen under the pointer; the main screen when no screen holds it.
    pvl::Desktop& desktop = pvl::desktop();
    // The main screen's frame is the starting value and is kept if the loop finds no screen
    // holding the pointer.
    QRectF screen = desktop.mainScreen().frame;
    const QPointF pointer = desktop.pointerLocation();
    for (const pvl::Screen& s : desktop.screens()) {
        if (s.frame.contains(pointer)) {
            screen = s.frame;
            break;
        }
    }
    const QSizeF points = PVLImageHelpers::pointSize(image);
    setGeometry(windowFrame(points, screen).toRect());
    show();
    raise();
    activateWindow();
    desktop.activateIgnoringOtherApps();
    desktop.setActivationPolicy(pvl::ActivationPolicy::Regular);
    std::weak_ptr<int> alive = m_alive;
    // Brings the window to the front a second time after a tenth of a second. The token covers a
    // window deleted by then, isVisible one that was closed.
    pvl::clock().callAfter(0.1, [this, alive] {
        if (alive.lock() && isVisible())
            raise();
    });
}

// The one place that sets m_image. Loading, Reset and saves from the editor all come through here,
// which keeps the picture on show, the size text and what saveImage writes in step.
void PVLImageEditor::showImage(const QImage& image)
{
    m_image = image;
    m_imageView->setPixmap(QPixmap::fromImage(image));
    const QSizeF points = PVLImageHelpers::pointSize(image);
    m_imageSizeLabel->setText(
        QStringLiteral("Width: %1px Height: %2px")
            .arg(QString::number(points.width(), 'f', 0), QString::number(points.height(), 'f', 0)));
}

void PVLImageEditor::openInMarkup()
{
    if (m_image.isNull()) {
        alert(QStringLiteral("Not Found"), QStringLiteral("Screenshot Error"), {QStringLiteral("OK")});
        return;
    }
    // The editor gets a copy of the shown image, and every save of the copy is shown.
    // The capture's own file is written only by a save.
    QString error;
    PVLExternalImageEdit* edit = PVLExternalImageEdit::start(
        m_image, temporaryImageFolder(), defaults().stringForKey(QStringLiteral("PVLImageMarkupApplication")),
        processStarter(), this, &error);
    // The earlier edit is still untouched here, so a failed start leaves it connected and its
    // saves go on being shown.
    if (!edit) {
        PVLLog("xw", "no edit: %1", error);
        alert(QStringLiteral("The picture could not be edited"), error, {QStringLiteral("OK")});
        return;
    }
    // One edit at a time: an earlier editor's saves no longer count (its copy stays).
    delete m_edit.data();
    m_edit = edit;
    // withDensity works the ratio out again from the edited picture's own resolution.
    // m_initialImage is left alone, so Reset still goes back to the picture as loaded.
    QObject::connect(edit, &PVLExternalImageEdit::edited, this, [this](const QImage& edited) {
        PVLLog("xw", "sharingService:didShareItems:");
        showImage(withDensity(edited));
    });
}

bool PVLImageEditor::event(QEvent* e)
{
    // The user came back from the editor: what it saved is shown, also when its saves
    // were not seen.
    if (e->type() == QEvent::WindowActivate && m_edit)
        m_edit->checkForChanges();
    return QWidget::event(e);
}

// Changes the picture on show but not the file, which stays as last saved. A running edit stays
// connected, so its next save replaces the picture again.
void PVLImageEditor::resetToInitialState()
{
    showImage(m_initialImage);
}

// There is no picture until loadingStep has run; the pasteboard then keeps what it has.
void PVLImageEditor::copyToClipboard()
{
    if (m_image.isNull())
        return;
    writeImageToPasteboard(m_image);
}

// Needs no window: the in-process capture tool calls it too for captures that go to the clipboard.
// The old contents are cleared first, so no other form of an earlier copy stays beside the new
// PNG.
void PVLImageEditor::writeImageToPasteboard(const QImage& image)
{
    pvl::Pasteboard& pasteboard = pvl::generalPasteboard();
    pasteboard.clearContents();
    pasteboard.writeObjects(
        {pvl::PasteboardItem{{QString::fromLatin1(pvl::Pasteboard::kPNG), PVLImageHelpers::pngData(image)}}});
}

bool PVLImageEditor::saveImage(const QString& toPath)
{
    // The path changes before the write and stays changed when the write fails, which is why
    // callers can give m_imagePath to tellNotSaved as the path that was tried.
    m_imagePath = toPath;
    // Only the comparison is in lower case: "Shot.JPG" is written as a JPEG and keeps its name.
    const QString lower = m_imagePath.toLower();
    PVLImageHelpers::PVLBitmapImageFileType type = PVLImageHelpers::PVLBitmapImageFileType::PNG;
    bool known = false;
    for (const FileType& t : kFileTypes) {
        if (lower.endsWith(QLatin1String(t.suffix))) {
            type = t.type;
            known = true;
            break;
        }
    }
    // The type is still PNG here, so name and content agree: "shot.webp" becomes "shot.webp.png".
    if (!known)
        m_imagePath += QStringLiteral(".png");
    // Halving is left to the writer and done on a copy, so the window goes on showing the full
    // picture and a later save starts from it.
    QImage copy = m_image;
    const bool ok = PVLImageHelpers::saveAsImageType(copy, type, m_resizeRetinaScreenshot->isChecked(), m_imagePath);
    setWindowFilePath(m_imagePath);
    m_filePathButton->setText(withTilde(m_imagePath));
    return ok;
}

void PVLImageEditor::tellNotSaved(const QString& path)
{
    PVLLog("xw", "could not save %1", path);
    alert(QStringLiteral("Not Saved"), QStringLiteral("The screenshot could not be saved to %1").arg(path),
          {QStringLiteral("OK")});
}

// The first button closes the window whatever its text is; the callers only word it differently.
// An index other than 0, 1 or 2 leaves the window open.
void PVLImageEditor::tellSaved(const QString& firstButton)
{
    const pvl::AlertResponse answer =
        alert(QStringLiteral("Saved"), QStringLiteral("The screenshot was saved to %1").arg(m_imagePath),
              {firstButton, QStringLiteral("Upload To Server"), QStringLiteral("Open Folder")},
              pvl::AlertStyle::Informational);
    PVLLog("xw", "answer %1", answer.buttonIndex);
    if (answer.buttonIndex == 0)
        close();
    else if (answer.buttonIndex == 1)
        upload();
    else if (answer.buttonIndex == 2)
        showInFinder();
}

// Writes over the file the picture came from, unless an earlier save moved m_imagePath. After a
// failure the window stays open, so the picture is not lost.
void PVLImageEditor::save()
{
    if (!saveImage(m_imagePath)) {
        tellNotSaved(m_imagePath);
        return;
    }
    tellSaved(QStringLiteral("OK, Close"));
}

// Compares text only. The slash at the end keeps out a neighbouring folder whose name merely
// begins the same way.
bool PVLImageEditor::isTemporary(const QString& path) const
{
    return path.startsWith(temporaryImageFolder() + QLatin1Char('/'));
}

void PVLImageEditor::saveAs()
{
    pvl::SavePanelRequest panel;
    panel.fileName = QFileInfo(m_imagePath).fileName();
    // Both values are taken before the panel opens, because saveImage changes m_imagePath and the
    // map needs the folder the picture came from.
    const bool temporary = isTemporary(m_imagePath);
    const QString folder = QFileInfo(m_imagePath).absolutePath();
    // A picture from the temporary folder is offered the desktop. For others, once a picture from
    // /a was saved to /b, the next one from /a opens the panel in /b; without an entry it opens in
    // /a.
    panel.directory = temporary ? pvl::Paths::desktopDirectory() : directoryPathMapping().value(folder, folder);
    std::weak_ptr<int> alive = m_alive;
    pvl::desktop().beginSavePanel(panel, [this, alive, temporary, folder](const pvl::SavePanelResponse& response) {
        // The answer may come after the window is gone, and a cancelled panel changes nothing, not
        // even the remembered folder.
        if (!alive.lock() || !response.ok)
            return;
        if (!temporary)
            directoryPathMapping().insert(folder, QFileInfo(response.path).absolutePath());
        if (!saveImage(response.path)) {
            tellNotSaved(m_imagePath);
            return;
        }
        tellSaved(QStringLiteral("Close"));
    });
}

// The uploads read the file at m_imagePath and not m_image, so the picture on show has to be
// written first.
void PVLImageEditor::saveUpload()
{
    if (!saveImage(m_imagePath)) {
        tellNotSaved(m_imagePath);
        return;
    }
    upload();
}

void PVLImageEditor::upload()
{
    if (!defaults().boolForKey(QStringLiteral("PVLIMGURDefault")))
        uploadCommandLine();
    else if (!defaults().stringForKey(QStringLiteral("PVLIMGURAccountID")).isEmpty())
        uploadToImgur();
    else
        openUploadConfigurator();
}

// Goes to the image host whatever "PVLIMGURDefault" says. The picture is saved before the account
// is looked at, so it is on disk even when the settings window opens instead.
void PVLImageEditor::uploadToImgurAction()
{
    if (!saveImage(m_imagePath)) {
        tellNotSaved(m_imagePath);
        return;
    }
    if (!defaults().stringForKey(QStringLiteral("PVLIMGURAccountID")).isEmpty())
        uploadToImgur();
    else
        openUploadConfigurator();
}

void PVLImageEditor::uploadToImgur()
{
    m_uploading = true;
    QFile file(m_imagePath);
    // A file that cannot be opened gives empty bytes and the uploader is called all the same, so
    // the end comes through its callback in this case too.
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // The upload can outlast the window, so both callbacks ask the QPointer before they touch it.
    QPointer<PVLImageEditor> self(this);
    PVLIMGURUploader().uploadScreenshot(
        bytes, QFileInfo(m_imagePath).fileName(),
        [self](double fraction) {
            if (self)
                self->m_progressIndicator->setValue(int(fraction * 100));
        },
        [self](const QVariantMap&, const QString&) {
            if (!self)
                return;
            // The flag is cleared before close(), so the finish callback already sees an editor
            // that is not uploading.
            self->m_uploading = false;
            self->close();
        });
}

void PVLImageEditor::uploadViaCommandLine()
{
    if (!defaults().stringForKey(QStringLiteral("PVLScreenshotUploadCommand")).isEmpty())
        uploadCommandLine();
    else
        openUploadConfigurator();
}

// Sends the file as it is on disk; saving first is up to the caller.
void PVLImageEditor::uploadCommandLine()
{
    m_uploading = true;
    // The command reports only its end, not a fraction, so the bar stands at a fixed 20 while it
    // runs.
    m_progressIndicator->setValue(20);
    QPointer<PVLImageEditor> self(this);
    PVLIMGURUploader().uploadViaCommandLineWithFilePath(m_imagePath, [self](const QString&) {
        if (!self)
            return;
        self->m_uploading = false;
        self->close();
    });
}

// One configurator for each editor window, used again as long as it exists. The QPointer turns
// null when it is deleted, and the next call then makes a new one.
void PVLImageEditor::openUploadConfigurator()
{
    if (!m_uploadConfigurator)
        m_uploadConfigurator = new PVLScreenshotUploadConfigurator;
    m_uploadConfigurator->showWindow();
}

// Attaches the file at m_imagePath, so an edit is in the mail only after a save. A false answer
// means that the program did not start; it tells nothing about the sending.
void PVLImageEditor::sendEmail()
{
    if (!startProcess(QStringLiteral("xdg-email"), {QStringLiteral("--attach"), m_imagePath}))
        PVLLog("xw", "could not start xdg-email");
}

void PVLImageEditor::showInFinder()
{
    pvl::desktop().revealInFileManager(m_imagePath);
}

// The click has already toggled the item, so the mark is set again from the stored value to keep
// the two equal. The "Half size" box of this window does not change; loadingStep reads the setting
// for the next picture.
void PVLImageEditor::tryRecognizeRetina()
{
    const bool on = defaults().boolForKey(QStringLiteral("PVLTryRetinaDetection"));
    defaults().setBool(QStringLiteral("PVLTryRetinaDetection"), !on);
    m_tryRetinaDetectionItem->setChecked(!on);
}

// Works like tryRecognizeRetina: the stored value leads, the menu mark follows, and the box
// changes only at the next loading.
void PVLImageEditor::enableRetinaResizeByDefault()
{
    const bool on = defaults().boolForKey(QStringLiteral("PVLEnableRetinaResizeByDefault"));
    defaults().setBool(QStringLiteral("PVLEnableRetinaResizeByDefault"), !on);
    m_alwaysEnableRetinaDetectionItem->setChecked(!on);
}

void PVLImageEditor::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    // A refused close leaves the window open, so the callback has to wait for one that is
    // accepted.
    if (event->isAccepted())
        finish();
}

void PVLImageEditor::finish()
{
    if (!m_finishBlock)
        return;
    // The callback is moved out and the member cleared before the call. A callback that closes the
    // window again then finds nothing to run, and one that deletes the window does not destroy the
    // function it is running in. A moved-from std::function need not be empty, hence the explicit
    // null.
    const FinishBlock block = std::move(m_finishBlock);
    m_finishBlock = nullptr;
    block();
}
