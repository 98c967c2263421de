#pragma once

// A test that may switch the icon theme to one of its own, made under its home with the
// freedesktop names it is given; the theme the test found is back afterwards.

#include "PvlTest.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>

// Pixels that are drawn (not transparent).
inline int drawnPixels(const QImage& image)
{
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += qAlpha(image.pixel(x, y)) > 40;
    return drawn;
}

class IconThemeTest : public PvlTest
{
protected:
    void TearDown() override
    {
        QIcon::setThemeSearchPaths(savedPaths);
        QIcon::setThemeName(savedTheme);
        PvlTest::TearDown();
    }
    // A new theme of its own under the test's home with the given freedesktop names (a
    // magenta square each), made the current theme.
    void useTheme(const QStringList& names)
    {
        const QString theme = QStringLiteral("testtheme%1").arg(++m_themes);
        const QString root = homePath() + "/icons/" + theme;
        QDir().mkpath(root + "/48x48/actions");
        QFile index(root + "/index.theme");
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=" + theme.toUtf8() +
                    "\nDirectories=48x48/actions\n\n[48x48/actions]\nSize=48\nType=Fixed\n");
        index.close();
        for (const QString& name : names) {
            QImage square(48, 48, QImage::Format_ARGB32);
            square.fill(Qt::magenta);
            ASSERT_TRUE(square.save(root + "/48x48/actions/" + name + ".png"));
        }
        QIcon::setThemeSearchPaths({homePath() + "/icons"});
        QIcon::setThemeName(theme);
    }

    const QStringList savedPaths = QIcon::themeSearchPaths();
    const QString savedTheme = QIcon::themeName();

private:
    int m_themes = 0;
};
