/*
 * Writes all triggers of the given apps as one HTML document for printing. documentHTML goes
 * through the sections in table order and, within each, through the apps, writing a table for
 * every app that has rows of that trigger class. appendRow writes one trigger and then calls
 * itself for the attached actions, so those follow their parent directly. The text is handed along
 * by value and moved, and each step returns it extended.
 */
#include "legacyprefs/PVLLegacyPrintout.h"

#include "app/ui/PVLKeyBindings.h"
#include "input/keyboard/PVLKeyCodeTransformer.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "platform/desktop/AppResolver.h"

#include <algorithm>

namespace {

// These are values of Gesture::isTouchpad(), which is compared here as a class number, not as a
// yes or no.
constexpr qint64 kKeyboardClass = 9;
constexpr qint64 kNormalMouseClass = 2;

constexpr const char* kTableOpen =
    "<table border=\"0\" style=\"border-width:1px;\"bordercolor=\"#000\" width=\"100%\" cellpadding=\"5\" "
    "cellspacing=\"0\"><tr style=\"color:#970024\">";
constexpr const char* kKeyboardHead =
    "<th width=\"20%\">Shortcut</th><th width=\"45%\">Action / Shortcut</th><th width=\"20%\">Notes</th></tr>";
constexpr const char* kTriggerHead = "<th  width=\"10%\">Modifiers</th><th width=\"35%\">Gesture</th><th "
                                     "width=\"35%\">Action / Shortcut</th><th width=\"20%\">Notes</th></tr>";
constexpr const char* kCell = "<td style=\"border-width: 1px 1px 0 0;border-style:solid;\">";
constexpr const char* kLastCell = "<td style=\"border-width: 1px 0 0 0;border-style:solid;\">";

// The marker in the trigger (or shortcut) cell of an attached action.
QString indentMarker(int figureSpaces, int bars)
{
    return QString(figureSpaces, QChar(0x2007)) + QChar(0x2515) + QString(bars, QChar(0x2501)) + QChar(0x27A4);
}

// The list is taken by value, so the caller's order is untouched. Rows with equal order numbers
// keep their incoming sequence, which makes repeated printouts agree.
QList<Gesture*> byOrder(QList<Gesture*> rows)
{
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Gesture* a, const Gesture* b) { return a->order() < b->order(); });
    return rows;
}

QList<Gesture*> rowsOfClass(const APP* app, qint64 triggerClass)
{
    QList<Gesture*> out;
    for (Gesture* g : app->Apps_Gestures())
        if (g->isTouchpad() == triggerClass)
            out << g;
    return out;
}

} // namespace

namespace PVLLegacyPrintout {

// The second value is the trigger class that is matched; the first is not read in this code. The
// order of the rows is the order of the printed sections.
const QList<Section>& sections()
{
    static const QList<Section> table{
        {0, 0, "<h2>Magic Mouse:</h2>"},
        {1, 1, "<h2>Internal Trackpad:</h2>"},
        {2, kKeyboardClass, "<h2>Keyboard Shortcuts:</h2>"},
        {3, kNormalMouseClass, "<h2>Normal Mouse Buttons:</h2>"},
        {4, 4, "<h2>Internal Trackpad:</h2>"},
        {5, 5, "<h2>Magic Trackpad:</h2>"},
        {6, 6, "<h2>Wacom Trackpad:</h2>"},
        {8, 8, "<h2>Siri Apple TV Remote:</h2>"},
        {10, 10, "<h2>Leap Motion Controller Gestures:</h2>"},
        {11, -20, "<h2>Magic Trackpad 2:</h2>"},
    };
    return table;
}

QString bindingOfRow(const Gesture* row)
{
    const qint64 mask = row->modifierKeys();
    // A negative mask counts as no modifiers. Cast directly, -1 would become a value with all 64
    // bits set.
    return PVLKeyBindings::bindingString(mask < 0 ? 0 : quint64(mask), row->keycode());
}

QString appendRow(const Gesture* row, bool keyboard, QString html)
{
    const bool attached = row->parent() != nullptr;
    QString notes = row->desc();
    if (notes == QLatin1String(kNoSelectionNote))
        notes.clear();
    QStringList cells;
    if (keyboard) {
        cells << (attached ? indentMarker(2, 9)
                           : PVLKeyCodeTransformer::transformedValue(bindingOfRow(row)).toString());
    } else {
        cells << pvl::PVLData::getModifierKeyForID(row->modifierKeys())
              << (attached ? indentMarker(6, 15) : pvl::PVLData::gestureNameForGesture(row));
    }
    // The cell count must fit the heads above: three for keyboard rows, four for the others, which
    // begin with the modifiers.
    cells << pvl::PVLData::actionNameForGesture(row) << notes;
    html += QLatin1String("<tr>");
    // The last cell takes the style without a right border. Escaping keeps a note such as "a < b"
    // from being read as markup.
    for (qsizetype i = 0; i < cells.size(); ++i)
        html +=
            QLatin1String(i + 1 < cells.size() ? kCell : kLastCell) + cells[i].toHtmlEscaped() + QLatin1String("</td>");
    html += QLatin1String("</tr>");
    for (const Gesture* child : byOrder(row->children()))
        html = appendRow(child, keyboard, std::move(html));
    return html;
}

QString documentHTML(const QList<APP*>& apps)
{
    QString html = QLatin1String(kTopHeading);
    for (const Section& section : sections()) {
        // Every row of the class counts, attached actions included, for every section alike.
        qsizetype count = 0;
        for (const APP* app : apps)
            count += rowsOfClass(app, section.triggerClass).size();
        if (count < 1)
            continue;
        // Normal mouse buttons follow after a line break instead of on a new page. For the others,
        // text still equal to the top heading means that no section has been written, so the first
        // one gets no page break.
        if (section.triggerClass == kNormalMouseClass)
            html += QLatin1String("<br />");
        else if (html != QLatin1String(kTopHeading))
            html += QLatin1String(kPageBreak);
        html += QLatin1String(section.heading);
        const bool keyboard = section.triggerClass == kKeyboardClass;
        for (const APP* app : apps) {
            const QList<Gesture*> rows = byOrder(rowsOfClass(app, section.triggerClass));
            if (rows.isEmpty())
                continue;
            html += QStringLiteral("<h3>%1</h3>")
                        .arg(pvl::AppResolver::shownName(app->bundleIdentifier(), app->name()).toHtmlEscaped());
            html += QLatin1String(kTableOpen) + QLatin1String(keyboard ? kKeyboardHead : kTriggerHead);
            // Attached actions are also in rows, but appendRow writes them below their parent;
            // without this test they would appear twice.
            for (const Gesture* row : rows)
                if (!row->parent())
                    html = appendRow(row, keyboard, std::move(html));
            html += QLatin1String("</table>");
        }
    }
    return html;
}

// Every caller gets the same object, created on first use, so a change made through the reference
// holds for later callers too.
Printer& printer()
{
    static Printer p;
    return p;
}

} // namespace PVLLegacyPrintout
