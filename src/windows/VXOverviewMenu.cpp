/*
 * Turns a fixed table of window positions, the user's flags and the registered hotkeys into a
 * popup menu, and hands the chosen position to the window handler. entries() filters the table and
 * adds key equivalents; showOverviewMenu() builds a new QMenu from that list and binds each
 * entry's tag into its action. popup() returns at once, so the choice arrives later through
 * overViewMove() or menubarMenuMove(). m_open is set when the menu is about to show and cleared by
 * a short timer after it hides; requests in between are dropped.
 */
#include "windows/VXOverviewMenu.h"

#include "app/PVLControlTitle.h"

#include "windows/VXCarbonModifiers.h"

#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/events/EventFlags.h"
#include "platform/events/KeyTranslator.h"
#include "windows/VXApiAccess.h"
#include "windows/VXMacWinHandler.h"

#include <QAction>
#include <QIcon>
#include <QMenu>

namespace {

// The rows of the menu in order; a row without a flag is a separator, shown when one of
// the flags it names is on (every flag when it names none) and an entry came before.
struct Row
{
    const char* flag;
    const char* title;
    // Position id passed to the window handler; its decimal text is also the key into the
    // registered hotkeys, so changing it detaches the entry from its shortcut.
    qint64 tag;
    const char* image;
    bool templateImage;
    // Chooses both the handler call (moveWindow instead of the window at the point) and the rule
    // in entries() for showing a shortcut.
    bool menubarMove;
    // Only refers to its array, which lives as long as kRows because the rows are
    // brace-initialised in place; a Row copied from a temporary would be left dangling.
    std::initializer_list<const char*> separatorFor;
};

const Row kRows[] = {
    {"max_m", "Maximize", 0, "max", false, false, {}},
    {"left_m", "Left half", 2, "left", false, false, {}},
    {"right_m", "Right half", 4, "right", false, false, {}},
    {"top_m", "Top half", 15, "top", false, false, {}},
    {"bottom_m", "Bottom half", 16, "bottom", false, false, {}},
    {"center_m", "Center", 17, "center", false, false, {}},
    {nullptr, nullptr, 0, nullptr, false, false, {}},
    {"topleft_m", "Top left quarter", 11, "topleft", false, false, {}},
    {"topright_m", "Top right quarter", 12, "topright", false, false, {}},
    {"bottomleft_m", "Bottom left quarter", 13, "bottomleft", false, false, {}},
    {"bottomright_m", "Bottom right quarter", 14, "bottomright", false, false, {}},
    {nullptr, nullptr, 0, nullptr, false, false, {"next_m", "centernext_m", "maxnext_m"}},
    {"centernext_m", "Center on next monitor", 18, "centernext", false, false, {}},
    {"next_m", "Move to next monitor", 8, "next", false, false, {}},
    {"maxnext_m", "Maximize on next monitor", 1, "maxnext", false, false, {}},
    {nullptr, nullptr, 0, nullptr, false, false, {"leftthird_m", "middlethird_m", "rightthird_m"}},
    {"leftthird_m", "Left third", 19, "leftthird", false, false, {}},
    {"middlethird_m", "Middle third", 20, "middlethird", false, false, {}},
    {"rightthird_m", "Right third", 21, "rightthird", false, false, {}},
    {nullptr, nullptr, 0, nullptr, false, false, {"lefttwothird_m", "righttwothird_m"}},
    {"lefttwothird_m", "Left Two Thirds", 105, "lefttwothird", true, true, {}},
    {"righttwothird_m", "Right Two Thirds", 106, "righttwothird", true, true, {}},
    {nullptr, nullptr, 0, nullptr, false, false, {"leftwithout_m", "rightwithout_m"}},
    {"leftwithout_m", "Move to top left, without resizing", 102, "leftwithoutresizing", false, true, {}},
    {"rightwithout_m", "Move  to top  right, without resizing", 104, "rightwithoutresizing", false, true, {}},
    {nullptr, nullptr, 0, nullptr, false, false, {"oldsize_m"}},
    {"oldsize_m", "Restore old size & position", 10, "oldsize", false, false, {}},
    {"cycle_lrm", "Cycle left half => maximize => right half", 999, "cycle", false, false, {}},
};

constexpr qint64 kSeparatorTag = -999;
// Has to match the tag of the "oldsize_m" row, since overViewMove() compares against it.
constexpr qint64 kRestoreOldSize = 10;
// How long after closing the menu a new request is ignored.
constexpr double kReopenGuard = 0.05;

constexpr quint64 kFunctionKeyFlag = VXCarbonModifiers::kFlagFn;

bool isArrow(int keyCode)
{
    // The same four codes appear in the switch of sequence() and in kArrows; the three have to
    // agree.
    return keyCode >= 123 && keyCode <= 126;
}

std::optional<QVariantMap> hotkeyFor(qint64 id, const QVariantMap& registered)
{
    const QVariant v = registered.value(QString::number(id));
    // A missing id gives an invalid variant, so it ends here too, like a value of another type.
    if (v.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return v.toMap();
}

int keyCodeFor(qint64 id, const QVariantMap& registered)
{
    const auto hotkey = hotkeyFor(id, registered);
    bool ok = false;
    // A missing or non-numeric "keyCode" leaves ok false and yields -1; 0 can't mark absence
    // because it counts as a real code.
    const int code = hotkey ? hotkey->value(QStringLiteral("keyCode")).toInt(&ok) : -1;
    return ok ? code : -1;
}

} // namespace

// Arrows are chosen by key code because their stored characters are private code points, not key
// names Qt can parse. Other keys go through the character, and an empty one gives an empty
// sequence. For example, code 123 with command and option becomes Key_Left with ControlModifier
// and AltModifier.
QKeySequence VXOverviewEntry::sequence() const
{
    int key = 0;
    switch (keyCode) {
    case 123:
        key = Qt::Key_Left;
        break;
    case 124:
        key = Qt::Key_Right;
        break;
    case 125:
        key = Qt::Key_Down;
        break;
    case 126:
        key = Qt::Key_Up;
        break;
    default: {
        const QKeySequence k(character.toUpper());
        if (k.isEmpty())
            return {};
        key = k[0].key();
    }
    }
    // On macOS Qt swaps these two by default: ControlModifier is the Command key and MetaModifier
    // the Control key.
    int mods = 0;
    if (modifiers & pvl::EventFlags::kCommand)
        mods |= Qt::ControlModifier;
    if (modifiers & pvl::EventFlags::kOption)
        mods |= Qt::AltModifier;
    if (modifiers & pvl::EventFlags::kControl)
        mods |= Qt::MetaModifier;
    if (modifiers & pvl::EventFlags::kShift)
        mods |= Qt::ShiftModifier;
    return QKeySequence(key | mods);
}

quint64 VXOverviewMenu::getModifierForIDFromDict(qint64 id, const QVariantMap& registered)
{
    const auto hotkey = hotkeyFor(id, registered);
    if (!hotkey)
        return 0;
    // An entry without "modifiers" converts from 0. Clearing the function-key flag below also
    // means an arrow with no other modifier ends up as 0, which entries() takes as no shortcut for
    // ordinary positions.
    quint64 flags = VXCarbonModifiers::carbonToEventFlags(hotkey->value(QStringLiteral("modifiers")).toULongLong());
    // The arrow keys are function keys to the system; a menu shows them without that flag.
    if (isArrow(keyCodeFor(id, registered)))
        flags &= ~kFunctionKeyFlag;
    return flags;
}

std::optional<QString> VXOverviewMenu::getCharacterForIDFromDict(qint64 id, const QVariantMap& registered)
{
    const int code = keyCodeFor(id, registered);
    if (code < 0)
        return std::nullopt;
    // The arrows' characters are the function-key characters of their keys.
    static const QHash<int, QChar> kArrows{
        {123, QChar(0xF702)}, {124, QChar(0xF703)}, {125, QChar(0xF701)}, {126, QChar(0xF700)}};
    if (kArrows.contains(code))
        return QString(kArrows.value(code));
    const QString text = pvl::keyTranslator().keyCapForKey(code).toLower();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// With only "left_m" on, the result is that entry and the separator after "Center", which names no
// flags; the later separators are not wanted. The list can therefore end in a separator but never
// start with one.
QList<VXOverviewEntry> VXOverviewMenu::entries(const QHash<QString, bool>& flags, const QVariantMap& registered)
{
    QList<VXOverviewEntry> out;
    const auto on = [&](const char* flag) { return flags.value(QLatin1String(flag)); };
    for (const Row& row : kRows) {
        if (!row.flag) {
            bool wanted = row.separatorFor.size() == 0;
            for (const char* f : row.separatorFor)
                wanted = wanted || on(f);
            // The empty test has to come before last(), which needs at least one element.
            if (wanted && !out.isEmpty() && !out.last().separator) {
                VXOverviewEntry separator;
                separator.separator = true;
                out.append(separator);
            }
            continue;
        }
        if (!on(row.flag))
            continue;
        VXOverviewEntry e;
        e.title = QObject::tr(row.title);
        e.tag = row.tag;
        e.image = QLatin1String(row.image);
        e.templateImage = row.templateImage;
        e.menubarMove = row.menubarMove;
        const quint64 mods = getModifierForIDFromDict(row.tag, registered);
        const QString character = getCharacterForIDFromDict(row.tag, registered).value_or(QString());
        // Position entries show a shortcut whenever it has modifiers; the newer ones
        // only when the key also types a character.
        if (row.menubarMove ? !character.isEmpty() : mods != 0) {
            // When the condition fails, the defaults stay (no character, code -1), so sequence()
            // comes out empty.
            e.character = character;
            e.modifiers = mods;
            e.keyCode = keyCodeFor(row.tag, registered);
        }
        out.append(e);
    }
    return out;
}

VXOverviewMenu::VXOverviewMenu(VXMacWinHandler& windows, QObject* parent) : QObject(parent), m_windows(windows) { }

VXOverviewMenu::~VXOverviewMenu()
{
    // The pending callback captures this, so it must not fire after destruction; the menu has no
    // parent and is deleted by hand.
    m_closeTimer.cancel();
    delete m_menu;
}

void VXOverviewMenu::showOverviewMenu(const QPointF& point)
{
    if (m_open)
        return;
    const auto settings = m_windows.settings();
    const QVariantMap registered =
        pvl::UserDefaults::standard().objectForKey(QStringLiteral("registeredHotkeys")).toMap();
    const QList<VXOverviewEntry> list = entries(settings->menuEntries, registered);
    if (list.isEmpty())
        return;
    // The previous menu is kept after closing and freed only here; the m_open check above keeps a
    // menu that is still showing from being deleted.
    delete m_menu;
    m_menu = new QMenu(QStringLiteral("Halvora Overview"));
    for (const VXOverviewEntry& e : list) {
        if (e.separator) {
            m_menu->addSeparator()->setData(kSeparatorTag);
            continue;
        }
        QAction* a = m_menu->addAction(QIcon::fromTheme(e.image), PVLControlTitle(e.title));
        a->setData(e.tag);
        a->setEnabled(true);
        if (!e.sequence().isEmpty()) {
            a->setShortcut(e.sequence());
            // Limits the key to the menu itself, so the shortcut is shown there without becoming
            // active across the application.
            a->setShortcutContext(Qt::WidgetShortcut);
        }
        // Copied because the action fires after this function has returned, when e and the list
        // are gone.
        const qint64 tag = e.tag;
        if (e.menubarMove)
            connect(a, &QAction::triggered, this, [this, tag] { menubarMenuMove(tag); });
        else
            connect(a, &QAction::triggered, this, [this, tag, point] { overViewMove(tag, point); });
    }
    if (settings->duplicateMenubarPreferences && m_createStatusMenu)
        if (QMenu* status = m_createStatusMenu()) {
            // Avoids a double separator when the list already ends in one; last() is valid because
            // the list isn't empty.
            if (!m_menu->actions().last()->isSeparator())
                m_menu->addSeparator()->setData(kSeparatorTag);
            QAction* preferences = m_menu->addAction(tr("Preferences"));
            // setMenu() doesn't take ownership, so the parent does: the status menu dies with
            // m_menu, and the callback must supply one that can be deleted. Passing the window
            // flags keeps it a popup, which a plain setParent() would undo.
            status->setParent(m_menu, status->windowFlags());
            preferences->setMenu(status);
        }
    connect(m_menu, &QMenu::aboutToShow, this, [this] { menuWillOpen(); });
    connect(m_menu, &QMenu::aboutToHide, this, [this] { menuDidClose(); });
    const QPointF pointer = pvl::desktop().pointerLocation();
    // Opens at the current pointer, which may differ from point; the position entries still act on
    // point.
    m_menu->popup(QPoint(int(pointer.x()), int(pointer.y())), m_menu->actions().value(0));
}

void VXOverviewMenu::overViewMove(qint64 tag, const QPointF& point)
{
    // Restoring puts the old size back first, if a window is found there; the move below runs for
    // every tag, including this one.
    if (tag == kRestoreOldSize)
        if (const auto window = m_windows.getWindowAtPosition(point))
            m_windows.resizeWindowToOldSizeIfNecessary(window, true);
    m_windows.moveWindowAtPositionToPosition(point, tag);
}

void VXOverviewMenu::menubarMenuMove(qint64 tag)
{
    m_windows.moveWindow(tag);
}

void VXOverviewMenu::menuWillOpen()
{
    // A close still pending would otherwise clear m_open while the menu is up.
    m_closeTimer.cancel();
    m_open = true;
}

void VXOverviewMenu::menuDidClose()
{
    // m_open stays true until the timer runs, which is what makes showOverviewMenu() ignore a
    // request during the delay.
    m_closeTimer = pvl::clock().callAfter(kReopenGuard, [this] { closeMenu(); });
}
