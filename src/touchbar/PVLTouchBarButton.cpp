/*
 * Turns item settings, a title and an image into a painted button that takes touches. Settings
 * arrive in m_json, from the fixed map or from a reload; updateProps() hands them to setters that
 * mark m_propertiesChanged, and several of these render the stored title again. setTitle() builds
 * m_document, adjustFrameForAttributedTitle() measures it and sets the width through setFrame(),
 * and paintEvent() draws it, so a title has to be set before the frame is adjusted. Touch and
 * mouse input is passed on to the cell.
 */
#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarItemSettingsKeys.h"

#include "app/PVLColor.h"
#include "app/ui/PVLImageHelpers.h"
#include "app/ui/PVLImageTextAttachment.h"
#include "model/Gesture.h"
#include "model/Trait.h"
#include "platform/core/UserDefaults.h"
#include "touchbar/PVLTouchBarButtonCell.h"
#include "touchbar/PVLTouchBarContainerView.h"
#include "touchbar/PVLTouchBarItemSettings.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace Keys = PVLTouchBarItemSettingsKeys;

namespace {

// Absolute letter spacing in pixels, negative to draw the characters closer together. The formats
// passed to truncated() carry it too, so the measured width matches the rendered one.
constexpr double kKerning = -0.45;
constexpr double kDefaultFontSize = 15;
const QLatin1String kIconPlaceholder("{icon}");
const QLatin1String kHtmlStart("<html>");
const QLatin1String kHtmlEnd("</html>");

// A title document that never loads anything: HTML titles come from presets, and their
// images, style sheets and links must not reach files or the network.
class TitleDocument : public QTextDocument
{
public:
    TitleDocument()
    {
        // The default document margin would be counted in idealWidth() and the height, making the
        // measured title larger than its text.
        setDocumentMargin(0);
        // Lets this document lay out and draw the inline icon object that setTitle() inserts for
        // "{icon}".
        PVLImageTextAttachment::registerHandler(*this);
    }

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

// Stored alignment (1 left, 2 right, 3 centre, 4 justified, 5 natural) as the title's;
// missing: centre. The form's "Default (Left)" (0) and values outside 1-5 render left.
Qt::Alignment alignmentFor(std::optional<qint64> stored)
{
    if (!stored)
        return Qt::AlignHCenter;
    switch (*stored) {
    case 2:
        return Qt::AlignRight;
    case 3:
        return Qt::AlignHCenter;
    case 4:
        return Qt::AlignJustify;
    default: // 1 and 5 (natural is left in this left-to-right bar), 0, anything else
        return Qt::AlignLeft;
    }
}

// The width of one line of text in a format, laid out as the title would be.
double lineWidth(const QString& text, const QTextCharFormat& format)
{
    // A throwaway document with the same margin and layout engine as the real title gives the same
    // width that renderedTitleSize() reports later.
    TitleDocument doc;
    QTextCursor cursor(&doc);
    cursor.insertText(text, format);
    return doc.idealWidth();
}

// Cuts the text until it fits the width; when anything was cut, one more character goes
// and an ellipsis ends the line.
QString truncated(const QString& text, const QTextCharFormat& format, double available)
{
    QString out = text;
    bool cut = false;
    // Each pass lays the text out again, so the cost grows with the number of characters removed.
    // With no room at all the text runs empty and only the ellipsis is returned.
    while (!out.isEmpty() && lineWidth(out, format) > available) {
        out.chop(1);
        cut = true;
    }
    if (cut) {
        // Makes room for the ellipsis, whose width is not measured again: if "Calen" is the first
        // cut of "Calendar" that fits, the result is "Cale…".
        if (!out.isEmpty())
            out.chop(1);
        out += QChar(0x2026);
    }
    return out;
}

} // namespace

PVLTouchBarButton::PVLTouchBarButton(QWidget* parent)
    : QWidget(parent), m_cell(std::make_unique<PVLTouchBarButtonCell>(*this))
{
    // A tap must not take the keyboard focus away from the widget that has it.
    setFocusPolicy(Qt::NoFocus);
    // Without this attribute Qt does not deliver touch events to the widget, and the touch cases
    // in event() would not run.
    setAttribute(Qt::WA_AcceptTouchEvents);
    m_imagePosition = ImageLeft;
    m_propertiesChanged = true;
    m_frame = QRectF(0, 0, 0, kRowHeight);
    QWidget::resize(0, int(kRowHeight));
    // The observer holds a guarded pointer, so a notification that comes after the button is gone
    // does nothing. The result of updateJSON() is dropped here: the new settings are stored and
    // m_propertiesChanged is set, but nothing is applied or repainted until someone calls
    // updateProps() or setTitle().
    QPointer<PVLTouchBarButton> self(this);
    m_updateObserver = PVLTouchBarItemSettings::observeChanges([self](const QString& uuid) {
        if (self)
            self->updateJSON(uuid);
    });
}

// Defined here because the header only forward-declares the cell and QTextDocument, and the
// unique_ptr members need the complete types to delete them.
PVLTouchBarButton::~PVLTouchBarButton() = default;

Gesture* PVLTouchBarButton::representedObject() const
{
    return m_cell->representedObject();
}

void PVLTouchBarButton::setRepresentedObject(Gesture* g)
{
    m_cell->setRepresentedObject(g);
}

// ---- settings

QVariantMap PVLTouchBarButton::effectiveJson()
{
    // Copies the fixed map only while no settings have been taken yet; afterwards m_json is
    // returned as it stands.
    if (!m_fixedJSON.isEmpty() && !m_hasJson) {
        m_json = m_fixedJSON;
        m_hasJson = true;
    }
    return m_json;
}

void PVLTouchBarButton::setFixedJSON(const QVariantMap& fixedJSON)
{
    m_fixedJSON = fixedJSON;
    // Copies the new map over m_json even when settings were already taken, which effectiveJson()
    // would not do. It has to run before setFrame(), which reads the width rules from m_json.
    updateProps();
    setFrame(m_frame);
}

bool PVLTouchBarButton::updateJSON(const QString& uniqueIdentifier)
{
    // A widget with fixed settings ignores the identifier and the stored trigger. It reports a
    // change only the first time, when the map has not been taken yet.
    if (!m_fixedJSON.isEmpty()) {
        if (m_hasJson)
            return false;
        m_json = m_fixedJSON;
        m_hasJson = true;
        m_propertiesChanged = true;
        return true;
    }
    const std::optional<QVariantMap> settings = PVLTouchBarItemSettings::reloaded(m_gesture, uniqueIdentifier);
    if (!settings)
        return false;
    m_json = *settings;
    m_hasJson = true;
    m_propertiesChanged = true;
    return true;
}

void PVLTouchBarButton::updateProps()
{
    if (!m_fixedJSON.isEmpty()) {
        m_json = m_fixedJSON;
        m_hasJson = true;
    }
    const PVLTouchBarItemSettings s(m_json);
    // A size in the settings wins over the user default. If the result is zero or less,
    // subSetFont() goes on to its own fallbacks.
    setCustomFontSize(s.buttonFontSize().value_or(defaults().doubleForKey(QStringLiteral("PVLTouchBarFontSize"))));
    setCornerRadius(s.cornerRadius(), s.applyCornerRadiusTo());
    setBackgroundColor(s.effectiveButtonColor());
    // Without a font colour in the settings the current title colour stays, so a colour set by
    // code survives this call.
    const QColor font = s.fontColor();
    if (font.isValid())
        setTitleColor(font);
    // Passing the current frame back through setFrame() is enough to put the fixed width in force.
    if (s.useFixedWidth())
        setFrame(m_frame);
}

// ---- title

void PVLTouchBarButton::setTitle(const QString& text, const QString& detail, double detailSize, const QImage& icon)
{
    const PVLTouchBarItemSettings s(effectiveJson());
    // 3 is the stored value for centre, so a missing alignment centres the title.
    setTitle(text, detail, detailSize, icon, s.textAlignment().value_or(3));
}

void PVLTouchBarButton::setTitle(const QString& textIn, const QString& detailIn, double detailSize,
                                 const QImage& iconIn, qint64 alignment)
{
    QString text = textIn;
    QString detail = detailIn;
    QImage icon = iconIn;
    const PVLTouchBarItemSettings s(effectiveJson());

    // 1. An image moves into the title when the title asks for it inline.
    if (icon.isNull() && !m_plainTextTitles && text.contains(kIconPlaceholder)) {
        // The image is moved, not copied, or it would be drawn both beside the title and inside
        // it. Later renders find m_image empty and take the icon from m_embeddedIcon again. If
        // neither holds an image, "{icon}" stays in the title as plain text.
        if (!m_image.isNull()) {
            m_embeddedIcon = m_image;
            m_image = QImage();
        }
        icon = m_embeddedIcon;
    }

    // 6. The title colour: the own one, else the contrast to the background, else white.
    const QColor colour = m_titleColor.isValid() ? m_titleColor
        : m_backgroundColor.isValid()            ? PVLColor::blackOrWhiteContrastColor(m_backgroundColor)
                                                 : QColor(Qt::white);

    // 2. HTML titles: as the HTML says (no font, kerning, truncation or detail line).
    if (!m_plainTextTitles && text.startsWith(kHtmlStart) && text.endsWith(kHtmlEnd)) {
        m_cell->setTitleColor(colour);
        m_hasHTMLTitle = true;
        auto doc = std::make_unique<TitleDocument>();
        doc->setDefaultFont(m_hasCustomFont ? m_customFont : tbFontOfSize(kDefaultFontSize));
        doc->setHtml(QString::fromUtf8(text.toUtf8()));
        if (!icon.isNull()) {
            setImagePosition(m_imagePosition == ImageAbove ? ImageAbove : ImageLeft);
            m_image = icon;
        }
        m_document = std::move(doc);
        m_titleString = text;
        m_propertiesChanged = false;
        // Assistive technology reads what the button shows, not its markup.
        setAccessibleName(m_document->toPlainText());
        update();
        return;
    }
    // Must be cleared for ordinary text, since renderTitleAgain() does nothing while the flag is
    // set.
    m_hasHTMLTitle = false;

    // 3. A text of several lines is a main line and a detail.
    if (detail.isEmpty() && text.contains(QLatin1Char('\n'))) {
        // Only the first line is the main one: "CPU\n12%\n8 cores" gives "CPU" and the detail
        // "12%\n8 cores". This is also how renderTitleAgain() gets the detail back from the single
        // stored string.
        QStringList lines = text.split(QLatin1Char('\n'));
        text = lines.takeFirst();
        detail = lines.join(QLatin1Char('\n'));
    }
    // Taken before any truncation, so title(), the accessible name and later renders work with the
    // full text even when the button shows an ellipsis.
    const QString whole = detail.isEmpty() ? text : text + QLatin1Char('\n') + detail;

    // 4. Nothing changed: nothing to render.
    if (m_document && whole == m_titleString && !m_propertiesChanged)
        return;
    m_propertiesChanged = false;

    // 5.
    if (!m_hasCustomFont)
        subSetFont(nullptr);
    // Cleared a second time because subSetFont() sets the flag; left set, the next call with the
    // same title would render again for nothing.
    m_propertiesChanged = false;
    m_cell->setTitleColor(colour);

    // 7. The main line's format.
    QTextCharFormat format;
    QFont font = m_customFont;
    font.setLetterSpacing(QFont::AbsoluteSpacing, kKerning);
    format.setFont(font);
    format.setForeground(colour);
    m_alignment = alignmentFor(alignment);

    // 8./9. The icon inline or beside the title.
    const bool inlineIcon = !icon.isNull() && !m_plainTextTitles && text.contains(kIconPlaceholder);
    // Runs before the width calculation below, which needs the final m_image. An image beside the
    // title turns every position except ImageAbove into ImageLeft.
    if (!icon.isNull() && !inlineIcon) {
        if (m_imagePosition != ImageAbove)
            m_imagePosition = ImageLeft;
        m_image = icon;
    }

    // 10. A fixed width cuts the text to the width left beside the image.
    const bool fixedWidth = s.useFixedWidth() && !text.isEmpty();
    double available = 0;
    if (fixedWidth) {
        if (m_imagePosition != ImageAbove)
            m_imagePosition = ImageLeft;
        const double imageWidth = PVLImageHelpers::pointSize(m_image).width();
        // With a button width of 100, an image 20 wide and a padding of 4, the text gets 100 - (20
        // + 13 + 4 + 8) = 55; without an image it gets 99.
        available = s.buttonWidth() - (m_image.isNull() ? 1 : imageWidth + 13 + s.itemPadding() + 8);
        // Text with an inline icon is not cut, as cutting could leave part of the "{icon}" marker
        // behind. Its detail line is still cut below.
        if (!inlineIcon)
            text = truncated(text, format, available);
    }

    auto doc = std::make_unique<TitleDocument>();
    QTextCursor cursor(doc.get());
    QTextBlockFormat block;
    block.setAlignment(m_alignment);
    cursor.setBlockFormat(block);
    if (inlineIcon) {
        const PVLImageTextAttachment attachment(icon, -s.iconTextOffset(), s.inlineIconHeight());
        const QStringList parts = text.split(kIconPlaceholder);
        // The icon goes between the parts, so it comes before each part but the first: "{icon}
        // Mail" splits into "" and " Mail" and starts with the icon.
        for (int i = 0; i < parts.size(); ++i) {
            if (i > 0)
                cursor.insertText(QString(QChar::ObjectReplacementCharacter), attachment.format());
            cursor.insertText(parts[i], format);
        }
    } else {
        cursor.insertText(text, format);
    }

    // 11. The detail line.
    if (!detail.isEmpty()) {
        const double mainSize = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
        // The size given by the caller wins, then the one in the settings, then one derived from
        // the main line: 12 stays 12, 13 gives 10 and 15 gives 8. From 23 upwards the difference
        // is zero or negative, and the check below then keeps the main line's font.
        double size = detailSize > 0 ? detailSize
            : s.fontSizeLine2()      ? *s.fontSizeLine2()
            : mainSize <= 12         ? mainSize
                                     : 23 - mainSize;
        QTextCharFormat detailFormat = format;
        if (size > 0 && size != mainSize) {
            QFont small = tbFontOfSize(size);
            small.setLetterSpacing(QFont::AbsoluteSpacing, kKerning);
            detailFormat.setFont(small);
        }
        QString line = detail;
        if (fixedWidth)
            line = truncated(line, detailFormat, available);
        // The new block repeats the alignment, so both lines are placed the same way.
        cursor.insertBlock(block, detailFormat);
        cursor.insertText(line, detailFormat);
    }

    // 12.
    m_document = std::move(doc);
    m_titleString = whole;
    setAccessibleName(whole);
    update();
}

QSizeF PVLTouchBarButton::renderedTitleSize() const
{
    // The empty result is an invalid QSizeF of -1 by -1, not a zero size, so check for content
    // before calculating with it.
    if (!m_document || m_document->isEmpty())
        return {};
    return {m_document->idealWidth(), m_document->size().height()};
}

void PVLTouchBarButton::renderTitleAgain()
{
    // An HTML title carries its own look, and an empty title has nothing to render. For the rest,
    // callers must set m_propertiesChanged first, or setTitle() sees the same text and returns
    // early.
    if (m_hasHTMLTitle || m_titleString.isEmpty())
        return;
    setTitle(m_titleString);
}

// ---- image

void PVLTouchBarButton::setImage(const QImage& image, bool isTemplate)
{
    m_image = image;
    m_imageIsTemplate = isTemplate;
    update();
}

// The choice can be replaced later: setTitle() with an image beside the text and
// adjustFrameForAttributedTitle() for a titled button keep ImageAbove but change other values to
// ImageLeft, and an icon-only button becomes ImageOnly.
void PVLTouchBarButton::setImagePosition(ImagePosition position)
{
    m_imagePosition = position;
    update();
}

// ---- size

void PVLTouchBarButton::adjustFrameForAttributedTitle()
{
    const PVLTouchBarItemSettings s(effectiveJson());
    // The width is already dictated by the settings, and setFrame() enforces it.
    if (s.useFixedWidth() && !m_titleString.isEmpty())
        return;
    const bool iconOnly = s.onlyShowIcon() || m_iconOnly;
    const double before = m_frame.width();
    const double height = m_adjustedHeight + kRowHeight;
    if (iconOnly) {
        m_imagePosition = ImageOnly;
        // Without a stored icon width the frame keeps its present size. With one, an icon width of
        // 22 and no padding give 22 + 0 + 24 = 46.
        if (s.contains(Keys::kItemIconWidth)) {
            const double iconWidth =
                std::clamp(s.number(Keys::kItemIconWidth).value_or(0), 0.0, PVLTouchBarItemSettings::kBarWidth);
            setFrame(QRectF(m_frame.x(), 0, iconWidth + s.itemPadding() + 24, height));
        }
    } else if (m_titleString.isEmpty()) {
        // A button without a title takes no width, even if it has an image, unless it is
        // icon-only. setFrame() raises the zero height back to the minimum.
        setFrame(QRectF(m_frame.x(), m_frame.y(), 0, 0));
    } else {
        const double textWidth = std::ceil(renderedTitleSize().width());
        const bool hasImage = !m_image.isNull();
        const double gap = hasImage ? 8 : 1;
        if (m_imagePosition != ImageAbove)
            m_imagePosition = ImageLeft;
        const double imageWidth = hasImage ? PVLImageHelpers::pointSize(m_image).width() : 0;
        // Text 41.3 wide is rounded up to 42; with an image of 18 and no padding the button
        // becomes 0 + 8 + 18 + 42 + 20 = 88 wide, and without an image 0 + 1 + 0 + 42 + 20 = 63.
        setFrame(QRectF(m_frame.x(), 0, s.itemPadding() + gap + imageWidth + textWidth + 20, height));
    }
    // The threshold keeps tiny differences in text width from setting off a new layout of the bar.
    if (std::abs(m_frame.width() - before) > 0.9)
        pvl::NotificationCenter::defaultCenter().post(
            QLatin1String(PVLTouchBarContainerView::kForceUpdateTouchBarFrames));
}

void PVLTouchBarButton::setFrame(const QRectF& frameIn)
{
    // Called for its side effect: it brings the fixed settings into m_json, which is read directly
    // below.
    effectiveJson();
    QRectF frame = frameIn;
    const double minHeight = m_adjustedHeight + kRowHeight;
    if (frame.height() < minHeight)
        frame.setHeight(minHeight);
    const PVLTouchBarItemSettings s(m_json);
    // The fixed width applies only when there is something to show, an icon-only button or a
    // title; an empty button can still shrink to nothing.
    if (s.useFixedWidth() && (s.onlyShowIcon() || m_iconOnly || !m_titleString.isEmpty()))
        frame.setWidth(s.buttonWidth());
    frame.setWidth(std::max(0.0, frame.width()));
    m_frame = frame;
    // setGeometry() rounds to whole pixels and can call resizeEvent() and moveEvent() at once. The
    // flag stops them from overwriting the fractional m_frame with the rounded geometry.
    m_settingFrame = true;
    setGeometry(frame.toRect());
    m_settingFrame = false;
    update();
}

void PVLTouchBarButton::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A size set from outside, by a layout for example, becomes the frame, so sizeHint() and the
    // next width comparison start from the real size.
    if (!m_settingFrame)
        m_frame = QRectF(m_frame.topLeft(), QSizeF(geometry().size()));
}

void PVLTouchBarButton::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (!m_settingFrame)
        m_frame.moveTopLeft(QPointF(geometry().topLeft()));
}

QSize PVLTouchBarButton::sizeHint() const
{
    return m_frame.size().toSize();
}

// ---- fonts

QFont PVLTouchBarButton::tbFontOfSize(double size) const
{
    QFont font;
    const QString name = defaults().stringForKey(QStringLiteral("PVLTouchBarCustomFontName"));
    if (!name.isEmpty()) {
        // An uninstalled name falls back to a font that exists: the title still renders.
        font = QFont(name);
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setWeight(QFont::Medium);
        // Digits of equal width keep changing numbers (clocks, levels) from jittering;
        // the font engine offers no per-feature switch here, the tabular figures of the
        // system font are its default.
    }
    // Zero, negative, infinite and NaN sizes become the default of 15.
    const double points = size > 0 && std::isfinite(size) ? size : kDefaultFontSize;
    // QFont rejects pixel sizes below 1, so a size such as 0.3, which rounds to 0, is raised to 1.
    font.setPixelSize(std::max(1, int(std::lround(points))));
    return font;
}

// The given font is used only when neither the custom size nor the user default is above zero. The
// title is not rendered here: the flag makes the next setTitle() do it.
void PVLTouchBarButton::subSetFont(const QFont* given)
{
    const double defaultSize = defaults().doubleForKey(QStringLiteral("PVLTouchBarFontSize"));
    QFont font;
    if (m_customFontSize > 0)
        font = tbFontOfSize(m_customFontSize);
    else if (defaultSize > 0)
        font = tbFontOfSize(defaultSize);
    else if (given)
        font = *given;
    else
        font = tbFontOfSize(kDefaultFontSize);
    m_propertiesChanged = true;
    m_customFont = font;
    m_hasCustomFont = true;
    QWidget::setFont(font);
}

void PVLTouchBarButton::setCustomFontSize(double size)
{
    m_propertiesChanged = true;
    // Zero means no custom size, so a NaN or infinite value falls back to the user default.
    m_customFontSize = std::isfinite(size) ? size : 0;
    subSetFont(nullptr);
    const bool iconOnly = PVLTouchBarItemSettings(m_json).onlyShowIcon() || m_iconOnly;
    if ((!m_titleString.isEmpty() || iconOnly) && !m_hasHTMLTitle)
        renderTitleAgain();
}

// ---- appearance

void PVLTouchBarButton::setBackgroundColor(const QColor& c)
{
    m_propertiesChanged = true;
    m_backgroundColor = c;
    m_cell->setBackgroundColor(c);
    // The background matters to the text as well: without a title colour of its own, the title
    // takes black or white to contrast with it.
    renderTitleAgain();
    update();
}

void PVLTouchBarButton::setTitleColor(const QColor& c)
{
    m_propertiesChanged = true;
    // An invalid colour removes the button's own one, and the next render picks the contrast
    // colour or white.
    m_titleColor = c;
    renderTitleAgain();
    update();
}

void PVLTouchBarButton::setBezelColor(const QColor& c)
{
    m_bezelColor = c;
    update();
}

void PVLTouchBarButton::setCornerRadius(double radius, qint64 applyTo)
{
    m_cornerRadius = radius;
    m_propertiesChanged = true;
    if (applyTo == LeftCorners || applyTo == RightCorners)
        m_corners = applyTo;
    update();
}

// ---- touches

bool PVLTouchBarButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        auto* touch = static_cast<QTouchEvent*>(event);
        // Only the first touch point is followed. An event without points is passed on as (0, 0).
        const QPointF at = touch->points().isEmpty() ? QPointF() : touch->points().first().position();
        const QPointF last = touch->points().isEmpty() ? QPointF() : touch->points().first().lastPosition();
        if (event->type() == QEvent::TouchBegin)
            m_cell->touchBeganAt(at);
        else if (event->type() == QEvent::TouchUpdate)
            m_cell->touchMovedFrom(last, at);
        else if (event->type() == QEvent::TouchEnd)
            m_cell->touchEndedAt(at);
        else
            m_cell->touchCancelledAt(at);
        // Qt sends the updates and the end of a touch only to a widget that accepted its
        // beginning, and it can turn unaccepted touches into mouse events.
        event->accept();
        return true;
    }
    default:
        return QWidget::event(event);
    }
}

void PVLTouchBarButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_cell->touchBeganAt(event->position());
}

void PVLTouchBarButton::mouseMoveEvent(QMouseEvent* event)
{
    // A move event has no button of its own, so the held ones are checked with buttons(), not
    // button().
    if (!(event->buttons() & Qt::LeftButton))
        return;
    m_cell->touchMovedFrom(event->position(), event->position());
}

void PVLTouchBarButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_cell->touchEndedAt(event->position());
}

// ---- drawing

QImage PVLTouchBarButton::imageForDrawing() const
{
    if (!m_imageIsTemplate || m_image.isNull())
        return m_image;
    // A template image takes the title colour.
    QImage img = m_image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter tint(&img);
    // SourceAtop colours only where the image already has pixels and keeps their transparency. The
    // tint is painted on a copy, so m_image can be tinted differently next time.
    tint.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    const QColor c = m_cell->titleColor().isValid() ? m_cell->titleColor() : QColor(Qt::white);
    tint.fillRect(img.rect(), c);
    return img;
}

void PVLTouchBarButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor cellBackground = m_cell->backgroundColor();
    const QColor fill = cellBackground.isValid() ? cellBackground : m_bezelColor;
    const QRectF r = rect();
    if (fill.isValid()) {
        // Limits the radius to half the height: at a height of 30, any radius above 15 gives round
        // ends.
        const double radius = std::min(m_cornerRadius, r.height() / 2);
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        // Square the corners the radius does not apply to.
        if (m_corners == LeftCorners)
            path.addRect(r.adjusted(r.width() / 2, 0, 0, 0));
        else if (m_corners == RightCorners)
            path.addRect(r.adjusted(0, 0, -r.width() / 2, 0));
        // The added rectangle overlaps the rounded one. With the default odd-even rule the overlap
        // would be left unpainted.
        path.setFillRule(Qt::WindingFill);
        p.fillPath(path, fill);
    }
    const double rowHeight = r.height();
    double imageWidth = 0;
    double gap = 0;
    if (!m_image.isNull()) {
        const QSizeF size = PVLImageHelpers::pointSize(m_image);
        const bool centred =
            m_imagePosition == ImageOnly || m_imagePosition == ImageOverlaps || m_titleString.isEmpty();
        // Beside a title the image starts 7 from the left edge; alone, it is centred.
        const double x = centred ? (r.width() - size.width()) / 2 : 7;
        p.drawImage(QRectF(QPointF(x, (rowHeight - size.height()) / 2), size), imageForDrawing());
        if (!centred) {
            imageWidth = size.width();
            gap = 2;
        }
    }
    const bool showTitle = m_imagePosition != ImageOnly && m_document && !m_document->isEmpty();
    if (showTitle) {
        const QSizeF title = renderedTitleSize();
        // Centres the title in the space right of the image, moved by the gap. For a width of 88,
        // an image of 18 and a title of 42 that is 2 + 18 + 35 - 21 = 34, clear of the image,
        // which ends at 25.
        const double x = gap + imageWidth + (r.width() - imageWidth) / 2 - title.width() / 2;
        const double y = rowHeight / 2 - title.height() / 2;
        p.save();
        p.translate(x, y);
        // Gives the lines a definite width to be aligned in while drawing.
        m_document->setTextWidth(title.width());
        m_document->drawContents(&p);
        // Removes the width limit again, so the document goes back to its unwrapped layout for the
        // next measurement.
        m_document->setTextWidth(-1);
        p.restore();
    }
}
