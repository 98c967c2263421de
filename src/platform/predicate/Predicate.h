#pragma once

#include "platform/predicate/KeyValueObject.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace pvl {

class PredicateNode; // the compiled tree (private to the engine)

// One side of a comparison, as the condition builder reads and writes it.
struct PredicateExpression
{
    enum class Type
    {
        Constant,
        KeyPath,
        Self,
        Aggregate
    };

    Type type = Type::Constant;
    QVariant constant; // Constant: the value (an invalid QVariant is nil)
    QString keyPath; // KeyPath: the dotted key path
    QList<PredicateExpression> items; // Aggregate: the members of `{a, b}`

    static PredicateExpression forConstant(const QVariant& value);
    static PredicateExpression forKeyPath(const QString& keyPath);
    static PredicateExpression forSelf();
    static PredicateExpression forAggregate(const QList<PredicateExpression>& items);
};

// A compiled predicate in the format-string language of the configuration store and of
// activation-group conditions. Arguments (%@, %d, %i, %ld, %f, %K) are bound as values
// when the predicate is parsed; they are never pasted into the text, so no argument can
// change what the predicate does. Copies share the compiled tree (immutable, safe to
// evaluate from several threads).
//
// The language: comparisons `left OP right` with OP one of ==/=, !=/<>, <, <=/=<, >,
// >=/=>, IN, LIKE (* and ?), CONTAINS, BEGINSWITH, ENDSWITH, MATCHES (a regular
// expression matched against the whole text), each optionally followed by [c] (case
// insensitive), [d] (diacritic insensitive) or [cd]; a comparison may start with ANY
// (or SOME), ALL or NONE; AND/&&, OR/||, NOT/!, parentheses, TRUEPREDICATE and
// FALSEPREDICATE. Operands: key paths (`belongsToPreset.activated`; a key that is a
// reserved word is written `#name`), SELF, nil/NULL, TRUE/YES, FALSE/NO, numbers
// (decimal or 0x hexadecimal), strings in single or double quotes (escapes \\ \" \' \n
// \r \t \uXXXX), aggregates `{a, b}` and arguments.
//
// Comparison rules (the same on objects and on dictionaries of variables):
// - nil equals only nil; `!=` is the negation of `==`, so nil != 5 holds; an ordering
//   comparison (<, <=, >, >=) with nil never holds; string operators on nil never hold.
// - Numbers (and booleans, as 1 and 0) compare numerically, integers exactly.
// - A number against a string compares as text (the number written in decimal, a
//   boolean as "1" or "0"): activation-group conditions compare everything as text.
//   For <, <=, >, >= the string is read as a number instead; a string that is not a
//   number never orders against a number.
// - CONTAINS, BEGINSWITH and ENDSWITH with an empty right-hand text never hold, and
//   neither does IN with an empty left-hand text against a string: an empty search text
//   finds nothing (so the default condition "windowName CONTAINS '' OR appName CONTAINS
//   ''" is false, not true for every window).
// - IN tests membership in a list, or, against a string, whether the left text occurs in
//   it. CONTAINS on a list tests membership.
// - A key path through a to-many relationship yields the list of values (nil members
//   kept); ANY/ALL/NONE test the members (a plain value counts as a list of one; ALL and
//   NONE of an empty list hold, ANY does not). Without a modifier a list compares as a
//   whole (== element by element).
// - Objects (`const KeyValueObject*`) compare by identity.
class Predicate
{
public:
    enum class Kind
    {
        True,
        False,
        And,
        Or,
        Not,
        Comparison
    };
    enum class Operator
    {
        EqualTo,
        NotEqualTo,
        LessThan,
        LessThanOrEqualTo,
        GreaterThan,
        GreaterThanOrEqualTo,
        In,
        Like,
        Contains,
        BeginsWith,
        EndsWith,
        Matches
    };
    enum class Modifier
    {
        Direct,
        Any,
        All,
        None
    };
    enum Option
    {
        CaseInsensitive = 0x1,
        DiacriticInsensitive = 0x2
    };

    Predicate() = default; // the null predicate: matches everything

    // Parses format with its arguments; a null predicate and an error message (via
    // error, or as a warning on the log when error is null) when the text does not parse
    // or the arguments do not fit. Arguments beyond those the format uses are ignored.
    // %d, %i, %ld (and %u, %lu, %lld) take a number, %f a number, %K a key path text,
    // %@ any value: a text, number, boolean, date, object, or a list for IN. Pass a list
    // argument as one QVariant, `{QVariant(list)}`: `{list}` copies the list into the
    // argument list instead. Keep in mind that a null predicate matches everything, so a
    // part that failed to parse widens andPredicate instead of narrowing it.
    static Predicate fromFormat(const QString& format, const QVariantList& args = {}, QString* error = nullptr);
    static Predicate truePredicate();
    static Predicate falsePredicate();
    static Predicate andPredicate(const QList<Predicate>& parts);
    static Predicate orPredicate(const QList<Predicate>& parts);
    static Predicate notPredicate(const Predicate& p);
    // Builds one comparison from its parts (what the condition builder's rows hold);
    // a null predicate and an error when the parts do not fit (an invalid regular
    // expression for MATCHES, a right side of IN that is neither list nor text).
    static Predicate comparison(const PredicateExpression& left, Operator op, const PredicateExpression& right,
                                Modifier modifier = Modifier::Direct, int options = 0, QString* error = nullptr);

    bool isNull() const { return !m_root; }

    bool evaluate(const KeyValueObject& object) const;
    // Evaluates on a dictionary of variables: key paths read its entries (and the
    // entries of dictionaries and objects inside it).
    bool evaluate(const QVariantMap& variables) const;

    // The canonical format string: parsing it again gives an equal predicate. Bound
    // arguments are written as literals (strings quoted and escaped). An object bound as
    // an argument is written as `<object 0x...>`, which does not parse again.
    QString predicateFormat() const;

    // When the predicate (or one conjunct of a top-level AND) constrains key with == or
    // IN against constants, the allowed values; otherwise nothing. Fetches use this to
    // select rows through an index instead of scanning. Integers come back as qlonglong,
    // other numbers as double, nil as an invalid QVariant; several constraints on the key
    // are intersected (possibly to an empty list: nothing can match).
    std::optional<QVariantList> equalityConstraint(const QString& key) const;

    // The like of equalityConstraint through relationships: `ANY path == constant` or
    // `ANY path IN {constants}` (no options), a key path of at least two keys.
    struct MemberConstraint
    {
        QStringList path;
        QVariantList values; // as equalityConstraint gives them
    };
    struct MemberConstraints
    {
        QList<MemberConstraint> alternatives;
        bool exact = false; // the predicate holds exactly where one alternative does
    };
    // When the predicate can hold only where some member reached along the path of one
    // alternative equals one of its values (one such comparison, an OR of them, or an AND
    // with one such part), the alternatives; otherwise nothing. Fetches use this to turn
    // rows away through an index of the related entity before evaluating the predicate.
    std::optional<MemberConstraints> memberConstraints() const;

    // Structure, for the condition builder. The null predicate reads as True.
    Kind kind() const;
    QList<Predicate> subpredicates() const; // And, Or: the parts; Not: the one part
    Operator comparisonOperator() const; // Comparison only
    Modifier comparisonModifier() const; // Comparison only
    int comparisonOptions() const; // Comparison only: Option bits
    PredicateExpression leftExpression() const; // Comparison only
    PredicateExpression rightExpression() const; // Comparison only

    bool operator==(const Predicate& other) const { return predicateFormat() == other.predicateFormat(); }

private:
    explicit Predicate(std::shared_ptr<const PredicateNode> root) : m_root(std::move(root)) { }

    std::shared_ptr<const PredicateNode> m_root;
    friend class PredicateParser;
};

// Whether the text is like the pattern as LIKE compares ("*" any run of characters, "?"
// one character, "\\" quotes the next one), case-sensitively over the whole text.
bool isLike(const QString& text, const QString& pattern);

} // namespace pvl
