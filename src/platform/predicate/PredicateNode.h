#pragma once

// The compiled form of a predicate. Private to the engine: only the files of this folder
// include it. A tree is built once (by the parser or the combinators) and never changed
// afterwards, so any number of threads may evaluate it at once.

#include "platform/predicate/Predicate.h"

#include <QRegularExpression>
#include <QStringList>

#include <memory>
#include <vector>

namespace pvl {

// One operand, compiled.
struct ExprNode
{
    PredicateExpression::Type type = PredicateExpression::Type::Constant;
    QVariant value; // Constant: the normalised value; constant Aggregate: the list
    QStringList path; // KeyPath: the components
    std::vector<ExprNode> items; // Aggregate
    bool isConstant = true; // Constant, or an Aggregate of constants

    PredicateExpression toExpression() const;
};

struct ComparisonNode
{
    ExprNode left;
    ExprNode right;
    Predicate::Operator op = Predicate::Operator::EqualTo;
    Predicate::Modifier modifier = Predicate::Modifier::Direct;
    int options = 0;

    // Prepared once from a constant right side: the value with the options applied to its
    // texts (diacritics removed for [d]) and, for LIKE and MATCHES, the compiled pattern.
    QVariant preparedRight;
    QRegularExpression regex;
    bool hasRegex = false;
};

class PredicateNode
{
public:
    Predicate::Kind kind = Predicate::Kind::True;
    std::vector<std::shared_ptr<const PredicateNode>> children; // And, Or, Not
    std::unique_ptr<ComparisonNode> comparison; // Comparison

    bool evaluate(const KeyValueObject* object, const QVariantMap* variables) const;
};

namespace predicate_detail {

// Normalises a bound constant: integers to qlonglong, floating point to double, string
// lists and other sequences to QVariantList, null pointers to nil.
QVariant normalizeConstant(const QVariant& value);
// Finishes a comparison: checks that its parts fit and prepares the right side.
// Returns an error message, or an empty string.
QString prepareComparison(ComparisonNode& node);
// Removes diacritics (canonical decomposition, combining marks dropped).
QString stripDiacritics(const QString& text);
// True when the constant values are equal under the engine's comparison rules.
bool constantsEqual(const QVariant& a, const QVariant& b);
// Builds nodes.
std::shared_ptr<const PredicateNode> makeConstantNode(bool value);
std::shared_ptr<const PredicateNode> makeCompound(Predicate::Kind kind,
                                                  std::vector<std::shared_ptr<const PredicateNode>> parts);
QString formatNode(const PredicateNode& node);
// True for the words of the language (AND, IN, nil, SELF, ...), in any case: a key of
// that name is written with a leading #.
bool isReservedWord(QStringView word);
// True when path is a dotted key path whose keys are identifiers (letters, digits, _ and
// $, not starting with a digit): what %K and the condition builder accept.
bool isValidKeyPath(const QStringList& path);

} // namespace predicate_detail

} // namespace pvl
