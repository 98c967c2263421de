// Evaluation of compiled predicates: how values are read along key paths and compared.

#include "platform/core/VariantTypes.h"
#include "platform/predicate/PredicateNode.h"

#include <QDateTime>
#include <QSequentialIterable>

#include <cmath>

namespace pvl {

using Kind = Predicate::Kind;
using Op = Predicate::Operator;
using Mod = Predicate::Modifier;

namespace {

// Decides whether a predicate tree holds for one subject, an object or a map of variables.
// prepareComparison does the work that depends only on constants when a comparison is built: it
// strips the right side and compiles the pattern. Evaluation then walks the nodes, reads the left
// side along its key path and hands both values to applyOperator, which picks equality, order,
// membership or text matching by the kinds of the values. Throughout, the right-hand value must
// already be prepared, while the left one gets its options applied at each comparison. Evaluating
// changes nothing in the tree.
enum class VKind : quint8
{
    Nil,
    Number,
    String,
    Date,
    Object,
    List,
    Map,
    Other
};

// Looked up once and cached, since kindOf and valueForKeyOf ask for it for many values during an
// evaluation.
int constObjectTypeId()
{
    static const int id = qMetaTypeId<const KeyValueObject*>();
    return id;
}

// A pointer to a non-const KeyValueObject has a type id of its own in QVariant, so both ids have
// to be recognized wherever objects are.
int objectTypeId()
{
    static const int id = QMetaType::fromType<KeyValueObject*>().id();
    return id;
}

// Reads the pointer straight from the variant's storage. Valid only after the type id was found to
// be one of the two object pointer types.
const KeyValueObject* objectOf(const QVariant& v)
{
    return *static_cast<const KeyValueObject* const*>(v.constData());
}

// Sorts the many QVariant types into the few kinds the comparison rules speak of. The casts on
// constData() elsewhere depend on it: String means exactly QString, and List means QVariantList or
// QStringList.
VKind kindOf(const QVariant& v)
{
    const int t = v.typeId();
    if (isNumericType(t))
        return VKind::Number;
    switch (t) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return VKind::Nil;
    case QMetaType::QString:
        return VKind::String;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return VKind::Date;
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return VKind::List;
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
        return VKind::Map;
    default:
        // A null object pointer counts as nil, so an unset relationship equals nil just as an
        // invalid QVariant does.
        if (t == constObjectTypeId() || t == objectTypeId())
            return objectOf(v) ? VKind::Object : VKind::Nil;
        return VKind::Other;
    }
}

// A number read from a QVariant: integers stay exact.
struct Number
{
    bool isInteger = true;
    qint64 i = 0;
    double d = 0;
};

// Expects a value of kind Number. The direct reads rely on the type id matching the cast exactly.
Number numberOf(const QVariant& v)
{
    Number n;
    const void* data = v.constData();
    switch (v.typeId()) {
    case QMetaType::Int: // the common kinds read directly, without a conversion call
        n.i = *static_cast<const int*>(data);
        return n;
    case QMetaType::LongLong:
        n.i = *static_cast<const qlonglong*>(data);
        return n;
    case QMetaType::Bool:
        n.i = *static_cast<const bool*>(data) ? 1 : 0;
        return n;
    case QMetaType::Double:
        n.isInteger = false;
        n.d = *static_cast<const double*>(data);
        return n;
    case QMetaType::Float:
        n.isInteger = false;
        n.d = v.toDouble();
        return n;
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        const quint64 u = v.toULongLong();
        // Values above the qint64 maximum would turn negative if cast, so 9223372036854775808 is
        // carried as a double instead, at the cost of exactness.
        if (u > quint64(std::numeric_limits<qint64>::max())) {
            n.isInteger = false;
            n.d = double(u);
            return n;
        }
        n.i = qint64(u);
        return n;
    }
    default:
        n.i = v.toLongLong();
        return n;
    }
}

// <0, 0, >0, or nothing when unordered (NaN).
std::optional<int> compareNumbers(const Number& a, const Number& b)
{
    // Two integers are compared without going through double, where 9007199254740993 and
    // 9007199254740992 would become the same number.
    if (a.isInteger && b.isInteger)
        return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
    const double x = a.isInteger ? double(a.i) : a.d;
    const double y = b.isInteger ? double(b.i) : b.d;
    // With no order given, NaN equals nothing, itself included, and fails all four ordering
    // operators, while != holds for it.
    if (std::isnan(x) || std::isnan(y))
        return std::nullopt;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The decimal text used when a number meets a string. A double without a fraction loses its point:
// 2.0 gives "2", while 2.5 gives "2.5".
QString numberText(const QVariant& v)
{
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    const Number n = numberOf(v);
    if (n.isInteger)
        return QString::number(n.i);
    return QString::number(n.d, 'g', QLocale::FloatingPointShortest);
}

// The text of a string or number; false for anything else.
bool textOf(const QVariant& v, VKind k, QString& out)
{
    if (k == VKind::String) {
        out = *static_cast<const QString*>(v.constData());
        return true;
    }
    if (k == VKind::Number) {
        out = numberText(v);
        return true;
    }
    return false;
}

Qt::CaseSensitivity caseOf(int options)
{
    return (options & Predicate::CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

// Applies the options to a left-hand text (the right-hand side is prepared once).
QString leftText(QString text, int options)
{
    if (options & Predicate::DiacriticInsensitive)
        return predicate_detail::stripDiacritics(text);
    return text;
}

// A plain date becomes midnight UTC, so comparing it with a date and time does not depend on the
// machine's time zone.
QDateTime dateOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay(Qt::UTC);
    return v.toDateTime();
}

// Works on both list types without converting the container. The callback returns true to stop
// early, so one that wants to see every element must return false. Passing anything but a list
// would misread the storage.
template <typename F> void forEachElement(const QVariant& list, F&& f)
{
    if (list.typeId() == QMetaType::QStringList) {
        for (const QString& s : *static_cast<const QStringList*>(list.constData()))
            if (f(QVariant(s)))
                return;
        return;
    }
    for (const QVariant& e : *static_cast<const QVariantList*>(list.constData()))
        if (f(e))
            return;
}

qsizetype listSize(const QVariant& list)
{
    if (list.typeId() == QMetaType::QStringList)
        return static_cast<const QStringList*>(list.constData())->size();
    return static_cast<const QVariantList*>(list.constData())->size();
}

QVariant listAt(const QVariant& list, qsizetype i)
{
    if (list.typeId() == QMetaType::QStringList)
        return static_cast<const QStringList*>(list.constData())->at(i);
    return static_cast<const QVariantList*>(list.constData())->at(i);
}

// Equality under the rules in Predicate.h. The options apply to a's texts; b's are
// already prepared.
bool valuesEqual(const QVariant& a, const QVariant& b, int options)
{
    const VKind ka = kindOf(a);
    const VKind kb = kindOf(b);
    // Settled before the kinds are looked at further, so nil never turns into empty text or zero:
    // nil equals nil and nothing else.
    if (ka == VKind::Nil || kb == VKind::Nil)
        return ka == kb;
    if (ka == VKind::Number && kb == VKind::Number) {
        const auto c = compareNumbers(numberOf(a), numberOf(b));
        return c && *c == 0;
    }
    // The usual case, compared in place without copying either text. Diacritic-insensitive
    // comparisons have to go on to the next branch, where the left text is stripped.
    if (ka == VKind::String && kb == VKind::String && !(options & Predicate::DiacriticInsensitive))
        return QString::compare(*static_cast<const QString*>(a.constData()),
                                *static_cast<const QString*>(b.constData()), caseOf(options)) == 0;
    // Mixed number and string compare as text: 5 equals "5" but not "5.0", since the number is
    // written as "5".
    if ((ka == VKind::String || ka == VKind::Number) && (kb == VKind::String || kb == VKind::Number)) {
        QString x, y;
        textOf(a, ka, x);
        textOf(b, kb, y);
        return QString::compare(leftText(x, options), y, caseOf(options)) == 0;
    }
    if (ka != kb)
        return false;
    switch (ka) {
    case VKind::Date:
        return dateOf(a) == dateOf(b);
    case VKind::Object:
        return objectOf(a) == objectOf(b);
    // Equal only with the same length and equal elements at the same positions. Elements follow
    // the same rules, so a list holding 1 equals one holding "1".
    case VKind::List: {
        const qsizetype n = listSize(a);
        if (n != listSize(b))
            return false;
        for (qsizetype i = 0; i < n; ++i)
            if (!valuesEqual(listAt(a, i), listAt(b, i), options))
                return false;
        return true;
    }
    default:
        return a == b;
    }
}

// Ordering under the rules in Predicate.h; nothing when the values do not order.
std::optional<int> valuesOrder(const QVariant& a, const QVariant& b, int options)
{
    const VKind ka = kindOf(a);
    const VKind kb = kindOf(b);
    if (ka == VKind::Number && kb == VKind::Number)
        return compareNumbers(numberOf(a), numberOf(b));
    if (ka == VKind::String && kb == VKind::String) {
        const QString& x = *static_cast<const QString*>(a.constData());
        const QString& y = *static_cast<const QString*>(b.constData());
        // Just the left text is stripped here, because the right one was stripped in prepareDeep;
        // comparing against an unprepared right side would give the wrong order for accented text.
        const int c = QString::compare(leftText(x, options), y, caseOf(options));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // The string is read as a number, so "10" orders after 9, whereas as text it would come first.
    // Surrounding spaces are ignored, and text that is no number gives no order.
    if ((ka == VKind::Number && kb == VKind::String) || (ka == VKind::String && kb == VKind::Number)) {
        bool ok = false;
        const QVariant& s = ka == VKind::String ? a : b;
        const double d = static_cast<const QString*>(s.constData())->trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
        Number parsed;
        parsed.isInteger = false;
        parsed.d = d;
        // Keeps the operands in their original order; swapping them would turn < into >.
        return ka == VKind::String ? compareNumbers(parsed, numberOf(b)) : compareNumbers(numberOf(a), parsed);
    }
    if (ka == VKind::Date && kb == VKind::Date) {
        const qint64 x = dateOf(a).toMSecsSinceEpoch();
        const qint64 y = dateOf(b).toMSecsSinceEpoch();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Nil, objects, lists, maps and other mixed kinds end here, which makes all four ordering
    // operators false for them.
    return std::nullopt;
}

// Translates the wildcards and escapes everything else, so a*.t?t becomes a.*\.t.t and the dot in
// the pattern matches only a dot.
QString likeToRegex(const QString& pattern)
{
    QString rx;
    rx.reserve(pattern.size() * 2);
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'*')
            rx += QStringLiteral(".*");
        else if (c == u'?')
            rx += u'.';
        else if (c == u'\\' && i + 1 < pattern.size())
            rx += QRegularExpression::escape(QString(pattern.at(++i)));
        else
            rx += QRegularExpression::escape(QString(c));
    }
    return rx;
}

QRegularExpression buildRegex(Op op, const QString& pattern, int options)
{
    QRegularExpression::PatternOptions po = QRegularExpression::UseUnicodePropertiesOption;
    if (options & Predicate::CaseInsensitive)
        po |= QRegularExpression::CaseInsensitiveOption;
    // Lets * and ? match line breaks too, so LIKE covers multi-line text. MATCHES keeps the
    // ordinary meaning of the dot.
    if (op == Op::Like)
        po |= QRegularExpression::DotMatchesEverythingOption;
    const QString body = op == Op::Like ? likeToRegex(pattern) : pattern;
    if (op == Op::Matches) {
        // The pattern must compile as the user wrote it: once wrapped for whole-text
        // matching, an unbalanced one such as "a)|(b" would compile with another meaning.
        QRegularExpression written(body, po);
        // The invalid expression is returned as it is, so that prepareComparison can report its
        // error for the pattern as written.
        if (!written.isValid())
            return written;
    }
    // Anchoring at both ends makes hasMatch() mean that the whole text matched: "b" alone does not
    // match "abc".
    QRegularExpression re(QRegularExpression::anchoredPattern(body), po);
    re.optimize(); // compiles now, so that concurrent matches only read it
    return re;
}

bool textOperator(const ComparisonNode& c, const QVariant& l, const QVariant& r)
{
    QString lt, rt;
    // Numbers take part through their decimal text, so 123 BEGINSWITH "12" holds. Nil, dates,
    // objects, lists and maps have no text and make every operator here false.
    if (!textOf(l, kindOf(l), lt) || !textOf(r, kindOf(r), rt))
        return false;
    lt = leftText(lt, c.options);
    const Qt::CaseSensitivity cs = caseOf(c.options);
    switch (c.op) {
    case Op::Contains:
        // Qt finds an empty text in every text, so the emptiness test is what keeps an unset
        // search text from matching all subjects. IN applies it to the left side, which is the
        // text searched for there.
        return !rt.isEmpty() && lt.contains(rt, cs);
    case Op::BeginsWith:
        return !rt.isEmpty() && lt.startsWith(rt, cs);
    case Op::EndsWith:
        return !rt.isEmpty() && lt.endsWith(rt, cs);
    case Op::In: // the left text occurs in the right one
        return !lt.isEmpty() && rt.contains(lt, cs);
    case Op::Like:
    case Op::Matches: {
        if (c.hasRegex)
            return c.regex.match(lt).hasMatch();
        // Runs when the pattern comes from the subject and could not be compiled beforehand, so it
        // costs a compilation at each evaluation. An invalid pattern then means no match, not an
        // error.
        const QRegularExpression re = buildRegex(c.op, rt, c.options);
        return re.isValid() && re.match(lt).hasMatch();
    }
    default:
        return false;
    }
}

bool applyOperator(const ComparisonNode& c, const QVariant& l, const QVariant& r)
{
    switch (c.op) {
    case Op::EqualTo:
        return valuesEqual(l, r, c.options);
    case Op::NotEqualTo:
        // A plain negation, so values that cannot be equal, such as nil and 5 or a date and a
        // text, satisfy !=.
        return !valuesEqual(l, r, c.options);
    case Op::LessThan:
    case Op::LessThanOrEqualTo:
    case Op::GreaterThan:
    case Op::GreaterThanOrEqualTo: {
        const auto o = valuesOrder(l, r, c.options);
        if (!o)
            return false;
        switch (c.op) {
        case Op::LessThan:
            return *o < 0;
        case Op::LessThanOrEqualTo:
            return *o <= 0;
        case Op::GreaterThan:
            return *o > 0;
        default:
            return *o >= 0;
        }
    }
    case Op::In: {
        const VKind kr = kindOf(r);
        if (kr == VKind::List) {
            bool found = false;
            // The assignment is intended: it keeps the answer and also stops the loop at the first
            // match. The list elements go second because they are the prepared side.
            forEachElement(r, [&](const QVariant& e) { return found = valuesEqual(l, e, c.options); });
            return found;
        }
        // On a map, IN asks whether the left text is one of its keys; the values are not looked
        // at.
        if (kr == VKind::Map) {
            QString key;
            if (!textOf(l, kindOf(l), key))
                return false;
            return r.typeId() == QMetaType::QVariantMap
                ? static_cast<const QVariantMap*>(r.constData())->contains(key)
                : static_cast<const QVariantHash*>(r.constData())->contains(key);
        }
        return textOperator(c, l, r);
    }
    case Op::Contains:
        if (kindOf(l) == VKind::List) {
            bool found = false;
            // The mirror image of IN: here the members are the left-hand side, so the options are
            // applied to them and r is the prepared value.
            forEachElement(l, [&](const QVariant& e) { return found = valuesEqual(e, r, c.options); });
            return found;
        }
        return textOperator(c, l, r);
    case Op::BeginsWith:
    case Op::EndsWith:
    case Op::Like:
    case Op::Matches:
        return textOperator(c, l, r);
    }
    return false;
}

// The value of key on one value: an object's attribute or relationship, a dictionary's
// entry; nil for anything else. Lists are handled by the callers.
QVariant valueForKeyOf(const QVariant& v, const QString& key)
{
    const int t = v.typeId();
    if (t == constObjectTypeId() || t == objectTypeId()) {
        const KeyValueObject* o = objectOf(v);
        // Nil in, nil out: a path through an unset relationship ends as nil instead of failing, so
        // a.b == nil holds when a itself is nil.
        return o ? o->valueForKey(key) : QVariant();
    }
    if (t == QMetaType::QVariantMap)
        return static_cast<const QVariantMap*>(v.constData())->value(key);
    if (t == QMetaType::QVariantHash)
        return static_cast<const QVariantHash*>(v.constData())->value(key);
    return {};
}

// Hides which kind of thing is being evaluated. One of the two pointers must be set; object wins,
// and variables is dereferenced when object is null. Neither is owned, so both have to outlive the
// evaluation.
struct Subject
{
    const KeyValueObject* object;
    const QVariantMap* variables;

    QVariant valueForKey(const QString& key) const { return object ? object->valueForKey(key) : variables->value(key); }
    QVariant self() const { return object ? QVariant::fromValue(object) : QVariant(*variables); }
};

// Follows the rest of a key path from value; through a list it maps every member and
// flattens the results, keeping nil members.
QVariant followPath(const QVariant& value, const QString* keys, qsizetype n)
{
    // With no keys left the value is returned untouched, so a list at the end of the path stays
    // whole for a comparison without a modifier.
    if (n == 0)
        return value;
    const VKind k = kindOf(value);
    if (k == VKind::List) {
        QVariantList out;
        forEachElement(value, [&](const QVariant& e) {
            // Passes the same keys on, because stepping into a list uses up none of them. If the
            // members yield {1, 2}, nil and {3}, the outcome is {1, 2, nil, 3}.
            const QVariant r = followPath(e, keys, n);
            if (kindOf(r) == VKind::List)
                forEachElement(r, [&](const QVariant& x) {
                    out.append(x);
                    return false;
                });
            else
                out.append(r);
            return false;
        });
        return out;
    }
    return followPath(valueForKeyOf(value, keys[0]), keys + 1, n - 1);
}

QVariant resolve(const ExprNode& e, const Subject& s)
{
    using T = PredicateExpression::Type;
    switch (e.type) {
    case T::Constant:
        return e.value;
    case T::Self:
        return s.self();
    case T::KeyPath:
        // The subject answers the first key itself and followPath takes the remaining size - 1
        // keys, so the path must not be empty.
        return followPath(s.valueForKey(e.path.first()), e.path.constData() + 1, e.path.size() - 1);
    case T::Aggregate: {
        // A constant aggregate was evaluated when the comparison was built; one that mentions a
        // key path is put together anew for each subject.
        if (e.isConstant)
            return e.value;
        QVariantList out;
        out.reserve(qsizetype(e.items.size()));
        for (const ExprNode& item : e.items)
            out.append(resolve(item, s));
        return out;
    }
    }
    return {};
}

// Calls test on every member reached along the rest of the path (lists flattened,
// nothing built); stops and answers true at the first member for which test holds.
template <typename F> bool anyMember(const QVariant& value, const QString* keys, qsizetype n, F& test)
{
    // Tested before n, unlike in followPath, so that a list at the end of the path is also opened
    // and its members tested one by one. An empty list never calls test and gives false.
    if (kindOf(value) == VKind::List) {
        bool hit = false;
        forEachElement(value, [&](const QVariant& e) { return hit = anyMember(e, keys, n, test); });
        return hit;
    }
    if (n == 0)
        return test(value);
    return anyMember(valueForKeyOf(value, keys[0]), keys + 1, n - 1, test);
}

// Strips the right-hand value once, lists included, so the comparisons need not do so for every
// member. Case is not touched: it is handled by the case sensitivity passed to each comparison.
QVariant prepareDeep(const QVariant& v, int options)
{
    if (!(options & Predicate::DiacriticInsensitive))
        return v;
    const VKind k = kindOf(v);
    if (k == VKind::String)
        return predicate_detail::stripDiacritics(*static_cast<const QString*>(v.constData()));
    if (k == VKind::List) {
        QVariantList out;
        forEachElement(v, [&](const QVariant& e) {
            out.append(prepareDeep(e, options));
            return false;
        });
        return out;
    }
    return v;
}

// Brings both sides together for one comparison. A constant right side is taken from the node as
// prepared; one that depends on the subject is resolved and stripped here, once, before members
// are tested.
bool evaluateComparison(const ComparisonNode& c, const Subject& s)
{
    QVariant rightStorage;
    const QVariant* right = &c.preparedRight;
    if (!c.right.isConstant) {
        rightStorage = prepareDeep(resolve(c.right, s), c.options);
        right = &rightStorage;
    }

    if (c.modifier == Mod::Direct) {
        // A shortcut for a single key, the simplest path; resolve would give the same value after
        // an extra walk with no keys left.
        if (c.left.type == PredicateExpression::Type::KeyPath && c.left.path.size() == 1)
            return applyOperator(c, s.valueForKey(c.left.path.first()), *right);
        return applyOperator(c, resolve(c.left, s), *right);
    }

    // One search serves all three modifiers. ANY and NONE look for a member that satisfies the
    // comparison, ALL for one that does not. For ALL > 5 on {3, 7}, 3 fails the comparison, counts
    // as the hit, and ALL is false.
    const bool wantMatch = c.modifier != Mod::All;
    auto test = [&](const QVariant& member) { return applyOperator(c, member, *right) == wantMatch; };
    bool hit;
    // Key paths are walked member by member, so no list is built and the walk can end early. Other
    // operands are resolved first and passed with zero keys, so the null pointer is never read.
    if (c.left.type == PredicateExpression::Type::KeyPath)
        hit = anyMember(s.valueForKey(c.left.path.first()), c.left.path.constData() + 1, c.left.path.size() - 1, test);
    else
        hit = anyMember(resolve(c.left, s), nullptr, 0, test);
    // Without members there is no hit, which gives the documented results for an empty list: false
    // for ANY, true for ALL and NONE.
    return c.modifier == Mod::Any ? hit : !hit;
}

// And stops at the first child that fails and Or at the first that holds, so the order of children
// affects the cost but not the result.
bool evaluateNode(const PredicateNode& node, const Subject& s)
{
    switch (node.kind) {
    case Kind::True:
        return true;
    case Kind::False:
        return false;
    case Kind::And:
        for (const auto& child : node.children)
            if (!evaluateNode(*child, s))
                return false;
        return true;
    case Kind::Or:
        for (const auto& child : node.children)
            if (evaluateNode(*child, s))
                return true;
        return false;
    case Kind::Not:
        return !evaluateNode(*node.children.front(), s);
    case Kind::Comparison:
        return evaluateComparison(*node.comparison, s);
    }
    return false;
}

} // namespace

// Predicate::evaluate passes exactly one of the two pointers; with both null, reading a key would
// dereference a null map.
bool PredicateNode::evaluate(const KeyValueObject* object, const QVariantMap* variables) const
{
    return evaluateNode(*this, Subject{object, variables});
}

bool isLike(const QString& text, const QString& pattern)
{
    // Compiles the pattern anew on each call, so a loop over many texts with one pattern pays for
    // that every time.
    return buildRegex(Predicate::Operator::Like, pattern, 0).match(text).hasMatch();
}

namespace predicate_detail {

QString stripDiacritics(const QString& text)
{
    // ASCII text has no marks to remove, so it is returned as it is and skips both normalizations.
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return text;
    // Decomposition separates letter and mark: é becomes e plus a combining accent, which the loop
    // then drops. A letter such as ø has no decomposition and stays.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category cat = c.category();
        if (cat != QChar::Mark_NonSpacing && cat != QChar::Mark_Enclosing)
            out += c;
    }
    // Recomposes what is left, so that characters split apart without losing anything return to
    // their usual form. Both sides of a comparison must pass through here to match.
    return out.normalized(QString::NormalizationForm_C);
}

QVariant normalizeConstant(const QVariant& value)
{
    switch (kindOf(value)) {
    case VKind::Nil:
        return {};
    case VKind::Number: {
        // Booleans keep their type so that they are written as YES or NO; as integers they would
        // be formatted as 1 and 0.
        if (value.typeId() == QMetaType::Bool)
            return value;
        const Number n = numberOf(value);
        return n.isInteger ? QVariant(qlonglong(n.i)) : QVariant(n.d);
    }
    // Always yields a QVariantList, also from a QStringList. The constraint functions recognize
    // lists by that one type id.
    case VKind::List: {
        QVariantList out;
        forEachElement(value, [&](const QVariant& e) {
            out.append(normalizeConstant(e));
            return false;
        });
        return out;
    }
    case VKind::Date:
        return dateOf(value);
    case VKind::Other:
        // Lets other containers, such as a QList<int>, be bound as a list for IN. Anything not
        // iterable is kept as it came.
        if (value.canConvert<QSequentialIterable>()) {
            QVariantList out;
            const QSequentialIterable it = value.value<QSequentialIterable>();
            for (const QVariant& e : it)
                out.append(normalizeConstant(e));
            return out;
        }
        return value;
    default:
        return value;
    }
}

// Uses no options, so neither side needs preparing. Text and number can still be equal, as 5 and
// "5" are.
bool constantsEqual(const QVariant& a, const QVariant& b)
{
    return valuesEqual(a, b, 0);
}

// Has to run before the comparison is evaluated, and again if its right side, op or options
// change, since preparedRight and regex are derived from them. The returned text is empty on
// success.
QString prepareComparison(ComparisonNode& c)
{
    c.hasRegex = false;
    c.preparedRight = QVariant();
    // A right side that depends on the subject cannot be checked yet; evaluateComparison resolves
    // it, and operands that do not fit then make the comparison fail instead of raising an error.
    if (!c.right.isConstant)
        return {};
    c.preparedRight = prepareDeep(c.right.value, c.options);
    const VKind kr = kindOf(c.preparedRight);
    // Nil is let through although it is no list: IN against nil is simply false. A number or a
    // date is refused when the comparison is built.
    if (c.op == Op::In && kr != VKind::List && kr != VKind::String && kr != VKind::Map && kr != VKind::Nil)
        return QStringLiteral("the right side of IN must be a list, a text or a key path");
    // A number serves as a pattern through its decimal text. For other kinds no expression is
    // compiled, and none is needed, because textOperator gives up before it reaches the match.
    if ((c.op == Op::Like || c.op == Op::Matches) && (kr == VKind::String || kr == VKind::Number)) {
        QString pattern;
        textOf(c.preparedRight, kr, pattern);
        c.regex = buildRegex(c.op, pattern, c.options);
        if (!c.regex.isValid())
            return QStringLiteral("invalid regular expression \"%1\": %2").arg(pattern, c.regex.errorString());
        c.hasRegex = true;
    }
    return {};
}

} // namespace predicate_detail

} // namespace pvl
