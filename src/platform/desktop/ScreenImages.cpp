/*
 * Gives the program one shared source of screen pixels: an atomic pointer to the installed object,
 * or a stand-by that returns empty results while the pointer is null. The pointer is not owned, so
 * the installed object must outlive its use.
 */
#include "platform/desktop/ScreenImages.h"

#include <atomic>

namespace pvl {

namespace {

// Without a display there are no pixels to read.
class NoScreenImages : public ScreenImages
{
public:
    QRect desktopRect() const override { return {}; }
    QImage grabDesktop(const QRect&) const override { return {}; }
    QImage grabWindow(qint64) const override { return {}; }
    std::optional<CursorImage> cursorImage() const override { return std::nullopt; }
};

NoScreenImages g_none;
std::atomic<ScreenImages*> g_images{nullptr};

} // namespace

ScreenImages& screenImages()
{
    ScreenImages* images = g_images.load();
    return images ? *images : g_none;
}

void setScreenImages(ScreenImages* images)
{
    g_images.store(images);
}

} // namespace pvl
