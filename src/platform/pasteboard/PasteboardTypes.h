#pragma once

#include <QString>
#include <QStringList>

namespace pvl {

// How the pasteboard's type identifiers meet the targets of an X selection: one table,
// read both ways. A type of the table is offered under each of its targets (the first
// is the one read back); a target of the table reads back as its type; every other name
// is a target of that very name both ways ("org.nspasteboard.TransientType" stays that).
namespace PasteboardTypes {

// The targets a type is offered under, most specific first; the name itself for a type
// outside the table.
QStringList targetsForType(const QString& type);
// The type a target carries; the name itself for a target outside the table.
QString typeForTarget(const QString& target);
// Targets that belong to the selection protocol, not to the content (TARGETS,
// TIMESTAMP, MULTIPLE, ...), and text targets in older encodings (STRING, TEXT,
// COMPOUND_TEXT) that the UTF-8 text already covers.
bool isProtocolTarget(const QString& target);

} // namespace PasteboardTypes
} // namespace pvl
