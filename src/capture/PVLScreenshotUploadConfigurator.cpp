/*
 * Builds the two-tab window for upload settings and moves values between its widgets and the
 * shared UserDefaults. The constructor creates the widgets, connects their signals and, as its
 * last step, fills the fields from the stored values. A click on a radio button writes that choice
 * to the defaults at once, while the other fields wait for the Save button, which stores the
 * visible tab and then closes the window. The password travels one way: it is written to the
 * keychain and never read back into its field.
 */
#include "capture/PVLScreenshotUploadConfigurator.h"

#include "capture/PVLIMGURUploader.h"
#include "capture/PVLImageHostConfiguration.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/keychain/Keychain.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

// Object name of the image-host page. save() compares the current page's name with it, so telling
// the tabs apart depends neither on their order nor on their titles.
const char* const kImageHostTab = "imgur";

} // namespace

// Qt::Window makes this a window of its own even when a parent is given. The widgets all end up
// below it in the object tree (addTab() adopts the two pages created without a parent), so Qt
// deletes them with the window and the raw member pointers need no cleanup.
PVLScreenshotUploadConfigurator::PVLScreenshotUploadConfigurator(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("PVLScreenshotUploadConfigurator"));
    setWindowTitle(QStringLiteral("Upload Settings"));
    auto* layout = new QVBoxLayout(this);

    m_tabView = new QTabWidget(this);
    // The image host.
    auto* host = new QWidget;
    host->setObjectName(QLatin1String(kImageHostTab));
    auto* hostLayout = new QVBoxLayout(host);
    auto* clientIdNote = new QLabel(QStringLiteral("Uploading to Imgur needs a client id of your own: register an "
                                                   "application with Imgur and enter its client id here. Without "
                                                   "one, upload with your own command."),
                                    host);
    clientIdNote->setWordWrap(true);
    m_clientIdField = new QLineEdit(host);
    m_clientIdField->setObjectName(QStringLiteral("clientIdField"));
    m_clientIdField->setPlaceholderText(QStringLiteral("Client ID"));
    m_accountLabel = new QLabel(host);
    // This local hides the inherited QObject::connect for the rest of the constructor, which is
    // why the calls at the end spell out the class name.
    auto* connect = new QPushButton(QStringLiteral("Connect Imgur Account…"), host);
    m_clipImgurLink = new QCheckBox(QStringLiteral("Copy the link to the clipboard after uploading"), host);
    m_openImgurInBrowser = new QCheckBox(QStringLiteral("Open the link in the browser after uploading"), host);
    hostLayout->addWidget(clientIdNote);
    hostLayout->addWidget(m_clientIdField);
    hostLayout->addWidget(m_accountLabel);
    hostLayout->addWidget(connect);
    hostLayout->addWidget(m_clipImgurLink);
    hostLayout->addWidget(m_openImgurInBrowser);
    hostLayout->addStretch();
    m_tabView->addTab(host, QStringLiteral("Imgur"));

    // The user's command.
    auto* command = new QWidget;
    command->setObjectName(QStringLiteral("command"));
    auto* form = new QFormLayout(command);
    m_terminalCommandField = new QLineEdit(command);
    // The sample keeps its placeholder inside double quotes, which shellLine() allows for:
    // "image=@{filepath}" becomes "image=@${1}", with no further quotes added.
    m_terminalCommandField->setPlaceholderText(QStringLiteral("curl -F \"image=@{filepath}\" https://example.com/up"));
    m_passwordField = new QLineEdit(command);
    m_passwordField->setEchoMode(QLineEdit::Password);
    // The stored password is not shown, so the hint tells the user that an empty field leaves it
    // alone; save() keeps that promise.
    m_passwordField->setPlaceholderText(QStringLiteral("unchanged when empty"));
    m_customClipboardURLField = new QLineEdit(command);
    m_customClipboardURLField->setPlaceholderText(QStringLiteral("https://example.com/{filename}"));
    m_addToClipboard = new QCheckBox(QStringLiteral("Copy the URL to the clipboard"), command);
    m_openCustomURL = new QCheckBox(QStringLiteral("Open the URL in the browser"), command);
    auto* help = new QLabel(QStringLiteral("Placeholders: {filepath}, {filename}, {password}. The URL is filled "
                                           "with {filename} and the keys of the command's JSON output."),
                            command);
    help->setWordWrap(true);
    form->addRow(QStringLiteral("Command:"), m_terminalCommandField);
    form->addRow(QStringLiteral("Password:"), m_passwordField);
    form->addRow(QStringLiteral("URL:"), m_customClipboardURLField);
    form->addRow(QString(), m_addToClipboard);
    form->addRow(QString(), m_openCustomURL);
    form->addRow(help);
    // The command page has to stay the second tab, because selectTerminalTab() selects it by index
    // 1.
    m_tabView->addTab(command, QStringLiteral("Upload Command"));
    layout->addWidget(m_tabView);

    // Which upload the editor's Upload button uses.
    auto* kind = new QHBoxLayout;
    m_imgurDefault = new QRadioButton(QStringLiteral("Upload to Imgur"), this);
    m_terminalDefault = new QRadioButton(QStringLiteral("Upload with the command"), this);
    // The group makes the two buttons exclusive: checking one unchecks the other. The setters rely
    // on this, since each checks just its own button.
    auto* group = new QButtonGroup(this);
    group->addButton(m_imgurDefault);
    group->addButton(m_terminalDefault);
    kind->addWidget(m_imgurDefault);
    kind->addWidget(m_terminalDefault);
    kind->addStretch();
    m_saveButton = new QPushButton(QStringLiteral("Save"), this);
    m_saveButton->setDefault(true);
    kind->addWidget(m_saveButton);
    layout->addLayout(kind);

    QObject::connect(connect, &QPushButton::clicked, this, [this] { authorizeImgur(); });
    // clicked comes from the user and not from setChecked(), so filling the buttons in
    // windowDidLoad() writes nothing to the defaults.
    QObject::connect(m_imgurDefault, &QRadioButton::clicked, this, [this] { setImgurDefault(); });
    QObject::connect(m_terminalDefault, &QRadioButton::clicked, this, [this] { setTerminalCommandDefault(); });
    QObject::connect(m_saveButton, &QPushButton::clicked, this, [this] { save(); });
    // Has to come last, as it uses the widgets created above.
    windowDidLoad();
}

// Fills the widgets from the defaults. Only the constructor calls it; showWindow() does not, so a
// reopened window shows the widgets as they were left.
void PVLScreenshotUploadConfigurator::windowDidLoad()
{
    pvl::UserDefaults& d = defaults();
    m_terminalCommandField->setText(d.stringForKey(QStringLiteral("PVLScreenshotUploadCommand")));
    m_openCustomURL->setChecked(d.boolForKey(QStringLiteral("PVLScreenshotOpenInBrowser")));
    m_addToClipboard->setChecked(d.boolForKey(QStringLiteral("PVLCopyScreenshotToClipboard")));
    // The stored image-host choices and URL template, so that Save keeps them.
    m_customClipboardURLField->setText(d.stringForKey(QStringLiteral("PVLScreenshotCustomClipboardURL")));
    m_clipImgurLink->setChecked(d.boolForKey(QStringLiteral("PVLCopyImgurURLToClipboard")));
    m_openImgurInBrowser->setChecked(d.boolForKey(QStringLiteral("PVLScreenshotOpenImgurInBrowser")));
    m_clientIdField->setText(d.stringForKey(QLatin1String(PVLImageHostConfiguration::kUserClientIdKey)));
    // One flag drives both buttons, so exactly one of them is checked whatever is stored under the
    // terminal key.
    const bool imgur = d.boolForKey(QStringLiteral("PVLIMGURDefault"));
    m_imgurDefault->setChecked(imgur);
    m_terminalDefault->setChecked(!imgur);
    const QString user = d.stringForKey(QStringLiteral("PVLIMGURAccountUser"));
    // The account id decides whether an account counts as connected; the user name is only
    // displayed.
    m_accountLabel->setText(d.stringForKey(QStringLiteral("PVLIMGURAccountID")).isEmpty()
                                ? QStringLiteral("No account connected.")
                                : QStringLiteral("Connected account: %1").arg(user));
}

void PVLScreenshotUploadConfigurator::showWindow()
{
    show();
    raise();
    activateWindow();
}

void PVLScreenshotUploadConfigurator::authorizeImgur()
{
    PVLIMGURUploader().doOauthAuthentication();
}

// The two keys are kept as opposites, so both setters write both of them. After a click the button
// is already checked; setChecked() matters when other code calls the setter directly.
void PVLScreenshotUploadConfigurator::setImgurDefault()
{
    defaults().setBool(QStringLiteral("PVLTerminalCommandDefault"), false);
    defaults().setBool(QStringLiteral("PVLIMGURDefault"), true);
    m_imgurDefault->setChecked(true);
}

void PVLScreenshotUploadConfigurator::setTerminalCommandDefault()
{
    defaults().setBool(QStringLiteral("PVLTerminalCommandDefault"), true);
    defaults().setBool(QStringLiteral("PVLIMGURDefault"), false);
    m_terminalDefault->setChecked(true);
}

void PVLScreenshotUploadConfigurator::selectTerminalTab()
{
    m_tabView->setCurrentIndex(1);
}

// Edits on the hidden tab are not stored, but they stay in their widgets because the window is
// only closed, not destroyed.
void PVLScreenshotUploadConfigurator::save()
{
    pvl::UserDefaults& d = defaults();
    const QWidget* tab = m_tabView->currentWidget();
    if (tab && tab->objectName() == QLatin1String(kImageHostTab)) {
        d.setBool(QStringLiteral("PVLCopyImgurURLToClipboard"), m_clipImgurLink->isChecked());
        d.setBool(QStringLiteral("PVLScreenshotOpenImgurInBrowser"), m_openImgurInBrowser->isChecked());
        // Blanks around a pasted id are dropped before it is stored.
        d.setString(QLatin1String(PVLImageHostConfiguration::kUserClientIdKey), m_clientIdField->text().trimmed());
    } else {
        // Checked before the first write, so a refused save changes no stored value and leaves the
        // window open for correction.
        if (m_terminalCommandField->text().isEmpty()) {
            pvl::AlertRequest alert;
            alert.messageText = QStringLiteral("Enter Command");
            alert.informativeText = QStringLiteral("You need to enter a terminal command before saving");
            alert.buttons = {QStringLiteral("OK")};
            pvl::desktop().runModalAlert(alert);
            return;
        }
        d.setString(QStringLiteral("PVLScreenshotUploadCommand"), m_terminalCommandField->text());
        if (!m_passwordField->text().isEmpty()) {
            pvl::Keychain::shared().writeGenericPassword(QStringLiteral("PVLScreenshotUploadTerminalPassword"),
                                                         QStringLiteral("Pivolan"), m_passwordField->text());
            // Emptied once written, so the password does not linger in the widget and the next
            // Save does not write it again.
            m_passwordField->clear();
        }
        d.setString(QStringLiteral("PVLScreenshotCustomClipboardURL"), m_customClipboardURLField->text());
        d.setBool(QStringLiteral("PVLCopyScreenshotToClipboard"), m_addToClipboard->isChecked());
        d.setBool(QStringLiteral("PVLScreenshotOpenInBrowser"), m_openCustomURL->isChecked());
    }
    close();
}
