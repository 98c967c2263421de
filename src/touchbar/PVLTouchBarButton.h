#pragma once

#include "platform/core/NotificationCenter.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class Gesture;
class PVLTouchBarButtonCell;
class QTextDocument;

// A button on the bar: a background with rounded corners, an optional image beside the
// title or inline in it ("{icon}"), and a title of one line or a main line with a smaller
// detail line (or an HTML title). It sizes itself from its content in
// adjustFrameForAttributedTitle() and keeps the 30-point row height; the item settings
// (`json`, or a widget's `fixedJSON`) give fonts, colours, corners, alignment, padding and
// a fixed width. Touches (mouse or touch events) go to its cell, which highlights the
// button and sends the action (clicked) when the touch ends. Main thread.
class PVLTouchBarButton : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kRowHeight = 30;
    // Which corners the radius applies to: all, the two left or the two right ones.
    enum Corners : qint64
    {
        AllCorners = 0,
        LeftCorners = 1,
        RightCorners = 2
    };
    enum ImagePosition
    {
        ImageLeft,
        ImageAbove,
        ImageOnly,
        ImageOverlaps
    };

    explicit PVLTouchBarButton(QWidget* parent = nullptr);
    ~PVLTouchBarButton() override;

    // ---- settings
    QVariantMap json() const { return m_json; }
    void setJson(const QVariantMap& json) { m_json = json; }
    bool hasJson() const { return m_hasJson; }
    QVariantMap fixedJSON() const { return m_fixedJSON; }
    // Takes the widget's settings, applies them and the width rules.
    void setFixedJSON(const QVariantMap& fixedJSON);
    Gesture* gesture() const { return m_gesture; }
    void setGesture(Gesture* row) { m_gesture = row; }
    // Reloads the settings when the notification names this button's trigger; YES when
    // new settings were taken (applying them is the caller's business).
    virtual bool updateJSON(const QString& uniqueIdentifier);
    // Applies font size, corners, background, title colour and fixed width from the
    // settings; the title is left alone.
    void updateProps();

    // ---- title
    // The title's text as last given (main line, a newline and the detail).
    QString title() const { return m_titleString; }
    void setTitle(const QString& text) { setTitle(text, QImage()); }
    void setTitle(const QString& text, const QImage& icon) { setTitle(text, QString(), 0, icon); }
    void setTitle(const QString& text, const QString& detail, double detailSize, const QImage& icon);
    void setTitle(const QString& text, const QString& detail, double detailSize, const QImage& icon, qint64 alignment);
    // The rendered title (null before the first title).
    const QTextDocument* attributedTitle() const { return m_document.get(); }
    QSizeF renderedTitleSize() const;
    // The alignment the title was rendered with.
    Qt::Alignment titleAlignment() const { return m_alignment; }
    bool hasHTMLTitle() const { return m_hasHTMLTitle; }
    // Titles from outside the configuration (a media player's track) are shown as plain
    // text: no HTML, no "{icon}".
    void setPlainTextTitles(bool plain) { m_plainTextTitles = plain; }
    bool propertiesChanged() const { return m_propertiesChanged; }
    QImage embeddedIcon() const { return m_embeddedIcon; }

    // ---- image
    QImage image() const { return m_image; }
    void setImage(const QImage& image, bool isTemplate = false);
    bool imageIsTemplate() const { return m_imageIsTemplate; }
    ImagePosition imagePosition() const { return m_imagePosition; }
    void setImagePosition(ImagePosition position);
    bool iconOnly() const { return m_iconOnly; }
    void setIconOnly(bool iconOnly) { m_iconOnly = iconOnly; }

    // ---- size
    // Sizes the button from its rendered title and image; a width change of more than
    // 0.9 points is announced ("PVLForceUpdateTouchBarFrames").
    void adjustFrameForAttributedTitle();
    // Keeps the minimum height and the fixed width.
    void setFrame(const QRectF& frame);
    QRectF frame() const { return m_frame; }
    double adjustedHeight() const { return m_adjustedHeight; }
    void setAdjustedHeight(double h) { m_adjustedHeight = h; }

    // ---- fonts
    QFont tbFontOfSize(double size) const;
    // The main line's font: from the custom size, else the default size, else `font`.
    void subSetFont(const QFont* font);
    QFont customFont() const { return m_customFont; }
    double customFontSize() const { return m_customFontSize; }
    void setCustomFontSize(double size);

    // ---- appearance
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& c);
    QColor titleColor() const { return m_titleColor; }
    void setTitleColor(const QColor& c);
    void setTextColor(const QColor& c) { setTitleColor(c); }
    QColor bezelColor() const { return m_bezelColor; }
    void setBezelColor(const QColor& c);
    double cornerRadius() const { return m_cornerRadius; }
    qint64 cornersApplied() const { return m_corners; }
    // The radius on the chosen corners: 1 the left ones, 2 the right ones; other modes
    // keep the corner choice.
    void setCornerRadius(double radius, qint64 applyTo);

    // ---- identity
    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag) { m_tag = tag; }
    // The cell's represented object: the trigger a tap runs.
    Gesture* representedObject() const;
    void setRepresentedObject(Gesture* g);
    PVLTouchBarButtonCell* cell() const { return m_cell.get(); }

    // Sends the action.
    void performClick() { sendAction(); }
    // The tap's sending of the action; widgets that decide first override it. Whether the
    // action was sent.
    virtual bool sendAction()
    {
        emit clicked(this);
        return true;
    }

    QSize sizeHint() const override;

signals:
    void clicked(PVLTouchBarButton* button);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void renderTitleAgain();
    // The settings in effect (the widget's when it gave any).
    QVariantMap effectiveJson();
    QImage imageForDrawing() const;

    std::unique_ptr<PVLTouchBarButtonCell> m_cell;
    pvl::ScopedObserver m_updateObserver;

    QVariantMap m_json;
    bool m_hasJson = false;
    QVariantMap m_fixedJSON;
    Gesture* m_gesture = nullptr;

    QString m_titleString;
    std::unique_ptr<QTextDocument> m_document;
    Qt::Alignment m_alignment = Qt::AlignHCenter;
    bool m_hasHTMLTitle = false;
    bool m_plainTextTitles = false;
    bool m_propertiesChanged = true;
    QImage m_embeddedIcon;

    QImage m_image;
    bool m_imageIsTemplate = false;
    ImagePosition m_imagePosition = ImageLeft;
    bool m_iconOnly = false;

    QRectF m_frame;
    bool m_settingFrame = false;
    double m_adjustedHeight = 0;

    QFont m_customFont;
    bool m_hasCustomFont = false;
    double m_customFontSize = 0;

    QColor m_backgroundColor;
    QColor m_titleColor;
    QColor m_bezelColor;
    double m_cornerRadius = 6;
    qint64 m_corners = AllCorners;
    qint64 m_tag = 0;
};
