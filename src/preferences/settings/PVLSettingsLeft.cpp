/*
 * Builds the settings sidebar from one static table and reports which page the user picks. The
 * table's order is the list's order, so an index into the table is also a row number in the
 * widget, and lookups rely on that. Each row carries its identifier as item data; a selection
 * change reads it back from there and hands it to the onPageChosen callback. Selecting a row from
 * code goes the other way, with the list's signals blocked, so the callback stays silent.
 */
#include "preferences/settings/PVLSettingsLeft.h"

#include "app/ui/PVLIconCatalogue.h"
#include "model/vocabulary/PVLLocalization.h"

#include <QFile>
#include <QIcon>
#include <QListWidget>
#include <QPixmap>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

constexpr const char* kActionIcon = "document-properties";
constexpr const char* kNetworkIcon = "network-wired";

// Heading rows: a light grey band (device white 0.852).
constexpr int kHeadingGrey = 217;

// The page's picture: the program's image of that name, else the icon catalogue's (a
// themed icon or the program's own picture), else the theme's icon of that name.
QIcon iconNamed(const char* name)
{
    // The first existing file wins: for "touchbar_pop" the order is :/images/touchbar_pop.png,
    // :/images/touchbar_pop.svg, then :/Resources/touchbar_pop.png. The result may still be a null
    // icon when no source knows the name, so the caller has to supply the blank one.
    const QString n = QLatin1String(name);
    for (const QString& path :
         {QStringLiteral(":/images/%1.png"), QStringLiteral(":/images/%1.svg"), QStringLiteral(":/Resources/%1.png")})
        if (QFile::exists(path.arg(n)))
            return QIcon(path.arg(n));
    const QIcon pictured = PVLIconCatalogue::icon(n);
    return pictured.isNull() ? QIcon::fromTheme(n) : pictured;
}

// An empty picture of the icon size: rows without a picture (the headings, a page whose
// picture no theme has) keep their texts in line with the others.
QIcon blankIcon()
{
    QPixmap blank(PVLSettingsLeft::kIconSize);
    // A new pixmap has undefined contents until it is filled.
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

} // namespace

// Built once on the first call and shared afterwards. A null picture makes a row a heading, so a
// page row needs a picture name even if no such picture is found. The labels are keys for the
// localization, not the final texts. Page identifiers must match those in PVLSettingsPages
// exactly.
const QList<PVLSettingsEntry>& PVLSettingsLeft::menuItems()
{
    static const QList<PVLSettingsEntry> items = {
        {"basic", "Standard Settings", nullptr},
        {"PVLSettingsSimple", "Basic", kActionIcon},
        {"PVLSettingsNewUI", "User Interface", "NSTouchBarSidebarTemplate"},
        {"PVLTouchBarSettings", "Touch Bar", "touchbar_pop"},
        {"WindowSnappingSegue", "Window Snapping & Moving", "HLVMenubarIcon"},
        {"PVLRemoteSettings", "PVL Remote", "pvl_pop"},
        {"advanced", "Advanced Settings", nullptr},
        {"PVLAdvancedGeneral", "General", kActionIcon},
        {"PVLTrackpadSettings", "Trackpad", "trackpad_pop"},
        {"PVLMagicMouseSettings", "Magic Mouse", "magicmouse_pop"},
        {"PVLKeyboardSettings", "Keyboard", "keyboard_pop"},
        {"PVLDrawingSettings", "Drawings / Mouse Gestures", "drawings_pop"},
        {"PVLSettingsMIDI", "MIDI Settings", "midi_pop"},
        {"PVLSettingsScripting", "Scripting PVL", "NSScriptTemplate"},
        {"PVLSettingsWebServer", "Web Server", kNetworkIcon},
        {"PVLNormalMouseSettings", "Normal Mouse", "normal_mouse_pop"},
        {"PVLSettingsSync", "Sync", "NSSynchronize"},
        {"PVLClipboardManagerSettings", "Clipboard Manager", "md-clipboard"},
    };
    return items;
}

// Headings are found as well: "advanced" gives 6 and "PVLSettingsNewUI" gives 2. Callers that need
// a page must check isHeading() themselves.
int PVLSettingsLeft::rowOfIdentifier(const QString& identifier)
{
    const auto& items = menuItems();
    for (int row = 0; row < items.size(); ++row)
        if (identifier == QLatin1String(items[row].identifier))
            return row;
    return -1;
}

PVLSettingsLeft::PVLSettingsLeft(QWidget* parent) : QWidget(parent), m_table(new QListWidget(this))
{
    setObjectName(QStringLiteral("PVLSettingsLeft"));
    m_table->setObjectName(QStringLiteral("PVLSettingsLeftTable"));
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setIconSize(kIconSize);
    for (const PVLSettingsEntry& entry : menuItems()) {
        // Passing the list as parent appends the item and gives the list ownership, which keeps
        // rows in table order.
        auto* item = new QListWidgetItem(pvl::localizedString(entry.label), m_table);
        item->setData(Qt::UserRole, QLatin1String(entry.identifier));
        if (entry.isHeading()) {
            // Leaving out ItemIsSelectable is what keeps a heading from being selected by mouse or
            // keyboard; it stays enabled so that it isn't drawn greyed out.
            item->setFlags(Qt::ItemIsEnabled);
            item->setBackground(QColor(kHeadingGrey, kHeadingGrey, kHeadingGrey));
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
            item->setIcon(blankIcon());
        } else {
            const QIcon icon = iconNamed(entry.icon);
            item->setIcon(icon.isNull() ? blankIcon() : icon);
        }
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    // Connected after the rows are filled in, so building the list cannot report a page.
    connect(m_table, &QListWidget::itemSelectionChanged, this, &PVLSettingsLeft::tableViewSelectionDidChange);
}

void PVLSettingsLeft::selectRowWithIdentifier(const QString& identifier)
{
    const int row = rowOfIdentifier(identifier);
    if (row < 0 || menuItems()[row].isHeading())
        return;
    // Without the blocker the selection change would reach tableViewSelectionDidChange and call
    // onPageChosen, as if the user had clicked.
    const QSignalBlocker block(m_table);
    m_table->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    m_table->viewport()->update();
}

QString PVLSettingsLeft::selectedIdentifier() const
{
    const QList<QListWidgetItem*> selected = m_table->selectedItems();
    return selected.isEmpty() ? QString() : selected.first()->data(Qt::UserRole).toString();
}

// Also runs when the selection is cleared. The callback is a plain member that may be unset, and
// calling an empty std::function would throw.
void PVLSettingsLeft::tableViewSelectionDidChange()
{
    // No selection is no page.
    const QString identifier = selectedIdentifier();
    if (identifier.isEmpty() || !onPageChosen)
        return;
    onPageChosen(identifier);
}
