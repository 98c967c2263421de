#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

// The small window in which the user sets up uploading: on the image-host tab the user's
// own client id, the account and what happens with the link, on the command tab the user's own upload command, the
// password for its "{password}" placeholder, the URL template filled from its output and
// what happens with that URL. Which of the two the editor's Upload button uses is chosen
// at once with the pair of radio buttons; everything else is stored by Save, for the
// visible tab only. Closing keeps the window for the next opening. Main thread.
class PVLScreenshotUploadConfigurator : public QWidget
{
    Q_OBJECT
public:
    explicit PVLScreenshotUploadConfigurator(QWidget* parent = nullptr);

    // Shows the window and brings it to the front.
    void showWindow();

    void authorizeImgur();
    void setImgurDefault();
    void setTerminalCommandDefault();
    // Stores the visible tab's settings and closes; refuses an empty command.
    void save();
    void testSettings() { }
    void selectTerminalTab();

    QTabWidget* tabView() const { return m_tabView; }
    QCheckBox* clipImgurLink() const { return m_clipImgurLink; }
    QCheckBox* openImgurInBrowser() const { return m_openImgurInBrowser; }
    QLineEdit* clientIdField() const { return m_clientIdField; }
    QLineEdit* terminalCommandField() const { return m_terminalCommandField; }
    QLineEdit* passwordField() const { return m_passwordField; }
    QLineEdit* customClipboardURLField() const { return m_customClipboardURLField; }
    QCheckBox* addToClipboard() const { return m_addToClipboard; }
    QCheckBox* openCustomURL() const { return m_openCustomURL; }
    QRadioButton* imgurDefaultButton() const { return m_imgurDefault; }
    QRadioButton* terminalCommandDefaultButton() const { return m_terminalDefault; }
    QPushButton* saveButton() const { return m_saveButton; }
    QLabel* accountLabel() const { return m_accountLabel; }

private:
    void windowDidLoad();

    QTabWidget* m_tabView;
    QCheckBox* m_clipImgurLink;
    QCheckBox* m_openImgurInBrowser;
    QLineEdit* m_clientIdField;
    QLineEdit* m_terminalCommandField;
    QLineEdit* m_passwordField;
    QLineEdit* m_customClipboardURLField;
    QCheckBox* m_addToClipboard;
    QCheckBox* m_openCustomURL;
    QRadioButton* m_imgurDefault;
    QRadioButton* m_terminalDefault;
    QPushButton* m_saveButton;
    QLabel* m_accountLabel;
};
