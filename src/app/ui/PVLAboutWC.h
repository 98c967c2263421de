#pragma once

#include <QDialog>
#include <QWidget>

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

    // Opens the address in the sender's alternate title (escaped as UTF-8, with "#"
    // kept); nothing when it has none.
    void openButtonURL(const QObject* sender);
    void openCommunityForum();
    // The application delegate's debug export.
    void exportDebugInfo();

    // The address openButtonURL opens for an alternate title.
    static QUrl urlForAlternateTitle(const QString& title);
};

// The About window; the preferences window keeps one and shows it again later.
class PVLAboutWC : public QDialog
{
    Q_OBJECT
public:
    explicit PVLAboutWC(QWidget* parent = nullptr);
    PVLAboutVC* contentViewController() const { return m_content; }

private:
    PVLAboutVC* m_content;
};
