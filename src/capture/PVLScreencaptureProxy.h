#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class PVLImageEditor;

// One screen capture: hands the option list's tool arguments to the capture tool, then
// does what the list's own words ask (copy the image, upload it with the user's command
// or to the image host, open it in the image editor). Only one capture runs at a time in
// the whole program. Made as a shared object for every capture; it keeps itself alive
// until its capture has ended. Started on the main thread; the copy and the follow-ups
// run there too.
class PVLScreencaptureProxy : public std::enable_shared_from_this<PVLScreencaptureProxy>
{
public:
    // The image host's answer (a QVariantMap) after an upload to it, the file name after
    // the user's command, nothing otherwise.
    using FinishedCallback = std::function<void(const QVariant& result)>;

    static constexpr const char* kEditInPVL = "PVLEditInPVL";
    static constexpr const char* kUploadToImgur = "PVLUploadToImgur";
    static constexpr const char* kRunTerminalCommand = "PVLRunTerminalCommand";
    static constexpr const char* kAdditionallyCopyToClipboard = "PVLAdditionallyCopyToClipboard";

    static std::shared_ptr<PVLScreencaptureProxy> create();
    ~PVLScreencaptureProxy();

    // Starts the capture. Refused without a date format (a null string) or with fewer than
    // two elements, while another capture runs, or when no file argument is left; a
    // request refused while another runs gets no callback, the others get it at once
    // (logged). Returns the empty string in every case.
    QString startScreencaptureWithCommand(const QStringList& command, const QString& format,
                                          FinishedCallback finishedCallback);

    PVLImageEditor* imageEditor() const;
    void setImageEditor(PVLImageEditor* editor);

    // Expands "{datetime}" (the program's clock, in the format), "{random}" (six letters
    // and digits, the same in every place of one template) and a leading "~".
    static QString filenameFromUserInput(const QString& input, const QString& format);
    static QString randomStringWithLength(int length);

    void uploadToImgurFromPath(const QString& path, FinishedCallback finishedCallback);
    void uploadCommandLineToPath(const QString& path, FinishedCallback finishedCallback);
    void runCommand() { }

    // Whether a capture runs now (the application delegate mirrors it).
    static bool alreadyScreenshotting();
    // Whether the completion callback is still to come.
    bool waitsForEnd() const { return bool(m_finished); }
    // The tool arguments the last started capture passed (for those who watch).
    QStringList toolArguments() const { return m_arguments; }

private:
    PVLScreencaptureProxy() = default;
    void terminated();
    void releaseFlag();
    void finish(const QVariant& result);

    QStringList m_arguments;
    QString m_capturePath;
    bool m_copy = false;
    bool m_edit = false;
    bool m_imgur = false;
    bool m_command = false;
    bool m_clipboardCapture = false;
    bool m_ownsFlag = false;
    FinishedCallback m_finished;
    QPointer<PVLImageEditor> m_imageEditor;
};
