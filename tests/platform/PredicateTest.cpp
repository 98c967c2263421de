/*
 * Checks the predicate parser and evaluator: tables of format, arguments and expected answer are
 * evaluated against an object graph and a variable map, and further tests cover canonical
 * printing, argument binding, error messages, the nesting limit, equality constraints, combining,
 * structure and use from several threads. The two case tables are shared, so a case added for
 * evaluation goes through FormatRoundTrips as well. Tests that need a Graph or a map build their
 * own, so they hand no state to each other.
 */
#include "PredicateTestObject.h"

#include "platform/predicate/Predicate.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using pvl::Predicate;
using pvl::PredicateExpression;

namespace {

// A trigger row with its preset, its two app rows and a trait: attributes, to-one and
// to-many relationships, nil values and texts with diacritics.
struct Graph
{
    PredicateTestObject preset{{"name", "Main"}, {"activated", 2}};
    PredicateTestObject safari{
        {"bundleIdentifier", "com.apple.Safari"}, {"name", "Safari"}, {"processMatchMode", 0}, {"customValue", "0"}};
    // bundleIdentifier is not set, so the gestures collection contains a nil. That makes ANY
    // gestures.bundleIdentifier == nil true and ALL gestures.bundleIdentifier ==
    // 'com.apple.Safari' false. The accented name is what the [cd] case with 'terminal' needs.
    PredicateTestObject byProcess{{"name", "Términal"}, {"processName", "Terminal"}, {"processMatchMode", 2}};
    PredicateTestObject trait{{"bezierName", "circle"}, {"number1", 1}};
    // triggerOnDown and parent must stay unset, because the nil cases depend on them.
    // gestureConfig holds the text 42 while gestureType is a number, for the comparisons across
    // types, and any is a key that is also a keyword, so a format has to write it as #any.
    PredicateTestObject row{{"gestureType", 101},
                            {"isTouchpad", 1},
                            {"modifierKeys", qlonglong(0x100000)},
                            {"order", 3},
                            {"enabledNew", true},
                            {"desc", QString::fromUtf8("Crème brûlée")},
                            {"notes", "Line1\nLine2"},
                            {"gestureConfig", "42"},
                            {"score", 2.5},
                            {"any", 7},
                            {"created", QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC)}};

    Graph()
    {
        // The relationships take the addresses of sibling members, so they are made in the body,
        // once all members exist. gestures keeps the order safari, byProcess, which the comparison
        // of gestures.name with a literal list relies on.
        row.setToOne("belongsToPreset", &preset);
        row.setToOne("trait", &trait);
        row.setToMany("gestures", {&safari, &byProcess});
    }
};

// A list argument is written {QVariant(QVariantList{...})}: a bare {QVariantList{...}}
// is the argument list itself to some compilers (a one-element braced list of the same
// type copies it), which would pass the list's elements as the arguments.
struct Case
{
    // Holds UTF-8 bytes, so the tests convert it with fromUtf8 before parsing; the accented cases
    // depend on that.
    const char* format;
    QVariantList args;
    bool expected;
};

// The table exists before any test creates its Graph and cannot hold pointers into it, so the
// arguments of this one case are made here. The case is recognised by its exact text: the string
// here and the table entry must change together, or the parse fails with a missing argument.
QVariantList objectArgs(const Graph& g, const char* format)
{
    // SELF comparisons take the objects themselves.
    if (QByteArray(format) == "SELF == %@ AND NOT SELF == %@")
        return {QVariant::fromValue<const pvl::KeyValueObject*>(&g.row),
                QVariant::fromValue<const pvl::KeyValueObject*>(&g.preset)};
    return {};
}

// Expected answers on the row of Graph, which fix the comparison rules. Ordering against nil is
// false, yet nil != 1 is true, and a path through a missing parent reads as nil. LIKE and MATCHES
// must cover the whole text: 'Cr?me' fails on 'Crème brûlée' and 'Cr?me*' matches. AND binds
// before OR: in gestureType == 1 OR gestureType == 101 AND order == 4 the AND part is false, and
// so is the whole.
const Case kObjectCases[] = {
    // numbers, booleans and every comparison operator with its spellings
    {"gestureType == 101", {}, true},
    {"gestureType = 101", {}, true},
    {"gestureType == 101.0", {}, true},
    {"gestureType != 101", {}, false},
    {"gestureType <> 100", {}, true},
    {"gestureType < 102", {}, true},
    {"gestureType <= 101", {}, true},
    {"gestureType =< 100", {}, false},
    {"gestureType > 100", {}, true},
    {"gestureType >= 102", {}, false},
    {"gestureType => 101", {}, true},
    {"gestureType > -20", {}, true},
    {"score > 2", {}, true},
    {"score == 2.5", {}, true},
    {"score < 2.5e0", {}, false},
    {"enabledNew == YES", {}, true},
    {"enabledNew == TRUE", {}, true},
    {"enabledNew == 1", {}, true},
    {"enabledNew == NO", {}, false},
    {"enabledNew == false", {}, false},
    {"modifierKeys == 0x100000", {}, true},
    // arguments are bound as values
    {"modifierKeys == %d", {0x100000}, true},
    {"modifierKeys == %ld", {qlonglong(0x100000)}, true},
    {"modifierKeys == %i", {0x100000}, true},
    {"modifierKeys == %@", {0x100000}, true},
    {"score == %f", {2.5}, true},
    {"gestureConfig == %@", {"42"}, true},
    {"%d == -1", {-1}, true},
    {"%@ == NO", {false}, true},
    {"%K == 101", {"gestureType"}, true},
    {"%K > 0", {"belongsToPreset.activated"}, true},
    // numbers against texts: as text for equality, as numbers for ordering
    {"gestureConfig == 42", {}, true},
    {"gestureType == '101'", {}, true},
    {"gestureConfig > 41", {}, true},
    {"gestureConfig < 41.5", {}, false},
    {"desc > 1", {}, false},
    // nil
    {"triggerOnDown == nil", {}, true},
    {"triggerOnDown == NULL", {}, true},
    {"triggerOnDown != nil", {}, false},
    {"triggerOnDown == 0", {}, false},
    {"triggerOnDown < 1", {}, false},
    {"triggerOnDown != 1", {}, true},
    {"triggerOnDown CONTAINS 'x'", {}, false},
    {"parent == nil", {}, true},
    {"trait != nil", {}, true},
    {"parent.gestureType == 630", {}, false},
    {"parent.gestureType != 630", {}, true},
    // texts and their options
    {"desc == \"Crème brûlée\"", {}, true},
    {"desc == 'crème brûlée'", {}, false},
    {"desc ==[c] 'CRÈME BRÛLÉE'", {}, true},
    {"desc ==[d] 'Creme brulee'", {}, true},
    {"desc ==[cd] 'CREME BRULEE'", {}, true},
    {"desc ==[n] 'Crème brûlée'", {}, true},
    {"desc != 'Creme brulee'", {}, true},
    {"desc !=[cd] 'creme brulee'", {}, false},
    {"desc < 'D'", {}, true},
    {"desc >[c] 'cz'", {}, false},
    {"desc CONTAINS 'brû'", {}, true},
    {"desc CONTAINS 'bru'", {}, false},
    {"desc CONTAINS[d] 'bru'", {}, true},
    {"desc CONTAINS[c] 'BRÛ'", {}, true},
    {"desc CONTAINS[cd] 'BRU'", {}, true},
    {"desc CONTAINS ''", {}, false},
    {"desc BEGINSWITH 'Crè'", {}, true},
    {"desc BEGINSWITH 'crè'", {}, false},
    {"desc BEGINSWITH[c] 'crè'", {}, true},
    {"desc BEGINSWITH ''", {}, false},
    {"desc ENDSWITH 'lée'", {}, true},
    {"desc ENDSWITH[cd] 'LEE'", {}, true},
    {"desc ENDSWITH ''", {}, false},
    {"desc LIKE 'Cr*e'", {}, true},
    {"desc LIKE 'Cr?me*'", {}, true},
    {"desc LIKE 'Cr?me'", {}, false},
    {"desc LIKE 'cr*'", {}, false},
    {"desc LIKE[c] 'cr*'", {}, true},
    {"desc LIKE[cd] 'creme*'", {}, true},
    {"desc LIKE 'Cr(me*'", {}, false},
    {"notes LIKE 'Line1*'", {}, true},
    {"gestureConfig LIKE '4\\?'", {}, false},
    {"desc MATCHES 'Cr.me.*'", {}, true},
    {"desc MATCHES 'Crème'", {}, false},
    {"desc MATCHES[c] 'crème.*'", {}, true},
    {"desc MATCHES[cd] 'creme (b|x)rulee'", {}, true},
    {"gestureConfig MATCHES '\\\\d+'", {}, true},
    {"gestureConfig MATCHES %@", {"[0-9]{2}"}, true},
    {"notes == 'Line1\\nLine2'", {}, true},
    {"notes == \"Line1\\u000aLine2\"", {}, true},
    {"desc == 'it\\'s'", {}, false},
    // IN: literal aggregates, list arguments, texts
    {"gestureType IN {100, 101}", {}, true},
    {"gestureType IN {}", {}, false},
    {"gestureType IN %@", {QVariant(QVariantList{1, 2})}, false},
    {"gestureType IN %@", {QVariant::fromValue(QList<int>{5, 101})}, true},
    {"gestureConfig IN {'41', '42'}", {}, true},
    {"gestureConfig IN %@", {QStringList{"41", "42"}}, true},
    {"gestureConfig IN 'x42y'", {}, true},
    {"gestureConfig IN 'x4y'", {}, false},
    {"desc IN[cd] 'une creme brulee'", {}, true},
    {"gestureType IN {order, 101}", {}, true},
    {"order IN gestures.processMatchMode", {}, false},
    {"2 IN gestures.processMatchMode", {}, true},
    // relationships: to-one paths, to-many collections, ANY, SOME, ALL, NONE
    {"belongsToPreset.activated > 0", {}, true},
    {"belongsToPreset.name == 'Main'", {}, true},
    {"trait.number1 > 0", {}, true},
    {"trait.bezierName == %@", {"circle"}, true},
    {"ANY gestures.bundleIdentifier == 'com.apple.Safari'", {}, true},
    {"SOME gestures.bundleIdentifier == 'com.apple.Safari'", {}, true},
    {"any gestures.bundleIdentifier == 'PV.G'", {}, false},
    {"ANY gestures.bundleIdentifier == nil", {}, true},
    {"ANY gestures.bundleIdentifier == ''", {}, false},
    {"ANY gestures.processMatchMode != 2", {}, true},
    {"ANY gestures.bundleIdentifier IN %@", {QVariant(QVariantList{"PV.G", "com.apple.Safari"})}, true},
    {"ANY gestures.name CONTAINS[cd] 'terminal'", {}, true},
    {"ANY gestures.bundleIdentifier like 'com.apple.*'", {}, true},
    {"ANY gestureType == %ld", {101}, true},
    {"ANY parent.gestureType == 630", {}, false},
    {"ALL gestures.bundleIdentifier == 'com.apple.Safari'", {}, false},
    {"ALL gestures.processMatchMode < 3", {}, true},
    {"ALL belongsToPreset.activated == 2", {}, true},
    {"NONE gestures.bundleIdentifier == 'PV.G'", {}, true},
    {"NONE gestures.processMatchMode == 2", {}, false},
    {"gestures.name == {'Safari', 'Términal'}", {}, true},
    {"gestures.name == {'Términal', 'Safari'}", {}, false},
    {"gestures.bundleIdentifier CONTAINS 'com.apple.Safari'", {}, true},
    {"gestures.bundleIdentifier CONTAINS nil", {}, true},
    // SELF, escaped keys, dates
    {"SELF == %@ AND NOT SELF == %@", {}, true},
    {"SELF.gestureType == 101", {}, true},
    {"#any == 7", {}, true},
    {"created < %@", {QDateTime(QDate(2024, 5, 2), QTime(0, 0), Qt::UTC)}, true},
    {"created == %@", {QDateTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone(7200))}, true},
    {"created > CAST(\"2024-05-01T10:00:00.001Z\", \"date\")", {}, false},
    // compounds and precedence
    {"NOT gestureType == 101", {}, false},
    {"!(gestureType == 101)", {}, false},
    {"NOT NOT gestureType == 101", {}, true},
    {"gestureType == 1 OR gestureType == 101", {}, true},
    {"gestureType == 1 || gestureType == 101", {}, true},
    {"gestureType == 101 AND order == 3", {}, true},
    {"gestureType == 101 && order == 4", {}, false},
    {"gestureType == 101 and order == 3 or gestureType == 1", {}, true},
    {"NOT (gestureType == 1 OR order == 4)", {}, true},
    {"gestureType == 1 OR gestureType == 101 AND order == 4", {}, false},
    {"(gestureType == 1 OR gestureType == 101) AND order == 3", {}, true},
    {"TRUEPREDICATE", {}, true},
    {"FALSEPREDICATE", {}, false},
    {"TRUEPREDICATE AND NOT FALSEPREDICATE", {}, true},
};

// PVLCurrentlyPlaying is the text 1 and customVariable1 the number 5, so the cases meet both kinds
// of value. nested serves dotted paths and list serves ANY and ALL. customVariable3 is used by the
// cases but must not be added here, since they expect a missing variable to read as nil.
QVariantMap conditionVariables()
{
    return {
        {"appName", "Safari"},
        {"bundleIdentifier", "com.apple.Safari"},
        {"windowName", QString::fromUtf8("Inbox – Mail")},
        {"PVLCurrentlyPlaying", "1"},
        {"customVariable1", 5},
        {"customVariable2", ""},
        {"nested", QVariantMap{{"inner", QVariantMap{{"x", 3}}}}},
        {"list", QVariantList{"a", "b"}},
    };
}

// Expected answers on conditionVariables. BEGINSWITH treats the number 5 as text, while > '4'
// compares it as a number. A missing variable equals nil but not an empty text. MATCHES has to
// cover the whole text, so 'Mail' fails on the window name and '.*Mail' succeeds. IN with a text
// on the right is a substring search, not a split at commas.
const Case kVariableCases[] = {
    {"appName == 'Safari'", {}, true},
    {"appName ==[c] 'safari'", {}, true},
    {"appName != 'Mail'", {}, true},
    {"PVLCurrentlyPlaying == '1'", {}, true},
    {"PVLCurrentlyPlaying == '0'", {}, false},
    {"customVariable1 == '5'", {}, true},
    {"customVariable1 == 5", {}, true},
    {"customVariable1 > '4'", {}, true},
    {"customVariable1 BEGINSWITH '5'", {}, true},
    {"customVariable2 == ''", {}, true},
    {"customVariable3 == ''", {}, false},
    {"customVariable3 == nil", {}, true},
    {"windowName CONTAINS 'Inbox'", {}, true},
    {"windowName CONTAINS '' OR appName CONTAINS ''", {}, false},
    {"windowName ENDSWITH[c] 'mail'", {}, true},
    {"windowName MATCHES '.*Mail'", {}, true},
    {"windowName MATCHES 'Mail'", {}, false},
    {"appName LIKE 'Saf*'", {}, true},
    {"bundleIdentifier IN 'com.apple.Safari,com.apple.Mail'", {}, true},
    {"appName IN {'Mail', 'Safari'}", {}, true},
    {"appName IN {'Mail'}", {}, false},
    {"nested.inner.x == 3", {}, true},
    {"nested.inner.y == nil", {}, true},
    {"ANY list == 'b'", {}, true},
    {"ALL list IN {'a', 'b'}", {}, true},
    {"SELF.appName == 'Safari'", {}, true},
    {"appName == 'Safari' AND (windowName CONTAINS 'Mail' OR PVLCurrentlyPlaying == '0')", {}, true},
};

} // namespace

// Works through kObjectCases on one shared Graph. A parse failure stops the test at that entry; a
// wrong answer is recorded and the loop goes on.
TEST(PredicateTest, EvaluatesOnObjects)
{
    const Graph g;
    for (const Case& c : kObjectCases) {
        SCOPED_TRACE(c.format);
        QString error;
        const QVariantList args = c.args.isEmpty() ? objectArgs(g, c.format) : c.args;
        const Predicate p = Predicate::fromFormat(QString::fromUtf8(c.format), args, &error);
        ASSERT_FALSE(p.isNull()) << error.toStdString();
        EXPECT_TRUE(error.isEmpty());
        EXPECT_EQ(p.evaluate(g.row), c.expected);
    }
}

TEST(PredicateTest, EvaluatesOnVariables)
{
    // evaluate takes a map here instead of an object: the same key path syntax looks up variables,
    // and dotted paths step into nested maps.
    const QVariantMap vars = conditionVariables();
    for (const Case& c : kVariableCases) {
        SCOPED_TRACE(c.format);
        QString error;
        const Predicate p = Predicate::fromFormat(QString::fromUtf8(c.format), c.args, &error);
        ASSERT_FALSE(p.isNull()) << error.toStdString();
        EXPECT_EQ(p.evaluate(vars), c.expected);
    }
}

// The canonical format parses again to a predicate with the same format and the same
// results: it is what an activation group's condition is archived as.
TEST(PredicateTest, FormatRoundTrips)
{
    const Graph g;
    const QVariantMap vars = conditionVariables();
    // evaluateOn is passed in because the two tables are evaluated on different things, an object
    // and a map. The ASSERT inside leaves only the lambda, so the remaining cases still run.
    auto check = [](const Predicate& p, auto&& evaluateOn) {
        const QString format = p.predicateFormat();
        SCOPED_TRACE(format.toStdString());
        QString error;
        const Predicate again = Predicate::fromFormat(format, {}, &error);
        ASSERT_FALSE(again.isNull()) << error.toStdString();
        EXPECT_EQ(again.predicateFormat(), format);
        // Equal text alone could miss a difference that printing hides, so the predicates and
        // their answers are compared as well.
        EXPECT_TRUE(again == p);
        EXPECT_EQ(evaluateOn(again), evaluateOn(p));
    };
    for (const Case& c : kObjectCases) {
        const QVariantList args = c.args.isEmpty() ? objectArgs(g, c.format) : c.args;
        if (QByteArray(c.format).contains("SELF == %@"))
            continue; // bound objects have no literal form
        check(Predicate::fromFormat(QString::fromUtf8(c.format), args),
              [&](const Predicate& p) { return p.evaluate(g.row); });
    }
    for (const Case& c : kVariableCases)
        check(Predicate::fromFormat(QString::fromUtf8(c.format), c.args),
              [&](const Predicate& p) { return p.evaluate(vars); });

    // Texts with quotes, backslashes and control characters, and keys that are words of
    // the language.
    const QString nasty = QStringLiteral("a\"b'c\\d\ne\tf\x01g");
    // in is a keyword and self.size begins with one, so both keys have to be printed with a # to
    // be read back as key paths. The four arguments are bound in order, the list as a single one.
    const Predicate p = Predicate::fromFormat("%K == %@ OR %K IN %@",
                                              {"in", nasty, "self.size", QVariantList{1.5, 2, true, QVariant()}});
    ASSERT_FALSE(p.isNull());
    EXPECT_EQ(p.predicateFormat(),
              QStringLiteral("#in == \"a\\\"b'c\\\\d\\ne\\tf\\u0001g\" OR #self.size IN {1.5, 2, YES, nil}"));
    check(p, [&](const Predicate& q) { return q.evaluate(QVariantMap{{"in", nasty}}); });
    EXPECT_TRUE(p.evaluate(QVariantMap{{"in", nasty}}));

    // Nested groups of the same kind are merged: (d == 4 OR e == 5) joins the outer OR and loses
    // its brackets. The OR inside the AND keeps them, because without them AND would bind first.
    EXPECT_EQ(Predicate::fromFormat("(a == 1 AND b == 2) AND (c == 3 OR (d == 4 OR e == 5))").predicateFormat(),
              QStringLiteral("a == 1 AND b == 2 AND (c == 3 OR d == 4 OR e == 5)"));
    EXPECT_EQ(Predicate::fromFormat("NOT (a = 1 || b =< 2.0)").predicateFormat(),
              QStringLiteral("NOT (a == 1 OR b <= 2.0)"));
    // some becomes ANY, and the options come out as [cd] although they were given as [dc].
    EXPECT_EQ(Predicate::fromFormat("some x like[dc] 'y'").predicateFormat(), QStringLiteral("ANY x LIKE[cd] \"y\""));
}

// An argument is a value, never text of the predicate.
TEST(PredicateTest, ArgumentsCannotChangeThePredicate)
{
    // Pasted between single quotes, this text would give name == 'x' OR TRUEPREDICATE OR name ==
    // 'y', which is true for everything. Bound as an argument it must stay a single comparison
    // with one odd name.
    const QString injected = QStringLiteral("x' OR TRUEPREDICATE OR name == 'y");
    const Predicate p = Predicate::fromFormat("name == %@", {injected});
    ASSERT_FALSE(p.isNull());
    EXPECT_EQ(p.kind(), Predicate::Kind::Comparison);
    EXPECT_FALSE(p.evaluate(QVariantMap{{"name", "y"}}));
    EXPECT_TRUE(p.evaluate(QVariantMap{{"name", injected}}));
    EXPECT_TRUE(Predicate::fromFormat(p.predicateFormat()).evaluate(QVariantMap{{"name", injected}}));
    // Wildcards in a LIKE argument are wildcards (the argument is the pattern) but never
    // syntax; an argument for %K names one key path.
    EXPECT_TRUE(Predicate::fromFormat("uuid like %@", {"AB*"}).evaluate(QVariantMap{{"uuid", "ABC"}}));
    // %K accepts a key path only, so text with spaces and an operator is refused and the predicate
    // is null.
    EXPECT_TRUE(Predicate::fromFormat("%K == 1", {"a == 1 OR b"}).isNull());
}

TEST(PredicateTest, ReportsErrorsWithPosition)
{
    // message is a part of the expected text, so some cases leave the position out. Positions
    // count from 0 in the format: in a == %@ AND b == %@ the second %@ starts at 17, and an error
    // at the end of the text gives its length, 14 for gestureType ==.
    const struct
    {
        const char* format;
        QVariantList args;
        const char* message;
    } cases[] = {
        {"", {}, "expected a key path or a value but found end of text at position 0"},
        {"gestureType ==", {}, "expected a key path or a value but found end of text at position 14"},
        {"gestureType 101", {}, "expected a comparison operator but found number at position 12"},
        {"(gestureType == 1", {}, "expected ')' but found end of text"},
        {"gestureType == 1)", {}, "unexpected symbol after the end of the predicate at position 16"},
        {"gestureType == 1 junk", {}, "unexpected 'junk' after the end"},
        {"name == 'abc", {}, "unterminated string at position 8"},
        {"name == %@", {}, "missing argument for %@"},
        {"a == %@ AND b == %@", {1}, "missing argument for %@ (the format needs more than 1) at position 17"},
        {"gestureType == %d", {"x"}, "argument 1 for %d is not a number"},
        {"%K == 1", {5}, "argument 1 for %K is not a key path"},
        {"%K == 1", {"a..b"}, "argument 1 for %K is not a key path"},
        {"name MATCHES '('", {}, "invalid regular expression"},
        {"name MATCHES %@", {"[a"}, "invalid regular expression"},
        // Checked as written: whole-text matching must not give an unbalanced pattern a
        // meaning of its own.
        {"name MATCHES 'a)|(b'", {}, "invalid regular expression"},
        {"name MATCHES %@", {").*("}, "invalid regular expression"},
        {"name MATCHES[c] %@", {"x)|(?:"}, "invalid regular expression"},
        {"name IN 5", {}, "the right side of IN must be a list, a text or a key path at position 5"},
        {"name ==[x] 'a'", {}, "unknown comparison option 'x'"},
        {"name ==[c 'a'", {}, "expected ']'"},
        {"AND == 1", {}, "unexpected keyword 'AND' (write #AND for a key of that name)"},
        {"name == 'a' @", {}, "unexpected character '@' at position 12"},
        {"name == %s", {}, "unsupported argument specifier at position 8"},
        {"name == 12abc", {}, "malformed number at position 8"},
        {"name == {1, 2", {}, "expected ',' or '}'"},
        {"a. == 1", {}, "expected a key after '.'"},
        {"a == 1 AND", {}, "expected a key path or a value but found end of text"},
        {"name == 'a\\u12'", {}, "malformed \\u escape"},
        {"date > CAST('yesterday', 'date')", {}, "malformed date in CAST"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        // Starts with other text, so a parser that fails without writing an error is noticed.
        QString error = QStringLiteral("stale");
        const Predicate p = Predicate::fromFormat(QString::fromUtf8(c.format), c.args, &error);
        // Callers must test isNull after a parse: used as it is, the result of a bad format would
        // accept every row.
        EXPECT_TRUE(p.isNull());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << error.toStdString();
        EXPECT_TRUE(p.evaluate(QVariantMap{})); // a null predicate matches everything
    }
    // Arguments beyond those the format uses are ignored.
    EXPECT_FALSE(Predicate::fromFormat("a == %@", {1, 2, 3}).isNull());
}

TEST(PredicateTest, NestingIsBounded)
{
    // nested(2, "(", "a == 1", ")") gives ((a == 1)). An empty close, as for NOT, repeats to
    // nothing.
    const auto nested = [](int depth, const QString& open, const QString& inner, const QString& close) {
        return open.repeated(depth) + inner + close.repeated(depth);
    };
    // 200 levels must parse and 50,000 must be refused; depths in between are not tried.
    // Parentheses, NOT and list braces each have their own cases, since each adds nesting by
    // itself.
    const struct
    {
        const char* name;
        QString format;
        bool parses;
    } cases[] = {
        {"parentheses at the limit", nested(200, "(", "a == 1", ")"), true},
        {"NOT at the limit", nested(200, "NOT ", "a == 1", ""), true},
        {"lists at the limit", "a IN " + nested(200, "{", "1", "}"), true},
        {"deep parentheses", nested(100000, "(", "a == 1", ")"), false},
        {"deep NOT", nested(100000, "NOT ", "a == 1", ""), false},
        {"deep !(", nested(50000, "!(", "a == 1", ")"), false},
        {"deep lists", "a IN " + nested(100000, "{", "1", "}"), false},
        {"unclosed parentheses", QString(100000, u'('), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const Predicate p = Predicate::fromFormat(c.format, {}, &error);
        EXPECT_EQ(!p.isNull(), c.parses) << error.toStdString();
        if (!c.parses) {
            // The unclosed case must fail on depth too, before the missing brackets are noticed.
            // left(200) keeps a failure report short.
            EXPECT_TRUE(error.startsWith("nested too deeply")) << error.left(200).toStdString();
        }
    }
}

TEST(PredicateTest, EqualityConstraint)
{
    const Predicate lookup = Predicate::fromFormat(
        "(isTouchpad == %d) AND gestureType IN %@ AND (modifierKeys == -1 OR modifierMode == 3) AND name ==[c] 'x'",
        {5, QVariantList{620, 621}});
    ASSERT_FALSE(lookup.isNull());
    // A constraint is the list of values a key must have for the predicate to be true: the list
    // after IN, or the one value compared by ==. nullopt means that nothing can be said about the
    // key.
    EXPECT_EQ(lookup.equalityConstraint("gestureType"), (QVariantList{620LL, 621LL}));
    EXPECT_EQ(lookup.equalityConstraint("isTouchpad"), (QVariantList{5LL}));
    EXPECT_EQ(lookup.equalityConstraint("modifierKeys"), std::nullopt); // inside an OR
    EXPECT_EQ(lookup.equalityConstraint("name"), std::nullopt); // loosened by [c]
    EXPECT_EQ(lookup.equalityConstraint("order"), std::nullopt);

    // Nested ANDs count; several constraints intersect; either side of ==.
    const Predicate nested =
        Predicate::andPredicate({Predicate::andPredicate({Predicate::fromFormat("gestureType IN {1, 2, 3}"),
                                                          Predicate::fromFormat("uuid == 'A'")}),
                                 Predicate::fromFormat("2 == gestureType")});
    EXPECT_EQ(nested.equalityConstraint("gestureType"), (QVariantList{2LL}));
    EXPECT_EQ(nested.equalityConstraint("uuid"), (QVariantList{"A"}));
    // 1 and 2 have nothing in common, so the list is empty: no value can satisfy the predicate.
    // That differs from nullopt, which leaves the key open.
    EXPECT_EQ(Predicate::fromFormat("gestureType == 1 AND gestureType == 2").equalityConstraint("gestureType"),
              QVariantList{});

    // Each of these mentions gestureType without fixing its values. An OR leaves another way to be
    // true; ANY, NOT and != do not pin the key; IN 'abc' is a text search; order is not a
    // constant; and gestures.gestureType is a different key path.
    const char* none[] = {"gestureType == 1 OR a == 2", "ANY gestureType == 1", "NOT gestureType == 1",
                          "gestureType != 1",           "gestureType IN 'abc'", "gestureType == order",
                          "gestures.gestureType == 1"};
    for (const char* f : none)
        EXPECT_EQ(Predicate::fromFormat(f).equalityConstraint("gestureType"), std::nullopt) << f;
    EXPECT_EQ(Predicate().equalityConstraint("gestureType"), std::nullopt);
}

TEST(PredicateTest, Combinators)
{
    // On these variables a is true and b is false, which the expected answers below rely on.
    const QVariantMap vars{{"a", 1}, {"b", 2}};
    const Predicate a = Predicate::fromFormat("a == 1");
    const Predicate b = Predicate::fromFormat("b == 3");
    EXPECT_TRUE(Predicate().isNull());
    EXPECT_TRUE(Predicate().evaluate(vars));
    // An empty AND is true and an empty OR is false, so code that joins an empty list of clauses
    // with OR gets a predicate that matches nothing.
    EXPECT_TRUE(Predicate::andPredicate({}).evaluate(vars));
    EXPECT_FALSE(Predicate::orPredicate({}).evaluate(vars));
    EXPECT_FALSE(Predicate::andPredicate({a, b}).evaluate(vars));
    EXPECT_TRUE(Predicate::andPredicate({a, Predicate()}).evaluate(vars));
    EXPECT_TRUE(Predicate::orPredicate({a, b}).evaluate(vars));
    // A null predicate counts as true inside a combination: b is false, so only the null part can
    // make this OR true.
    EXPECT_TRUE(Predicate::orPredicate({b, Predicate()}).evaluate(vars));
    EXPECT_TRUE(Predicate::notPredicate(b).evaluate(vars));
    EXPECT_FALSE(Predicate::notPredicate(Predicate()).evaluate(vars));
    EXPECT_TRUE(Predicate::truePredicate().evaluate(vars));
    EXPECT_FALSE(Predicate::falsePredicate().evaluate(vars));
    // Only the OR needs brackets inside the AND; NOT already applies to just the comparison after
    // it.
    EXPECT_EQ(
        Predicate::andPredicate({Predicate::orPredicate({a, b}), Predicate::notPredicate(b), a}).predicateFormat(),
        QStringLiteral("(a == 1 OR b == 3) AND NOT b == 3 AND a == 1"));
    EXPECT_EQ(Predicate::andPredicate({a}).predicateFormat(), a.predicateFormat());
}

// The condition builder reads a stored condition row by row and writes rows back.
TEST(PredicateTest, StructureForTheConditionBuilder)
{
    // NOT covers only the bracketed OR, so the top level is an AND with two parts: the NOT and the
    // MATCHES comparison.
    const Predicate p =
        Predicate::fromFormat("NOT (appName ==[cd] 'x' OR ANY list IN {'a', 'b'}) AND windowName MATCHES %@", {"M.*"});
    ASSERT_EQ(p.kind(), Predicate::Kind::And);
    const QList<Predicate> parts = p.subpredicates();
    ASSERT_EQ(parts.size(), 2);
    ASSERT_EQ(parts[0].kind(), Predicate::Kind::Not);
    // value(0) returns a null predicate when the list is empty, so a wrong structure fails the
    // next check instead of reading out of range.
    const Predicate inner = parts[0].subpredicates().value(0);
    ASSERT_EQ(inner.kind(), Predicate::Kind::Or);
    const Predicate first = inner.subpredicates().value(0);
    EXPECT_EQ(first.kind(), Predicate::Kind::Comparison);
    EXPECT_EQ(first.comparisonOperator(), Predicate::Operator::EqualTo);
    EXPECT_EQ(first.comparisonOptions(), Predicate::CaseInsensitive | Predicate::DiacriticInsensitive);
    EXPECT_EQ(first.leftExpression().type, PredicateExpression::Type::KeyPath);
    EXPECT_EQ(first.leftExpression().keyPath, QStringLiteral("appName"));
    EXPECT_EQ(first.rightExpression().constant, QVariant("x"));
    const Predicate second = inner.subpredicates().value(1);
    EXPECT_EQ(second.comparisonModifier(), Predicate::Modifier::Any);
    EXPECT_EQ(second.comparisonOperator(), Predicate::Operator::In);
    // A literal list is an Aggregate with one expression per element, not a constant that holds a
    // list.
    EXPECT_EQ(second.rightExpression().type, PredicateExpression::Type::Aggregate);
    EXPECT_EQ(second.rightExpression().items.size(), 2);
    EXPECT_EQ(parts[1].comparisonOperator(), Predicate::Operator::Matches);
    EXPECT_EQ(parts[1].rightExpression().constant, QVariant("M.*"));

    // Rows built from parts give the same predicate as the text.
    QString error;
    // Building from parts involves no predicate text, but the parts are still checked: the bad
    // pattern and the bad key path below each give a null predicate, as they do in a format.
    const Predicate built = Predicate::comparison(
        PredicateExpression::forKeyPath("windowName"), Predicate::Operator::Contains,
        PredicateExpression::forConstant("Mail"), Predicate::Modifier::Direct, Predicate::CaseInsensitive, &error);
    EXPECT_EQ(built.predicateFormat(), QStringLiteral("windowName CONTAINS[c] \"Mail\""));
    EXPECT_TRUE(built.evaluate(QVariantMap{{"windowName", "my mail"}}));
    EXPECT_TRUE(Predicate::comparison(PredicateExpression::forKeyPath("a"), Predicate::Operator::Matches,
                                      PredicateExpression::forConstant("("), Predicate::Modifier::Direct, 0, &error)
                    .isNull());
    EXPECT_TRUE(error.contains("invalid regular expression"));
    EXPECT_TRUE(Predicate::comparison(PredicateExpression::forKeyPath("a..b"), Predicate::Operator::EqualTo,
                                      PredicateExpression::forConstant(1), Predicate::Modifier::Direct, 0, &error)
                    .isNull());
}

// One compiled predicate, evaluated from several threads at once (regular expressions,
// diacritic folding and to-many walks included), gives the same answers as on one thread.
TEST(PredicateTest, EvaluatesConcurrently)
{
    // Shared by all threads without a lock, which works as long as evaluate only reads the objects
    // and the predicates.
    const Graph g;
    // True on this graph: the [cd] option makes Términal match term*, the pattern covers the whole
    // of desc, and activated is 2.
    const Predicate p = Predicate::fromFormat(
        "ANY gestures.name LIKE[cd] 'term*' AND desc MATCHES[c] 'crème.*' AND belongsToPreset.activated > 0");
    // False on this graph: BRULEEX has one letter more than desc offers, and 101 is not in the
    // list.
    const Predicate q = Predicate::fromFormat("desc CONTAINS[cd] 'BRULEEX' OR gestureType IN {1, 2}");
    ASSERT_FALSE(p.isNull());
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
                if (!p.evaluate(g.row) || q.evaluate(g.row))
                    ++wrong;
        });
    }
    // The lambdas capture g, p, q and wrong by reference, so the threads must end before these go
    // out of scope and before the count is read.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
