#pragma once

#include <QDialog>
#include <QUrl>
#include <QWidget>

#include <optional>

class QAbstractButton;

// The content of the About window: the program's name and version and three links.
class PVLAboutVC : public QWidget
{
    Q_OBJECT
public:
    // The address of the makers' community forum.
    static constexpr const char* kCommunityForumURL = "https://pivolan.example/community";
    // Buttons carry the address they open in this property (their alternate title).
    static constexpr const char* kAlternateTitleProperty = "alternateTitle";

    explicit PVLAboutVC(QWidget* parent = nullptr);

    // Opens the web address in the sender's alternate title (escaped as UTF-8, with "#"
    // kept); nothing when it has none or it is no web address (logged).
    bool openButtonURL(const QObject* sender);
    void openCommunityForum();
    // The application delegate's debug export.
    void exportDebugInfo();

    // The address an alternate title names.
    static QUrl urlForAlternateTitle(const QString& title);
    // That address when it is a web page (http or https, with a host), the only kind a
    // button's title may open; nothing for an empty title, a file, a script or another
    // program's scheme.
    static std::optional<QUrl> webURLForAlternateTitle(const QString& title);
};

// The About window; the preferences window keeps one and shows it again later.
class PVLAboutWC : public QDialog
{
    Q_OBJECT
public:
    explicit PVLAboutWC(QWidget* parent = nullptr);
    PVLAboutVC* contentViewController() const { return m_content; }

private:
    // Room beside the title for the title bar's buttons.
    static constexpr int kTitleBarRoom = 160;
    PVLAboutVC* m_content;
};
