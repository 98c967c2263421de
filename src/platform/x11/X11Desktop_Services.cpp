// Alerts, notifications, activation, links and files on a real desktop.

#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11PlainTitle.h"

#include "platform/core/Clock.h"
#include "platform/core/MainThread.h"
#include "platform/gio/DesktopEntryLauncher.h"
#include "platform/notify/UserNotificationCenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QMimeDatabase>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <thread>

namespace pvl {

namespace {

// A bus call that hangs must not stall the program for long.
constexpr int kFileManagerTimeoutMs = 2000;

// Whether the application started; why not goes to the log.
bool launchOutcome(const DesktopEntryLauncher::Result& result)
{
    if (!result.started)
        qWarning("Nothing started: %s.", qPrintable(result.message));
    return result.started;
}

} // namespace

AlertResponse X11Desktop::runModalAlert(const AlertRequest& alert)
{
    // The user answers; nothing is chosen on their behalf. Called off the main thread,
    // the alert still shows there.
    AlertResponse response;
    MainThread::runSync([&] {
        QMessageBox box;
        // The message names the window too, so that the user (and a tool) tells alerts
        // apart in the task bar.
        box.setWindowTitle(alert.messageText.isEmpty() ? QApplication::applicationName() : alert.messageText);
        box.setIcon(alert.style == AlertStyle::Informational  ? QMessageBox::Information
                        : alert.style == AlertStyle::Critical ? QMessageBox::Critical
                                                              : QMessageBox::Warning);
        box.setText(alert.messageText);
        box.setInformativeText(alert.informativeText);
        // Buttons without a title are not shown; the others keep their index.
        QHash<QAbstractButton*, int> indexOf;
        QAbstractButton* first = nullptr;
        for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
            const QString& title = alert.buttons[i];
            if (title.isEmpty())
                continue;
            // The first button is the default one; a "Cancel" also answers the Escape key.
            const auto role = !first
                ? QMessageBox::AcceptRole
                : (title == QLatin1String("Cancel") ? QMessageBox::RejectRole : QMessageBox::ActionRole);
            QAbstractButton* b = box.addButton(plainWidgetTitle(title), role);
            indexOf.insert(b, int(i));
            if (!first)
                first = b;
        }
        if (!first)
            indexOf.insert(first = box.addButton(QMessageBox::Ok), 0);
        box.setDefaultButton(qobject_cast<QPushButton*>(first));
        if (alert.hasSuppressionCheckbox)
            box.setCheckBox(new QCheckBox(QStringLiteral("Do not show this message again")));
        // Accessory views go below the text, across the whole box.
        QCheckBox* accessory = nullptr;
        QLineEdit* secure = nullptr;
        auto* grid = qobject_cast<QGridLayout*>(box.layout());
        if (grid && !alert.accessoryCheckboxTitle.isEmpty()) {
            accessory = new QCheckBox(plainWidgetTitle(alert.accessoryCheckboxTitle), &box);
            accessory->setChecked(alert.accessoryCheckboxChecked);
            grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
        }
        if (grid && alert.hasSecureTextField) {
            secure = new QLineEdit(&box);
            secure->setEchoMode(QLineEdit::Password);
            secure->setPlaceholderText(alert.secureTextPlaceholder);
            grid->addWidget(secure, grid->rowCount(), 0, 1, grid->columnCount());
        }
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        // An alert with a time-out closes by itself when nobody answers in time.
        bool timedOut = false;
        Timer timeout;
        if (alert.timeoutSeconds > 0)
            timeout = clock().callAfter(alert.timeoutSeconds, [&box, &timedOut] {
                timedOut = true;
                box.done(QDialog::Rejected);
            });
        box.exec();
        timeout.cancel();
        if (timedOut) {
            response.timedOut = true;
            response.buttonIndex = -1;
            return;
        }
        // Closed by the window manager without a button: the user's "no", the last
        // button (the alternative or Cancel).
        response.buttonIndex = indexOf.value(box.clickedButton(), int(qMax<qsizetype>(0, alert.buttons.size() - 1)));
        response.suppressionChecked = box.checkBox() && box.checkBox()->isChecked();
        response.accessoryChecked = accessory && accessory->isChecked();
        if (secure)
            response.secureText = secure->text();
    });
    return response;
}

void X11Desktop::runWithProgress(const ProgressRequest& request, const std::function<void(const ProgressReport&)>& work)
{
    constexpr int kSteps = 1000;
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    std::atomic<bool> cancelled{false};
    QProgressDialog dialog(request.text, QStringLiteral("Cancel"), 0, kSteps);
    dialog.setWindowTitle(request.title);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAutoReset(false);
    dialog.setAutoClose(false);
    dialog.setMinimumDuration(500); // short work shows no window at all
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] {
        cancelled = true;
        dialog.setLabelText(QStringLiteral("Cancelling…"));
    });
    QEventLoop loop;
    std::thread worker([&] {
        work([&](qint64 d, qint64 t) {
            done = d;
            total = t;
            return !cancelled.load();
        });
        // Runs in the loop, which therefore always ends, however soon the work does.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        const qint64 t = total.load();
        if (t > 0 && !cancelled)
            dialog.setValue(int(std::min<qint64>(kSteps, done.load() * kSteps / t)));
    });
    poll.start(100);
    loop.exec();
    worker.join();
}

namespace {

// "Preset (*.pvlpreset)"-style filters, one per extension; none: every file.
QStringList nameFilters(const QStringList& types)
{
    QStringList filters;
    for (const QString& t : types)
        filters << QStringLiteral("%1 (*.%1)").arg(t);
    return filters;
}

} // namespace

void X11Desktop::beginSavePanel(const SavePanelRequest& panel, std::function<void(const SavePanelResponse&)> completion)
{
    MainThread::post([panel, completion = std::move(completion)] {
        // Qt's own dialog, so that the accessory checkbox can sit in it.
        auto* dialog = new QFileDialog(nullptr, QString(), panel.directory);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setOption(QFileDialog::ShowDirsOnly, false);
        dialog->setOption(QFileDialog::ReadOnly, !panel.canCreateDirectories);
        if (!panel.allowedFileTypes.isEmpty())
            dialog->setNameFilters(nameFilters(panel.allowedFileTypes) << QStringLiteral("All files (*)"));
        if (!panel.nameFieldLabel.isEmpty())
            dialog->setLabelText(QFileDialog::FileName, panel.nameFieldLabel);
        dialog->selectFile(panel.fileName);
        QCheckBox* accessory = nullptr;
        if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
            grid && !panel.accessoryCheckboxTitle.isEmpty()) {
            accessory = new QCheckBox(plainWidgetTitle(panel.accessoryCheckboxTitle), dialog);
            accessory->setChecked(panel.accessoryCheckboxChecked);
            grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
            QObject::connect(accessory, &QCheckBox::toggled, dialog, [dialog, panel](bool checked) {
                if (!panel.renameOnToggle)
                    return;
                // The name field is written directly: the dialog's selectFile leaves a field
                // that has the keyboard focus as it is.
                auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                const QString current = name ? name->text() : panel.fileName;
                const QString renamed = panel.renameOnToggle(checked, current);
                if (name)
                    name->setText(renamed);
                else
                    dialog->selectFile(renamed);
            });
        }
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, accessory, completion](int result) {
            SavePanelResponse r;
            const QStringList files = dialog->selectedFiles();
            r.ok = result == QDialog::Accepted && !files.isEmpty();
            if (r.ok)
                r.path = QFileInfo(files.first()).absoluteFilePath();
            r.accessoryChecked = accessory && accessory->isChecked();
            if (completion)
                completion(r);
        });
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        dialog->open();
    });
}

void X11Desktop::beginOpenPanel(const OpenPanelRequest& panel, std::function<void(const OpenPanelResponse&)> completion)
{
    MainThread::post([panel, completion = std::move(completion)] {
        auto* dialog = new QFileDialog(nullptr, panel.message, panel.directory);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setFileMode(panel.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        if (!panel.allowedFileTypes.isEmpty())
            dialog->setNameFilters(nameFilters(panel.allowedFileTypes));
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion](int result) {
            OpenPanelResponse r;
            r.ok = result == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
            if (r.ok)
                for (const QString& f : dialog->selectedFiles())
                    r.paths << QFileInfo(f).absoluteFilePath();
            if (completion)
                completion(r);
        });
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        dialog->open();
    });
}

void X11Desktop::deliverUserNotification(const UserNotification& n)
{
    if (!m_notifications && QDBusConnection::sessionBus().isConnected())
        m_notifications = std::make_unique<DBusUserNotificationCenter>();
    if (m_notifications)
        m_notifications->deliverNotification(n);
}

void X11Desktop::activateIgnoringOtherApps()
{
    MainThread::runSync([] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            w->raise();
            w->activateWindow();
        }
    });
}

bool X11Desktop::openURL(const QUrl& url)
{
    if (!url.isValid())
        return false;
    // An application's desktop entry starts the application; opened as a file it would
    // show as text.
    if (url.isLocalFile() && DesktopEntryLauncher::isApplicationEntry(url.toLocalFile()))
        return launchOutcome(DesktopEntryLauncher::launchEntryFile(url.toLocalFile(), {}, m_x.displayName()));
    bool opened = false;
    MainThread::runSync([&] { opened = QDesktopServices::openUrl(url); });
    return opened;
}

bool X11Desktop::openDocument(const QString& path)
{
    // Types whose default action runs the file: these open in the text editor instead.
    static const char* const kRunnable[] = {
        "application/x-desktop",    "application/x-executable",    "application/x-sharedlib",
        "application/x-pie-executable", "application/x-shellscript", "application/x-perl",
        "application/x-python",     "text/x-python",              "application/x-ms-dos-executable",
        "application/x-msdownload", "application/x-ruby",          "application/x-csh",
        "application/x-java-archive", "application/vnd.appimage", "application/x-iso9660-appimage",
    };
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    bool runnable = DesktopEntryLauncher::isApplicationEntry(path) ||
        QFileInfo(path).suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0;
    for (const char* name : kRunnable)
        runnable = runnable || type.inherits(QLatin1String(name));
    const DesktopEntryLauncher::Result opened = DesktopEntryLauncher::launchDefaultFor(
        runnable ? QStringLiteral("text/plain") : type.name(), {path}, m_x.displayName());
    if (opened.started)
        return true;
    // A document type without a default application of its own may still have a
    // handler the desktop's opener knows; a runnable file goes nowhere else.
    if (runnable)
        return launchOutcome(opened);
    bool handed = false;
    MainThread::runSync([&] { handed = QDesktopServices::openUrl(QUrl::fromLocalFile(path)); });
    return handed;
}

bool X11Desktop::launchApplicationWithIdentifier(const QString& identifier)
{
    // The identifier comes from the configuration (and so from imported presets): it
    // names an entry and is never read as a path.
    static const QRegularExpression kEntryName(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_][A-Za-z0-9._-]*")));
    if (!kEntryName.match(identifier).hasMatch())
        return false;
    return launchOutcome(DesktopEntryLauncher::launchEntryId(identifier, {}, m_x.displayName()));
}

void X11Desktop::revealInFileManager(const QString& path)
{
    // The file manager's own interface shows the item selected; without one the folder
    // that holds it opens.
    const QUrl item = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{item.toString()} << QString();
        if (bus.call(call, QDBus::Block, kFileManagerTimeoutMs).type() == QDBusMessage::ReplyMessage)
            return;
    }
    openURL(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace pvl
