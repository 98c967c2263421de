// Alerts, notifications, activation, links and files on a real desktop.

#include "platform/x11/X11Desktop.h"

#include "platform/core/MainThread.h"
#include "platform/notify/UserNotificationCenter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QWidget>

namespace pvl {

namespace {

// A bus call that hangs must not stall the program for long.
constexpr int kFileManagerTimeoutMs = 2000;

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
        box.setIcon(QMessageBox::Warning);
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
            const auto role = !first ? QMessageBox::AcceptRole
                                     : (title == QLatin1String("Cancel") ? QMessageBox::RejectRole
                                                                        : QMessageBox::ActionRole);
            QAbstractButton* b = box.addButton(title, role);
            indexOf.insert(b, int(i));
            if (!first)
                first = b;
        }
        if (!first)
            indexOf.insert(first = box.addButton(QMessageBox::Ok), 0);
        box.setDefaultButton(qobject_cast<QPushButton*>(first));
        if (alert.hasSuppressionCheckbox)
            box.setCheckBox(new QCheckBox(QStringLiteral("Do not show this message again")));
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        box.exec();
        // Closed by the window manager without a button: the user's "no", the last
        // button (the alternative or Cancel).
        response.buttonIndex = indexOf.value(box.clickedButton(), int(qMax<qsizetype>(0, alert.buttons.size() - 1)));
        response.suppressionChecked = box.checkBox() && box.checkBox()->isChecked();
    });
    return response;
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
    bool opened = false;
    MainThread::runSync([&] { opened = QDesktopServices::openUrl(url); });
    return opened;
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
