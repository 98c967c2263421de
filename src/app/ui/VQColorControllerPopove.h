#pragma once

#include <QColor>
#include <QFrame>

#include <functional>

class PVLTransparencyView;

// The palette of the colour picker, shown as a popup under it: a fixed palette of six
// columns of five colours (unless "PVLDisableDefaultColors" is set) and the recently
// used colours of "VQColorRecentlyUsed", six to a row. A click on a swatch hands its
// colour to the target.
class VQColorControllerPopove : public QFrame
{
    Q_OBJECT
public:
    using Selector = std::function<void(const QColor&)>;

    explicit VQColorControllerPopove(QWidget* parent = nullptr);

    void setTarget(Selector selector) { m_selector = std::move(selector); }
    // Rebuilds every swatch from the settings and sizes the view to fit.
    void reloadColors();
    // Action of every swatch: hands the swatch's colour to the target.
    void selectColor(PVLTransparencyView* swatch);
    // The swatches' colours and places, in layout order.
    QList<QPair<QColor, QRect>> swatches() const;

private:
    void addSwatch(const QColor& color, const QRect& frame);

    Selector m_selector;
};
