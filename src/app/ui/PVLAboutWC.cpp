/*
 * Builds the About window: a dialog wrapped around a content widget with icon, name, version and
 * two buttons. Button clicks go to the widget's own methods, which open the fixed forum address or
 * hand over to the application delegate. Addresses held in a button's property take a longer path:
 * openButtonURL reads the title, webURLForAlternateTitle escapes and filters it, and only a result
 * that passes reaches the desktop's URL handler.
 */
#include "app/ui/PVLAboutWC.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/PVLImageHelpers.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

PVLAboutVC::PVLAboutVC(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* icon = new QLabel(this);
    const QImage appIcon = PVLImageHelpers::imageNamed(QStringLiteral("AppIcon"));
    // Without a picture the label stays empty and the rest of the layout is unaffected.
    if (!appIcon.isNull())
        icon->setPixmap(QPixmap::fromImage(appIcon.scaledToHeight(96, Qt::SmoothTransformation)));
    auto* name = new QLabel(QStringLiteral("<b>%1</b>").arg(QCoreApplication::applicationName()), this);
    auto* version = new QLabel(tr("Version %1").arg(QCoreApplication::applicationVersion()), this);
    auto* forum = new QPushButton(tr("Community Forum"), this);
    auto* debug = new QPushButton(tr("Export Debug Info"), this);
    for (QLabel* l : {icon, name, version})
        l->setAlignment(Qt::AlignHCenter);
    layout->addWidget(icon);
    layout->addWidget(name);
    layout->addWidget(version);
    layout->addWidget(forum);
    layout->addWidget(debug);
    connect(forum, &QPushButton::clicked, this, &PVLAboutVC::openCommunityForum);
    connect(debug, &QPushButton::clicked, this, &PVLAboutVC::exportDebugInfo);
}

QUrl PVLAboutVC::urlForAlternateTitle(const QString& title)
{
    // Everything that may not stand in an address is escaped; the fragment mark stays.
    QByteArray escaped = QUrl::toPercentEncoding(title, "!$&'()*+,;=:/?@[]~%");
    // The percent sign is among the characters left alone, so a title that is already escaped is
    // not escaped twice: both "a b" and "a%20b" give "a%20b".
    escaped.replace("%23", "#");
    return QUrl::fromEncoded(escaped);
}

std::optional<QUrl> PVLAboutVC::webURLForAlternateTitle(const QString& title)
{
    if (title.isEmpty())
        return std::nullopt;
    const QUrl url = urlForAlternateTitle(title);
    // A layout's title could name a file, a script or another program's scheme: only web
    // pages are opened.
    const QString scheme = url.scheme().toLower();
    // A title without a scheme, such as "www/page", is refused because its scheme is empty, and
    // the host test refuses an http address that names no host.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

// A null sender or a missing property gives an empty title, which returns false without a log
// entry. Otherwise the result is whatever the desktop reports for the opening.
bool PVLAboutVC::openButtonURL(const QObject* sender)
{
    const QString title = sender ? sender->property(kAlternateTitleProperty).toString() : QString();
    const std::optional<QUrl> url = webURLForAlternateTitle(title);
    if (!url) {
        if (!title.isEmpty())
            PVLLog("PREFS", "not a web address, not opened: %1", title);
        return false;
    }
    return QDesktopServices::openUrl(*url);
}

void PVLAboutVC::openCommunityForum()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kCommunityForumURL)));
}

void PVLAboutVC::exportDebugInfo()
{
    // Without a delegate the click does nothing. The widget passes itself along to the export.
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        delegate->exportDebugInfo(this);
}

// The dialog is the Qt parent of the content widget and deletes it, so m_content needs no cleanup
// of its own.
PVLAboutWC::PVLAboutWC(QWidget* parent) : QDialog(parent), m_content(new PVLAboutVC(this))
{
    setObjectName(QStringLiteral("about"));
    // Must come before the minimum width is set, which measures windowTitle().
    setWindowTitle(tr("About %1").arg(QCoreApplication::applicationName()));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_content);
    // The window manager's title bar holds the whole title beside its buttons.
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) + kTitleBarRoom);
}
