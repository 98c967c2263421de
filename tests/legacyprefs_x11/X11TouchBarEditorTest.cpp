// The legacy Touch Bar item editor on Xvfb with openbox: a probe opens it for a button, a
// weather widget and a shell-script widget; each time a screenshot of the screen (xwd,
// ImageMagick) is kept as pivolan-touchbar-editor-<type>.png in the temporary folder,
// cut to the sheet's place, and the sheet's own picture beside it. For the button the icon
// picker opened at its icon button is shot too (pivolan-touchbar-editor-picker.png), and
// the background colour well set to red is looked at on the screen.

#include "../forms_x11/FormProbeTest.h"

#include <QFile>

namespace {

class X11TouchBarEditorTest : public FormProbeTest
{ };

} // namespace

TEST_F(X11TouchBarEditorTest, TheEditorOfEachTypeIsDrawn)
{
    startDisplay({"xwd", "convert"});
    startProbe(QStringLiteral(PVL_TOUCHBAR_EDITOR_PROBE));
    for (const char* type : {"629", "651", "642"}) {
        SCOPED_TRACE(type);
        if (QLatin1String(type) == QLatin1String("629")) {
            const QStringList picker = expectLine("picker");
            ASSERT_EQ(picker.size(), 5);
            EXPECT_GT(area(picker).width(), 100);
            EXPECT_GT(pvlInk(shot(area(picker), "touchbar-editor-picker")).dark, 100) << "the icons are drawn";
            QFile pickerSeen(exchange.filePath("picker.seen"));
            ASSERT_TRUE(pickerSeen.open(QIODevice::WriteOnly));
            pickerSeen.close();
            const QStringList well = expectLine("well");
            ASSERT_EQ(well.size(), 5);
            // The well's colour segment shows the red it was given.
            const QRect wellPlace = area(well);
            bool red = false;
            ASSERT_TRUE(pvlWaitUntil(
                [&] {
                    const QImage cut = shot(wellPlace, "touchbar-editor-well");
                    int reds = 0;
                    for (int y = 0; y < cut.height(); ++y)
                        for (int x = 0; x < cut.width(); ++x) {
                            const QColor c = cut.pixelColor(x, y);
                            reds += c.red() > 200 && c.green() < 60 && c.blue() < 60;
                        }
                    red = reds > wellPlace.width() * wellPlace.height() / 8;
                    return red;
                },
                PvlXDisplay::kTimeoutMs));
            EXPECT_TRUE(red);
        }
        const QStringList sheet = expectLine("sheet");
        ASSERT_EQ(sheet.size(), 6);
        EXPECT_EQ(sheet[1], type);
        const QRect place = area(sheet, 2);
        EXPECT_GT(place.width(), 100);
        EXPECT_FALSE(shot(place, QStringLiteral("touchbar-editor-%1").arg(type)).isNull());
        const QImage grabbed(exchange.filePath(QStringLiteral("%1.grab.png").arg(type)));
        EXPECT_FALSE(grabbed.isNull());
        grabbed.save(QDir::temp().filePath(QStringLiteral("pivolan-touchbar-editor-%1-grab.png").arg(type)));
        QFile seen(exchange.filePath(QStringLiteral("%1.seen").arg(type)));
        ASSERT_TRUE(seen.open(QIODevice::WriteOnly));
        seen.close();
    }
    EXPECT_FALSE(expectLine("done").isEmpty());
}
