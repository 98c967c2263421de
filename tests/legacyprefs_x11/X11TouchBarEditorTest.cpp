// The legacy Touch Bar item editor on Xvfb with openbox: a probe opens it for a button, a
// weather widget and a shell-script widget; each time a screenshot of the screen (xwd,
// ImageMagick) is kept as pivolan-touchbar-editor-<type>.png in the temporary folder,
// cut to the sheet's place, and the sheet's own picture beside it.

#include "../forms_x11/FormProbeTest.h"

#include <QFile>

namespace {

class X11TouchBarEditorTest : public FormProbeTest
{
};

} // namespace

TEST_F(X11TouchBarEditorTest, TheEditorOfEachTypeIsDrawn)
{
    startDisplay({"xwd", "convert"});
    startProbe(QStringLiteral(PVL_TOUCHBAR_EDITOR_PROBE));
    for (const char* type : {"629", "651", "642"}) {
        SCOPED_TRACE(type);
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
