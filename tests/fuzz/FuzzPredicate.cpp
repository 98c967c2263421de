// The predicate format parser and evaluator: a condition text as the store and the
// configuration hold it (written by anyone who shares a preset). It parses or is refused;
// a parsed predicate evaluates on variables and writes a format that parses again to the
// same predicate.

#include "FuzzSupport.h"

#include "platform/predicate/Predicate.h"

#include <QDateTime>
#include <QVariantMap>

PVL_FUZZ_INITIALIZE()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pvlFuzzApplication();
    const QString format = QString::fromUtf8(pvlFuzzBytes(data, size));
    // The arguments a format may use: a number, a text, a key path and a list.
    const QVariantList args = {42, QStringLiteral("text"), QStringLiteral("a.b"),
                               QVariant(QVariantList{1, QStringLiteral("x"), 2.5})};
    QString error;
    const pvl::Predicate p = pvl::Predicate::fromFormat(format, args, &error);
    if (p.isNull())
        return 0;
    static const QVariantMap variables = {
        {"a", QVariantMap{{"b", 42}, {"c", QStringLiteral("text")}}},
        {"name", QStringLiteral("Café")},
        {"n", 3.5},
        {"flag", true},
        {"list", QVariantList{1, 2, QStringLiteral("three")}},
        {"date", QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC)},
    };
    p.evaluate(variables);
    p.equalityConstraint(QStringLiteral("name"));
    p.memberConstraints();
    const QString written = p.predicateFormat();
    QString againError;
    const pvl::Predicate again = pvl::Predicate::fromFormat(written, {}, &againError);
    if (again.isNull())
        pvlFuzzFinding(QStringLiteral("the written format \"%1\" does not parse: %2").arg(written, againError));
    if (again.predicateFormat() != written)
        pvlFuzzFinding(QStringLiteral("\"%1\" reads back as \"%2\"").arg(written, again.predicateFormat()));
    if (again.evaluate(variables) != p.evaluate(variables))
        pvlFuzzFinding(QStringLiteral("\"%1\" evaluates otherwise once written").arg(written));
    return 0;
}
