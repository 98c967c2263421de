#pragma once

#include <QList>
#include <QString>

#include <functional>

class APP;
class Gesture;

// The printed form of the whole configuration: one HTML document with a section per
// trigger family, in it one table per app with that app's triggers and, indented below
// each, its attached actions. Every cell is text: names, notes and menu paths are
// escaped, so the page shows them as they are and never runs or renders them.
namespace PVLLegacyPrintout {

inline constexpr const char* kTopHeading = "<h1>Pivolan Gestures:</h1>";
inline constexpr const char* kPageBreak = "<DIV style=\"page-break-after:always\"></DIV>";
inline constexpr const char* kNoSelectionNote = "Please select a Gesture";

// One section of the document: the trigger class it prints and its heading.
struct Section
{
    int index;
    qint64 triggerClass;
    const char* heading;
};
// In print order. The keyboard section (class 9) has the three-column table.
const QList<Section>& sections();

// The document for the apps in their list order. A section prints when the apps hold at
// least one row of its class (attached actions count); an app's table holds its
// top-level rows of the class by "order", each followed by its children.
QString documentHTML(const QList<APP*>& apps);

// The html with the row and, recursively, its children by "order" appended.
QString appendRow(const Gesture* row, bool keyboard, QString html);

// The keyboard shortcut of a row as its binding string ("59,58,56,55,12"; "63," for fn
// where the key does not carry it by itself). No modifiers for a negative mask.
QString bindingOfRow(const Gesture* row);

// Loads the document and prints it through the print dialog. The web engine's printer
// installs itself here; unset, printing does nothing.
using Printer = std::function<void(const QString& html)>;
Printer& printer();

} // namespace PVLLegacyPrintout
