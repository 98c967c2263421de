#pragma once

#include "platform/predicate/Predicate.h"

#include <QString>

// The lookup's clauses that hold the frontmost app's values. Each app meets them once, so
// they are built from parts compiled once with the app's values bound, not parsed again;
// the formats say what they are and parse to the same predicates.
namespace PVLLookupClauses {

// Rows of the app by identifier (unless matched by process name), and rows matched by the
// app's process name whose identifier is the app's, empty or nil. Arguments: the
// identifier, the name, the identifier.
extern const char* const kAppClause;
// Implied by every context clause (a row of the frontmost app, a row matched by process
// name, an activation group's row, a global row) and far cheaper to test: it turns away
// the other apps' rows first. Argument: the list of the global identifier and the app's.
extern const char* const kOwnersClause;

pvl::Predicate appClause(const QString& bundleIdentifier, const QString& name);
pvl::Predicate ownersClause(const QString& globalBundleIdentifier, const QString& bundleIdentifier);

} // namespace PVLLookupClauses
