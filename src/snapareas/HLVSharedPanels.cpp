/*
 * Holds the editor's one colour dialog and one font dialog and passes changes of the colour on to
 * the registered listeners. A dialog is made at the first request, and closing or hiding it keeps
 * it for the next one. Listeners are stored apart from the dialog, so they can register before it
 * exists.
 */
#include "snapareas/HLVSharedPanels.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QPointer>

#include <map>
#include <vector>

namespace {

// These turn null if a dialog is deleted elsewhere, and the next request then makes a new one.
QPointer<QColorDialog> g_color;
QPointer<QFontDialog> g_font;
std::map<quint64, std::function<void(const QColor&)>> g_colorListeners;
quint64 g_nextListener = 0;

// Panels float above the snap-area windows and never end with a button.
template <typename Dialog> Dialog& made(QPointer<Dialog>& slot)
{
    if (!slot) {
        slot = new Dialog();
        slot->setWindowFlag(Qt::WindowStaysOnTopHint);
        slot->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    return *slot;
}

} // namespace

namespace HLVSharedPanels {

QColorDialog& colorPanel()
{
    // Read before made() fills the slot: connecting on every call would run the listeners several
    // times for one change.
    const bool fresh = !g_color;
    QColorDialog& d = made(g_color);
    if (fresh)
        QObject::connect(&d, &QColorDialog::currentColorChanged, &d, [](const QColor& c) {
            // A listener may remove itself or others while it runs.
            std::vector<quint64> tokens;
            for (const auto& l : g_colorListeners)
                tokens.push_back(l.first);
            // Each token is looked up again, so a listener removed by an earlier one is skipped,
            // and one added meanwhile waits for the next change.
            for (quint64 t : tokens)
                if (auto it = g_colorListeners.find(t); it != g_colorListeners.end())
                    it->second(c);
        });
    d.setOptions(QColorDialog::ShowAlphaChannel | QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    return d;
}

QFontDialog& fontPanel()
{
    QFontDialog& d = made(g_font);
    d.setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    return d;
}

bool hasColorPanel()
{
    return g_color;
}
bool hasFontPanel()
{
    return g_font;
}
const QWidget* colorPanelWindow()
{
    return g_color.data();
}
const QWidget* fontPanelWindow()
{
    return g_font.data();
}

void hideColorPanel()
{
    if (g_color)
        g_color->hide();
}

void hideFontPanel()
{
    if (g_font)
        g_font->hide();
}

quint64 addColorListener(std::function<void(const QColor&)> listener)
{
    // The first token is 1, which leaves 0 free as a caller's mark for no listener.
    g_colorListeners.emplace(++g_nextListener, std::move(listener));
    return g_nextListener;
}

void removeColorListener(quint64 token)
{
    g_colorListeners.erase(token);
}

} // namespace HLVSharedPanels
