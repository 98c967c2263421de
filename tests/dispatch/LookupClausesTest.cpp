// The app clauses built from parts compiled once are the predicates their formats parse
// to, whatever the app's identifier and name hold.

#include "dispatch/PVLLookupClauses.h"

#include <gtest/gtest.h>

namespace {

// Builds the app and owners clauses with PVLLookupClauses, parses the matching formats with the
// same values and expects equal predicate text. Quotes, backslashes, wildcards and format marks
// such as %@ have to stay plain data on both ways.
TEST(LookupClausesTest, BuiltClausesAreTheParsedOnes)
{
    const struct
    {
        QString bundleIdentifier, name;
    } cases[] = {
        {"org.example.app", "App"},
        {"", ""},
        {"PV.G", "Global"},
        {"it's \"quoted\" \\ back", "a 'b' \"c\""},
        {"org.example.ü", "Ünïcode ✓"},
        {"has space", "  "},
        {"*?", "%@ %d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundleIdentifier.toStdString() + " / " + c.name.toStdString());
        // The format takes the identifier twice, as its first and third values, with the name
        // between them.
        const pvl::Predicate app = pvl::Predicate::fromFormat(PVLLookupClauses::kAppClause,
                                                              {c.bundleIdentifier, c.name, c.bundleIdentifier});
        // A format that did not parse is reported here, before its text is compared.
        ASSERT_FALSE(app.isNull());
        EXPECT_EQ(PVLLookupClauses::appClause(c.bundleIdentifier, c.name).predicateFormat(), app.predicateFormat());
        const pvl::Predicate owners = pvl::Predicate::fromFormat(
            PVLLookupClauses::kOwnersClause, {QVariant(QStringList{"PV.G", c.bundleIdentifier})});
        ASSERT_FALSE(owners.isNull());
        EXPECT_EQ(PVLLookupClauses::ownersClause("PV.G", c.bundleIdentifier).predicateFormat(),
                  owners.predicateFormat());
    }
}

} // namespace
