#pragma once

#include <QPointer>
#include <QStackedWidget>
#include <QString>

#include <memory>

class PVLSettingsLeft;

// The right side of the settings window: shows one page, made anew each time it is
// shown and dropped when another page replaces it.
class PVLSettingsContainerVC : public QStackedWidget
{
    Q_OBJECT
public:
    static constexpr double kSidebarFollowDelay = 0.1;

    explicit PVLSettingsContainerVC(QWidget* parent = nullptr);

    void setSidebar(PVLSettingsLeft* sidebar) { m_sidebar = sidebar; }

    // Shows the page of the identifier. When the request does not come from the sidebar,
    // the sidebar selects the page's row 0.1 s later. An identifier without page changes
    // nothing (NO).
    bool performSegueWithIdentifier(const QString& identifier, const QObject* sender);

    QWidget* currentPage() const { return m_page; }
    QString currentIdentifier() const { return m_identifier; }

private:
    QPointer<PVLSettingsLeft> m_sidebar;
    QPointer<QWidget> m_page;
    QString m_identifier;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
