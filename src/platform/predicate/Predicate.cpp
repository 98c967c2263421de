// The predicate value type: construction, evaluation entry points, the canonical format,
// the index constraint and the structure accessors.

#include "platform/predicate/PredicateNode.h"

#include <QDateTime>

namespace pvl {

using Kind = Predicate::Kind;
using Op = Predicate::Operator;
using Mod = Predicate::Modifier;
using EType = PredicateExpression::Type;

// Builds predicates as immutable, shared node trees and reads them back as text, index constraints
// or editable parts. PredicateExpression is the loose form callers fill in; Predicate::comparison
// turns it into ExprNode sides, lets prepareComparison check and precompute, and wraps the result
// in a node. And, Or and Not combine existing roots through makeCompound without copying the
// subtrees. The formatting functions walk the tree recursively, and equality of predicates rests
// on that text. A predicate without a root matches everything, so the entry points handle a
// missing root before touching the tree.
PredicateExpression PredicateExpression::forConstant(const QVariant& value)
{
    PredicateExpression e;
    e.type = Type::Constant;
    e.constant = value;
    return e;
}

// The path is stored unchecked; toExprNode splits and validates it when a comparison is built, so
// a malformed path surfaces there as an error.
PredicateExpression PredicateExpression::forKeyPath(const QString& keyPath)
{
    PredicateExpression e;
    e.type = Type::KeyPath;
    e.keyPath = keyPath;
    return e;
}

PredicateExpression PredicateExpression::forSelf()
{
    PredicateExpression e;
    e.type = Type::Self;
    return e;
}

// Members may mix constants, key paths and nested aggregates. Whether the whole is a constant is
// decided later, in toExprNode.
PredicateExpression PredicateExpression::forAggregate(const QList<PredicateExpression>& items)
{
    PredicateExpression e;
    e.type = Type::Aggregate;
    e.items = items;
    return e;
}

// The way back from the compiled form, for leftExpression and rightExpression. Constants come out
// normalized, not as they were passed in: an int 5 returns as a qlonglong 5.
PredicateExpression ExprNode::toExpression() const
{
    switch (type) {
    case EType::Constant:
        return PredicateExpression::forConstant(value);
    case EType::KeyPath:
        return PredicateExpression::forKeyPath(path.join(u'.'));
    case EType::Self:
        return PredicateExpression::forSelf();
    // Rebuilt from items rather than from value, because value is filled in only for aggregates
    // made wholly of constants.
    case EType::Aggregate: {
        QList<PredicateExpression> list;
        for (const ExprNode& item : items)
            list.append(item.toExpression());
        return PredicateExpression::forAggregate(list);
    }
    }
    return {};
}

namespace predicate_detail {

std::shared_ptr<const PredicateNode> makeConstantNode(bool value)
{
    auto node = std::make_shared<PredicateNode>();
    node->kind = value ? Kind::True : Kind::False;
    return node;
}

// Joins parts under one kind while sharing their nodes, so the parts must not change afterwards.
// Callers replace an empty list with a constant beforehand, as an And without children would
// format as empty text.
std::shared_ptr<const PredicateNode> makeCompound(Kind kind, std::vector<std::shared_ptr<const PredicateNode>> parts)
{
    // Has to come before the single-part shortcut below: a Not has exactly one part, and that
    // shortcut would hand it back without the negation.
    if (kind == Kind::Not) {
        auto node = std::make_shared<PredicateNode>();
        node->kind = Kind::Not;
        node->children = std::move(parts);
        return node;
    }
    if (parts.size() == 1)
        return parts.front();
    // (a AND b) AND c is a AND b AND c: one canonical shape for the format.
    auto node = std::make_shared<PredicateNode>();
    node->kind = kind;
    for (auto& part : parts) {
        // Splices one level only, which is enough when the part itself came from here and is
        // already flat. Or inside And stays nested, since merging it would change the meaning.
        if (part->kind == kind)
            node->children.insert(node->children.end(), part->children.begin(), part->children.end());
        else
            node->children.push_back(std::move(part));
    }
    return node;
}

namespace {

QString quoted(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\u%1").arg(uint(c.unicode()), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

// Expects values that went through normalizeConstant. Integers must be qlonglong by now; a plain
// int would reach the default branch and print as <int>.
QString formatConstant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QStringLiteral("nil");
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("YES") : QStringLiteral("NO");
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double: {
        QString text = QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
        // The shortest form of 5.0 is "5", which would read as an integer, so it becomes "5.0".
        // Text with an exponent is left alone, and the test for 'n' spares "inf" and "nan".
        if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n'))
            text += QStringLiteral(".0"); // stays a real number when read again
        return text;
    }
    case QMetaType::QString:
        return quoted(v.toString());
    case QMetaType::QVariantList: {
        QStringList items;
        for (const QVariant& item : v.toList())
            items.append(formatConstant(item));
        return u'{' + items.join(QStringLiteral(", ")) + u'}';
    }
    case QMetaType::QDateTime:
        // Converted to UTC first, so the same instant gives the same text whatever time zone the
        // value carried: 14:30 at UTC+2 is written as 12:30 with a Z.
        return QStringLiteral("CAST(%1, \"date\")").arg(quoted(v.toDateTime().toUTC().toString(Qt::ISODateWithMs)));
    default:
        if (v.typeId() == qMetaTypeId<const KeyValueObject*>())
            return QStringLiteral("<object 0x%1>").arg(quintptr(v.value<const KeyValueObject*>()), 0, 16);
        return QStringLiteral("<%1>").arg(QLatin1String(v.typeName()));
    }
}

QString formatExpression(const ExprNode& e)
{
    switch (e.type) {
    case EType::Constant:
        return formatConstant(e.value);
    case EType::Self:
        return QStringLiteral("SELF");
    case EType::KeyPath: {
        QString out;
        for (const QString& component : e.path) {
            if (!out.isEmpty())
                out += u'.';
            // Checked per component, so in a dotted path just the keys that clash with the
            // language get the mark.
            if (isReservedWord(component))
                out += u'#';
            out += component;
        }
        return out;
    }
    case EType::Aggregate: {
        QStringList items;
        for (const ExprNode& item : e.items)
            items.append(formatExpression(item));
        return u'{' + items.join(QStringLiteral(", ")) + u'}';
    }
    }
    return {};
}

// One fixed spelling per operator. Comparing predicates compares these texts, so a second spelling
// for an operator would make equal predicates differ.
QString operatorText(Op op)
{
    switch (op) {
    case Op::EqualTo:
        return QStringLiteral("==");
    case Op::NotEqualTo:
        return QStringLiteral("!=");
    case Op::LessThan:
        return QStringLiteral("<");
    case Op::LessThanOrEqualTo:
        return QStringLiteral("<=");
    case Op::GreaterThan:
        return QStringLiteral(">");
    case Op::GreaterThanOrEqualTo:
        return QStringLiteral(">=");
    case Op::In:
        return QStringLiteral("IN");
    case Op::Like:
        return QStringLiteral("LIKE");
    case Op::Contains:
        return QStringLiteral("CONTAINS");
    case Op::BeginsWith:
        return QStringLiteral("BEGINSWITH");
    case Op::EndsWith:
        return QStringLiteral("ENDSWITH");
    case Op::Matches:
        return QStringLiteral("MATCHES");
    }
    return {};
}

QString formatComparison(const ComparisonNode& c)
{
    QString out;
    switch (c.modifier) {
    case Mod::Direct:
        break;
    case Mod::Any:
        out += QStringLiteral("ANY ");
        break;
    case Mod::All:
        out += QStringLiteral("ALL ");
        break;
    case Mod::None:
        out += QStringLiteral("NONE ");
        break;
    }
    out += formatExpression(c.left);
    out += u' ';
    out += operatorText(c.op);
    // No brackets at all without options, and c always before d, so both options together give
    // [cd] in whichever order they were set.
    if (c.options) {
        out += u'[';
        if (c.options & Predicate::CaseInsensitive)
            out += u'c';
        if (c.options & Predicate::DiacriticInsensitive)
            out += u'd';
        out += u']';
    }
    out += u' ';
    out += formatExpression(c.right);
    return out;
}

} // namespace

QString formatNode(const PredicateNode& node)
{
    switch (node.kind) {
    case Kind::True:
        return QStringLiteral("TRUEPREDICATE");
    case Kind::False:
        return QStringLiteral("FALSEPREDICATE");
    case Kind::Comparison:
        return formatComparison(*node.comparison);
    case Kind::Not: {
        const PredicateNode& child = *node.children.front();
        // And and Or need the parentheses, otherwise the negation of (a OR b) would read as NOT a
        // OR b. Constants, comparisons and a nested Not are written bare.
        const bool bare = child.kind != Kind::And && child.kind != Kind::Or;
        return bare ? QStringLiteral("NOT ") + formatNode(child) : QStringLiteral("NOT (") + formatNode(child) + u')';
    }
    case Kind::And:
    case Kind::Or: {
        QString out;
        const QString joiner = node.kind == Kind::And ? QStringLiteral(" AND ") : QStringLiteral(" OR ");
        for (const auto& child : node.children) {
            if (!out.isEmpty())
                out += joiner;
            // Keeps the tree's grouping in the text: an And of (a OR b) and c must not come out as
            // a OR b AND c.
            if (child->kind == Kind::And || child->kind == Kind::Or)
                out += u'(' + formatNode(*child) + u')';
            else
                out += formatNode(*child);
        }
        return out;
    }
    }
    return {};
}

} // namespace predicate_detail

Predicate Predicate::truePredicate()
{
    return Predicate(predicate_detail::makeConstantNode(true));
}

Predicate Predicate::falsePredicate()
{
    return Predicate(predicate_detail::makeConstantNode(false));
}

Predicate Predicate::andPredicate(const QList<Predicate>& parts)
{
    std::vector<std::shared_ptr<const PredicateNode>> nodes;
    for (const Predicate& p : parts)
        if (p.m_root) // the null predicate matches everything: nothing to add
            nodes.push_back(p.m_root);
    // Reached for an empty list and also when each part was null; both mean there is no
    // restriction.
    if (nodes.empty())
        return truePredicate();
    return Predicate(predicate_detail::makeCompound(Kind::And, std::move(nodes)));
}

// Null parts are kept as True here, unlike in andPredicate: dropping one would narrow the result,
// while a part that matches everything must make the whole Or match everything. An empty list
// gives False, as no alternative can hold.
Predicate Predicate::orPredicate(const QList<Predicate>& parts)
{
    std::vector<std::shared_ptr<const PredicateNode>> nodes;
    for (const Predicate& p : parts)
        nodes.push_back(p.m_root ? p.m_root : predicate_detail::makeConstantNode(true));
    if (nodes.empty())
        return falsePredicate();
    return Predicate(predicate_detail::makeCompound(Kind::Or, std::move(nodes)));
}

// Negating the null predicate gives NOT TRUEPREDICATE, which matches nothing.
Predicate Predicate::notPredicate(const Predicate& p)
{
    return Predicate(
        predicate_detail::makeCompound(Kind::Not, {p.m_root ? p.m_root : predicate_detail::makeConstantNode(true)}));
}

namespace {

// Converts one side recursively and records whether it can be computed without a subject. On
// failure out may be half filled, so the caller has to discard it.
bool toExprNode(const PredicateExpression& in, ExprNode& out, QString* error)
{
    out.type = in.type;
    switch (in.type) {
    case EType::Constant:
        // Normalizing here gives formatting, constraints and evaluation one set of types to deal
        // with, for example qlonglong for an int and QVariantList for a QStringList.
        out.value = predicate_detail::normalizeConstant(in.constant);
        out.isConstant = true;
        return true;
    case EType::Self:
        out.isConstant = false;
        return true;
    case EType::KeyPath:
        out.isConstant = false;
        out.path = in.keyPath.split(u'.');
        if (!predicate_detail::isValidKeyPath(out.path)) {
            if (error)
                *error = QStringLiteral("\"%1\" is not a key path").arg(in.keyPath);
            return false;
        }
        return true;
    case EType::Aggregate: {
        // Starts as true so that an empty aggregate counts as a constant empty list. One key path
        // or SELF among the members, at whatever depth, turns it off.
        out.isConstant = true;
        QVariantList values;
        for (const PredicateExpression& item : in.items) {
            ExprNode node;
            if (!toExprNode(item, node, error))
                return false;
            out.isConstant = out.isConstant && node.isConstant;
            // For a member that is not constant this adds an empty placeholder, which does no harm
            // because the list is used only if all members are constant.
            values.append(node.value);
            out.items.push_back(std::move(node));
        }
        if (out.isConstant)
            out.value = values;
        return true;
    }
    }
    return false;
}

} // namespace

// On failure the result is the null predicate, which matches everything, so a caller has to look
// at isNull or the error before using it.
Predicate Predicate::comparison(const PredicateExpression& left, Operator op, const PredicateExpression& right,
                                Modifier modifier, int options, QString* error)
{
    auto node = std::make_unique<ComparisonNode>();
    // The left side is converted first and a failure stops there, so the error describes the
    // leftmost problem.
    if (!toExprNode(left, node->left, error) || !toExprNode(right, node->right, error))
        return {};
    node->op = op;
    node->modifier = modifier;
    // Dropping unknown bits keeps the formatter from printing empty brackets for an option it has
    // no letter for.
    node->options = options & (CaseInsensitive | DiacriticInsensitive);
    // Must run after both sides, op and options are set, as it strips the right side, checks it
    // and compiles the pattern from all of them.
    const QString problem = predicate_detail::prepareComparison(*node);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return {};
    }
    auto root = std::make_shared<PredicateNode>();
    root->kind = Kind::Comparison;
    root->comparison = std::move(node);
    if (error)
        error->clear();
    return Predicate(std::move(root));
}

bool Predicate::evaluate(const KeyValueObject& object) const
{
    return !m_root || m_root->evaluate(&object, nullptr);
}

bool Predicate::evaluate(const QVariantMap& variables) const
{
    return !m_root || m_root->evaluate(nullptr, &variables);
}

QString Predicate::predicateFormat() const
{
    // The null predicate and truePredicate() share this text and therefore compare equal, although
    // isNull tells them apart.
    return m_root ? predicate_detail::formatNode(*m_root) : QStringLiteral("TRUEPREDICATE");
}

namespace {

// The values one comparison allows for key, when it is key == constant (either way round)
// or key IN {constants}.
std::optional<QVariantList> constraintOf(const ComparisonNode& c, const QString& key)
{
    // ANY, ALL and NONE test members rather than the value itself, and options widen the match:
    // name ==[c] "a" also holds for "A", which a list holding just "a" would miss.
    if (c.modifier != Mod::Direct || c.options != 0)
        return std::nullopt;
    auto isKey = [&](const ExprNode& e) { return e.type == EType::KeyPath && e.path.join(u'.') == key; };
    auto isScalar = [](const ExprNode& e) {
        return e.type == EType::Constant && e.value.typeId() != QMetaType::QVariantList;
    };
    if (c.op == Op::EqualTo) {
        // A constant nil passes as a scalar, so key == nil yields a list with one invalid
        // QVariant. That differs from no result, which means no constraint.
        if (isKey(c.left) && isScalar(c.right))
            return QVariantList{c.right.value};
        if (isKey(c.right) && isScalar(c.left))
            return QVariantList{c.left.value};
    } else if (c.op == Op::In && isKey(c.left) && c.right.isConstant &&
               c.right.value.typeId() == QMetaType::QVariantList) {
        return c.right.value.toList();
    }
    return std::nullopt;
}

// Gathers constraints into result across nested Ands. Or and Not nodes add nothing, even when they
// mention the key: leaving a constraint out only makes the answer wider, never wrong.
void collectConstraint(const PredicateNode& node, const QString& key, std::optional<QVariantList>& result)
{
    std::optional<QVariantList> values;
    if (node.kind == Kind::And) {
        for (const auto& child : node.children)
            collectConstraint(*child, key, result);
        return;
    }
    if (node.kind == Kind::Comparison)
        values = constraintOf(*node.comparison, key);
    if (!values)
        return;
    if (!result) {
        result = values;
        return;
    }
    // Intersects with what was found before: key IN {1, 2, 3} AND key IN {2, 3, 4} leaves {2, 3}.
    // The break keeps a value from being added twice. An empty outcome stays a set result, so a
    // later conjunct cannot widen it again.
    QVariantList both;
    for (const QVariant& v : *result) {
        for (const QVariant& w : *values) {
            if (predicate_detail::constantsEqual(v, w)) {
                both.append(v);
                break;
            }
        }
    }
    result = both;
}

std::optional<Predicate::MemberConstraints> memberConstraintsOf(const PredicateNode& node)
{
    switch (node.kind) {
    case Kind::Comparison: {
        const ComparisonNode& c = *node.comparison;
        // A path of one key reaches no related entity, and a right side that depends on the
        // subject has no values to list in advance.
        if (c.modifier != Mod::Any || c.options != 0 || c.left.type != EType::KeyPath || c.left.path.size() < 2 ||
            !c.right.isConstant)
            return std::nullopt;
        const bool list = c.right.value.typeId() == QMetaType::QVariantList;
        Predicate::MemberConstraint m{c.left.path, {}};
        if (c.op == Op::EqualTo && c.right.type == EType::Constant && !list)
            m.values = QVariantList{c.right.value};
        else if (c.op == Op::In && list)
            m.values = c.right.value.toList();
        else
            return std::nullopt;
        return Predicate::MemberConstraints{{m}, true};
    }
    case Kind::Or: {
        // Collects the alternatives of every part. ANY a.b == 1 OR ANY a.b IN {2, 3} gives two
        // alternatives, {1} and {2, 3}, and stays exact because both parts are.
        Predicate::MemberConstraints all{{}, true};
        for (const auto& child : node.children) {
            const auto part = memberConstraintsOf(*child);
            if (!part)
                return std::nullopt; // a row may hold through this part alone
            all.alternatives += part->alternatives;
            all.exact = all.exact && part->exact;
        }
        return all;
    }
    case Kind::And:
        for (const auto& child : node.children) {
            if (auto part = memberConstraintsOf(*child)) {
                // Settles for the first conjunct that gives alternatives. Other conjuncts can
                // still reject a row, so with more than one the alternatives are necessary but not
                // sufficient.
                part->exact = part->exact && node.children.size() == 1;
                return part;
            }
        }
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<Predicate::MemberConstraints> Predicate::memberConstraints() const
{
    return m_root ? memberConstraintsOf(*m_root) : std::nullopt;
}

std::optional<QVariantList> Predicate::equalityConstraint(const QString& key) const
{
    std::optional<QVariantList> result;
    if (m_root)
        collectConstraint(*m_root, key, result);
    return result;
}

Predicate::Kind Predicate::kind() const
{
    return m_root ? m_root->kind : Kind::True;
}

// The returned predicates share the child nodes with this one. Constants and comparisons have no
// children and give an empty list.
QList<Predicate> Predicate::subpredicates() const
{
    QList<Predicate> out;
    if (!m_root)
        return out;
    out.reserve(qsizetype(m_root->children.size()));
    for (const auto& child : m_root->children)
        out.append(Predicate(child));
    return out;
}

Predicate::Operator Predicate::comparisonOperator() const
{
    // Asking kind() first also covers the null predicate, which reads as True, so the root is
    // dereferenced only when there is one. The other accessors below rely on the same check.
    return kind() == Kind::Comparison ? m_root->comparison->op : Operator::EqualTo;
}

Predicate::Modifier Predicate::comparisonModifier() const
{
    return kind() == Kind::Comparison ? m_root->comparison->modifier : Modifier::Direct;
}

int Predicate::comparisonOptions() const
{
    return kind() == Kind::Comparison ? m_root->comparison->options : 0;
}

PredicateExpression Predicate::leftExpression() const
{
    return kind() == Kind::Comparison ? m_root->comparison->left.toExpression() : PredicateExpression();
}

PredicateExpression Predicate::rightExpression() const
{
    return kind() == Kind::Comparison ? m_root->comparison->right.toExpression() : PredicateExpression();
}

} // namespace pvl
