#pragma once

#include "capture/PVLScreenshotUploadConfigurator.h"

#include <QAction>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class PVLExternalImageEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;

// The window that shows a freshly captured image and offers what to do with it: mark it
// up in the desktop's image editor, copy it, save it (halved for double-density
// captures when wanted), save it elsewhere, mail it, upload it to the image host or with
// the user's command, show it in the file manager. The finish callback runs exactly once
// when the window goes away, whichever way. Main thread.
class PVLImageEditor : public QWidget
{
    Q_OBJECT
public:
    using FinishBlock = std::function<void()>;

    explicit PVLImageEditor(QWidget* parent = nullptr);
    ~PVLImageEditor() override;

    QString imagePath() const { return m_imagePath; }
    void setImagePath(const QString& path) { m_imagePath = path; }
    QImage initialImage() const { return m_initialImage; }
    // The image shown.
    QImage image() const { return m_image; }
    bool uploading() const { return m_uploading; }

    // Keeps the callback and queues the loading step, which shows the window.
    void showWindow(FinishBlock finishedCallback);

    // Actions.
    void openInMarkup();
    void openEditor() { openInMarkup(); }
    void resetToInitialState();
    void copyToClipboard();
    void save();
    void saveAs();
    void saveUpload();
    void uploadToImgurAction();
    void uploadViaCommandLine();
    void sendEmail();
    void showInFinder();
    void openUploadConfigurator();
    void tryRecognizeRetina();
    void enableRetinaResizeByDefault();

    // Writes the shown image to the path, its type told by the path's end (".png",
    // ".jpg"/".jpeg", ".tiff", ".gif"; anything else gets ".png" appended); the written
    // path becomes imagePath. False when the file could not be written.
    bool saveImage(const QString& toPath);
    // The upload the Upload button makes: the command when "PVLIMGURDefault" is off, the
    // image host when an account is connected, else the upload settings.
    void upload();

    // The window's frame for an image of the given point size on the screen under the
    // pointer (the window then lies on the same screen): at least 851 wide, centred,
    // widened to the image plus 130, the image's height plus 190, inset by 50 all round.
    static QRectF windowFrame(const QSizeF& imageSize, const QRectF& screen);

    // The program's folder of temporary images (a screenshot taken from the clipboard).
    static QString temporaryImageFolder();
    // The first image on the general pasteboard (PNG or TIFF); a null image when none.
    static QImage pasteboardImage();
    // Writes the image as a PNG file "Screenshot_<date>.png" in that folder; its path.
    static QString saveTemporaryImage(const QImage& image);
    // Replaces the general pasteboard's contents by the image as PNG.
    static void writeImageToPasteboard(const QImage& image);
    // Image folder -> the folder last chosen in Save As for images from it (this run only).
    static QHash<QString, QString>& directoryPathMapping();
    // How mail and mark-up start outside programs (program, arguments); tests install
    // their own. Answers whether the program started. Mark-up starts the program of
    // "PVLImageMarkupApplication", else the desktop's default application for PNG
    // pictures ("xdg-open" when a starter is installed).
    using ProcessStarter = std::function<bool(const QString& program, const QStringList& arguments)>;
    static void setProcessStarter(ProcessStarter starter);

    // Controls, for the window's users and tests.
    QLabel* imageView() const { return m_imageView; }
    QPushButton* editButton() const { return m_editButton; }
    QCheckBox* resizeRetinaScreenshot() const { return m_resizeRetinaScreenshot; }
    QProgressBar* progressIndicator() const { return m_progressIndicator; }
    QPushButton* filePathButton() const { return m_filePathButton; }
    QLabel* imageSizeLabel() const { return m_imageSizeLabel; }
    QAction* alwaysEnableRetinaDetectionItem() const { return m_alwaysEnableRetinaDetectionItem; }
    QAction* tryRetinaDetectionItem() const { return m_tryRetinaDetectionItem; }
    PVLScreenshotUploadConfigurator* uploadConfigurator() const { return m_uploadConfigurator; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void loadingStep();
    void showImage(const QImage& image);
    void uploadToImgur();
    void uploadCommandLine();
    // The "Saved" alert after a write, with its three answers.
    void tellSaved(const QString& firstButton);
    void tellNotSaved(const QString& path);
    bool isTemporary(const QString& path) const;
    void finish();

    QString m_imagePath;
    QImage m_image;
    QImage m_initialImage;
    FinishBlock m_finishBlock;
    bool m_uploading = false;
    QPointer<PVLScreenshotUploadConfigurator> m_uploadConfigurator;
    QPointer<PVLExternalImageEdit> m_edit;

    QScrollArea* m_scrollArea;
    QLabel* m_imageView;
    QPushButton* m_editButton;
    QCheckBox* m_resizeRetinaScreenshot;
    QProgressBar* m_progressIndicator;
    QPushButton* m_filePathButton;
    QLabel* m_imageSizeLabel;
    QAction* m_alwaysEnableRetinaDetectionItem;
    QAction* m_tryRetinaDetectionItem;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
