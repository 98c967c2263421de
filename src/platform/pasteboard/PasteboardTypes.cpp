/*
 * Translates between type identifiers and X selection targets by scanning one small table in
 * either direction. Names outside the table pass through unchanged, so callers need no separate
 * check for them. A second list singles out the targets that carry no content of their own. All of
 * it is constant data, so the functions share no changing state.
 */
#include "platform/pasteboard/PasteboardTypes.h"

#include "platform/pasteboard/Pasteboard.h"

#include <array>

namespace pvl::PasteboardTypes {

namespace {

struct TypeTargets
{
    // A type with a third target needs a larger array here; the loops skip null slots, so shorter
    // rows need no change.
    const char* type;
    std::array<const char*, 2> targets; // unused slots are null
};

// The one table of type identifiers and their X targets.
constexpr TypeTargets kTable[] = {
    {Pasteboard::kPlainText, {"text/plain;charset=utf-8", "UTF8_STRING"}},
    {Pasteboard::kHTML, {"text/html", nullptr}},
    {Pasteboard::kRTF, {"text/rtf", nullptr}},
    {Pasteboard::kPNG, {"image/png", nullptr}},
    {Pasteboard::kTIFF, {"image/tiff", nullptr}},
    {Pasteboard::kFileURL, {"text/uri-list", nullptr}},
    {Pasteboard::kPDF, {"application/pdf", nullptr}},
    // The trigger rows of the preferences lists.
    {"PVLDragType", {"application/x-pvl-dragtype", nullptr}},
};

constexpr const char* kProtocolTargets[] = {
    "TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY",
    "INCR",    "ATOM_PAIR", "LENGTH",   "STRING",       "TEXT",   "COMPOUND_TEXT",
};

} // namespace

// The plain text type gives "text/plain;charset=utf-8" and then "UTF8_STRING", in table order; the
// HTML type gives "text/html" alone.
QStringList targetsForType(const QString& type)
{
    for (const TypeTargets& row : kTable) {
        if (type != QLatin1String(row.type))
            continue;
        QStringList out;
        for (const char* target : row.targets)
            if (target)
                out << QString::fromLatin1(target);
        return out;
    }
    return {type};
}

QString typeForTarget(const QString& target)
{
    for (const TypeTargets& row : kTable)
        for (const char* t : row.targets)
            if (t && target == QLatin1String(t))
                return QString::fromLatin1(row.type);
    // Plain text without a charset is UTF-8 on today's desktops.
    if (target == QLatin1String("text/plain"))
        return QString::fromLatin1(Pasteboard::kPlainText);
    return target;
}

bool isProtocolTarget(const QString& target)
{
    // Whole names are compared, case included: "STRING" matches, while "UTF8_STRING" does not and
    // stays usable as content.
    for (const char* t : kProtocolTargets)
        if (target == QLatin1String(t))
            return true;
    return false;
}

} // namespace pvl::PasteboardTypes
