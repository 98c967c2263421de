#pragma once

#include "platform/predicate/KeyValueObject.h"

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace pvl {

class PredicateNode; // the compiled tree (private to the engine)

// A compiled predicate in the format-string language of the configuration store and of
// activation-group conditions. Arguments (%@, %d, %i, %ld, %f, %K) are bound as values
// when the predicate is parsed; they are never pasted into the text, so no argument can
// change what the predicate does. Copies share the compiled tree (immutable, safe to
// evaluate from several threads).
class Predicate
{
public:
    Predicate() = default; // the null predicate: matches everything

    // Parses format with its arguments; a null predicate and an error message (via
    // error) when the text does not parse or the arguments do not fit.
    static Predicate fromFormat(const QString& format, const QVariantList& args = {},
                                QString* error = nullptr);
    static Predicate truePredicate();
    static Predicate falsePredicate();
    static Predicate andPredicate(const QList<Predicate>& parts);
    static Predicate orPredicate(const QList<Predicate>& parts);
    static Predicate notPredicate(const Predicate& p);

    bool isNull() const { return !m_root; }

    bool evaluate(const KeyValueObject& object) const;
    // Evaluates on a dictionary of variables: key paths read its entries.
    bool evaluate(const QVariantMap& variables) const;

    // The canonical format string: parsing it again gives an equal predicate. Bound
    // arguments are written as literals (strings quoted and escaped).
    QString predicateFormat() const;

    // When the predicate (or one conjunct of a top-level AND) constrains key with == or
    // IN against constants, the allowed values; otherwise nothing. Fetches use this to
    // select rows through an index instead of scanning.
    std::optional<QVariantList> equalityConstraint(const QString& key) const;

    bool operator==(const Predicate& other) const { return predicateFormat() == other.predicateFormat(); }

private:
    std::shared_ptr<const PredicateNode> m_root;
    friend class PredicateParser;
};

} // namespace pvl
