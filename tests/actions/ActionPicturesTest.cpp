// Every picture name of the action tree and every trigger class has a picture of the
// program's own, sharp at any scale, also where the icon theme has none of its icons.

#include "IconThemeFixture.h"

#include "actions/PVLPredefinedAction.h"
#include "app/ui/PVLIconCatalogue.h"
#include "app/ui/PVLImageHelpers.h"

namespace {

TEST_F(IconThemeTest, EveryActionAndTriggerNameHasASharpPicture)
{
    useTheme({}); // a theme with no icon at all
    // The names of the action tree and of the trigger classes.
    QStringList names;
    for (const PVLSelectorItem& category : PVLPredefinedAction::configuredArray(0, 1, true, {})) {
        names << category.iconName;
        for (const PVLSelectorItem& entry : category.children)
            if (!entry.iconName.isEmpty())
                names << entry.iconName;
    }
    for (const qint64 triggerClass : {-20, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 1000})
        names << PVLIconCatalogue::triggerClassPictureName(triggerClass);
    names.removeDuplicates();
    ASSERT_GT(names.size(), 60);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_FALSE(PVLIconCatalogue::ownPicturePath(name).isEmpty());
        EXPECT_TRUE(QFile::exists(PVLIconCatalogue::ownPicturePath(name)));
        // Drawn at 20 points and at twice the pixels: the same picture, with more pixels.
        const QImage one = PVLIconCatalogue::image(PVLIconCatalogue::icon(name), QSize(20, 20), 1);
        const QImage two = PVLIconCatalogue::image(PVLIconCatalogue::icon(name), QSize(20, 20), 2);
        EXPECT_EQ(two.size(), QSize(40, 40));
        EXPECT_EQ(two.deviceIndependentSize(), QSizeF(20, 20));
        EXPECT_GT(drawnPixels(one), 15);
        EXPECT_GT(drawnPixels(two), drawnPixels(one) * 2);
        // Grey lines: the dark appearance inverts them like any grey-scale icon.
        QImage probe = PVLImageHelpers::imageNamed(name);
        EXPECT_FALSE(probe.isNull());
    }
    EXPECT_TRUE(PVLIconCatalogue::icon(QStringLiteral("no such picture")).isNull());
    EXPECT_TRUE(PVLIconCatalogue::ownPicturePath(QStringLiteral("no such picture")).isEmpty());
}

} // namespace
