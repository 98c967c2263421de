/*
 * Edits a text of several lines and reports each edit as a plain or an attributed string, as the
 * item's AllowRichText option decides at setup. The buttons and a drag on the cell's own area
 * change the height, and both end in setHeight, which fixes the height of the scroll view around
 * the text. Setup restores a stored height, and a drag is what stores one. While setValue loads a
 * text, m_showingValue holds back the report that the text view's change signal would cause.
 */
#include "preferences/forms/PVLFormTextArea.h"

#include "app/ui/PVLAttributedString.h"
#include "app/ui/PVLScrollBlockingScrollView.h"
#include "platform/core/UserDefaults.h"
#include "preferences/forms/PVLFormTextField.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

PVLFormTextArea::PVLFormTextArea(QWidget* parent) : PVLFormConfigBaseCell(parent)
{
    auto* layout = new QVBoxLayout(this);
    // The room below the text is the handle the height is dragged by.
    layout->setContentsMargins(9, 2, 2, 6);
    auto* top = new QHBoxLayout;
    m_label = new QLabel(this);
    m_label->setProperty("tag", 1);
    m_label->setObjectName(QStringLiteral("label"));
    top->addWidget(m_label, 1);
    m_grow = new QToolButton(this);
    m_grow->setProperty("tag", 3);
    m_grow->setObjectName(QStringLiteral("growButton"));
    m_grow->setText(QStringLiteral("+"));
    m_grow->setAutoRaise(true);
    m_shrink = new QToolButton(this);
    m_shrink->setProperty("tag", 4);
    m_shrink->setObjectName(QStringLiteral("shrinkButton"));
    m_shrink->setText(QStringLiteral("\u2212"));
    m_shrink->setAutoRaise(true);
    top->addWidget(m_shrink);
    top->addWidget(m_grow);
    layout->addLayout(top);

    m_scrollView = new PVLScrollBlockingScrollView(this);
    m_scrollView->setObjectName(QStringLiteral("blockingScrollView"));
    m_scrollView->setWidgetResizable(true);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    // Created without a parent; setWidget below hands it to the scroll view, which owns it from
    // then on.
    m_textView = new QTextEdit;
    m_textView->setObjectName(QStringLiteral("textView"));
    // Return and Tab are typed into the text; they do not end the edit or move the focus.
    m_textView->setTabChangesFocus(false);
    m_textView->setAcceptRichText(false);
    // The text view takes whatever height the area has; it scrolls its own text.
    m_textView->setMinimumSize(0, 0);
    m_textView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setWidget(m_textView);
    layout->addWidget(m_scrollView);
    setHeight(m_defaultHeight);

    connect(m_textView, &QTextEdit::textChanged, this, [this] { textDidChange(); });
    connect(m_grow, &QToolButton::clicked, this, [this] { grow(); });
    connect(m_shrink, &QToolButton::clicked, this, [this] { shrink(); });
    m_emojiObserver =
        pvl::ScopedObserver(pvl::NotificationCenter::defaultCenter(),
                            pvl::NotificationCenter::defaultCenter().addObserver(
                                PVLFormTextField::kShowEmojiPicker, nullptr, [this](const pvl::Notification& n) {
                                    // The notification's object names the window the picker is
                                    // meant for, so an area in another window leaves the focus
                                    // where it is.
                                    if (n.object && n.object == window())
                                        m_textView->setFocus(Qt::OtherFocusReason);
                                }));
    applyBaseFontSize({m_textView});
}

PVLFormTextArea::~PVLFormTextArea() = default;

// The height is stored per field ID, so cells with the same ID share one; without an item the key
// is the bare prefix.
QString PVLFormTextArea::heightKey() const
{
    return kHeightKeyPrefix + (formItem() ? formItem()->formFieldID : QString());
}

void PVLFormTextArea::setupWithFieldDictionary()
{
    const PVLFormItemPtr& item = formItem();
    if (!item)
        return;
    m_label->setText(item->formLabel1.isNull() ? QString() : item->formLabel1);
    const QVariantMap options = item->formOption.toMap();
    const QString placeholder = options.value(QStringLiteral("Placeholder")).toString();
    if (!placeholder.isEmpty())
        m_textView->setPlaceholderText(placeholder);
    m_allowRichText = options.value(QStringLiteral("AllowRichText")).toBool();
    m_textView->setAcceptRichText(m_allowRichText);
    const std::optional<double> stored = storedNumberForKey(heightKey());
    // A missing height, or one of 1 or less, gives kDefaultHeight. Either way this replaces a
    // height set earlier through setDefaultHeight.
    setHeight(stored && *stored > 1 ? *stored : kDefaultHeight);
}

void PVLFormTextArea::setValue(const QVariant& value)
{
    // Showing the stored text is not typing.
    m_showingValue = true;
    // The text view emits textChanged during these calls, so the flag must span both branches. A
    // value of any other type leaves the shown text as it is.
    if (value.typeId() == QMetaType::QString)
        m_textView->setPlainText(value.toString());
    else if (value.canConvert<PVLAttributedString>() && value.typeId() == qMetaTypeId<PVLAttributedString>())
        value.value<PVLAttributedString>().toDocument(*m_textView->document());
    m_showingValue = false;
}

void PVLFormTextArea::textDidChange()
{
    if (m_showingValue)
        return;
    // The option picks the reported type, not the type that was loaded: with rich text off, an
    // attributed value is reported as plain text after the first edit.
    if (m_allowRichText)
        reportChange(QVariant::fromValue(PVLAttributedString::fromDocument(*m_textView->document())));
    else
        reportChange(m_textView->toPlainText());
}

// m_height keeps the fraction while the widget gets whole pixels, so small drags add up: three
// steps of 0.4 from 100 reach 101.2 and show 101.
void PVLFormTextArea::setHeight(double height)
{
    m_height = height;
    m_scrollView->setFixedHeight(qRound(height));
}

// Also moves the floor that shrink() keeps to.
void PVLFormTextArea::setDefaultHeight(double height)
{
    m_defaultHeight = height;
    setHeight(height);
}

// The new height is not stored, so the next setup goes back to the stored or default one.
void PVLFormTextArea::grow()
{
    setHeight(m_height + m_increaseHeight);
}

// With a starting height of 100 and a step of 50, 150 shrinks to 100, but 149, as a drag may leave
// it, stays.
void PVLFormTextArea::shrink()
{
    // Never below the starting height: only from the starting height plus one step.
    if (m_height >= m_defaultHeight + m_increaseHeight)
        setHeight(m_height - m_increaseHeight);
}

// A positive delta makes the area taller. A step that would reach the minimum or go below it is
// dropped whole, not cut to fit: with a minimum of 30, a delta of -15 at 40 leaves 40. The height
// in force is stored after each step.
void PVLFormTextArea::mouseDragged(double deltaY)
{
    const double height = m_height + deltaY;
    if (height > kMinimumDragHeight)
        setHeight(height);
    pvl::UserDefaults::standard().setDouble(heightKey(), m_height);
}

void PVLFormTextArea::mousePressEvent(QMouseEvent* event)
{
    // The first move measures from here; without it the area would jump by the distance from the
    // last drag's end.
    m_lastDragPoint = event->position();
    PVLFormConfigBaseCell::mousePressEvent(event);
}

void PVLFormTextArea::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return PVLFormConfigBaseCell::mouseMoveEvent(event);
    const double delta = event->position().y() - m_lastDragPoint.y();
    // Advanced on each move because mouseDragged adds its delta to the current height; measuring
    // from the press point would count earlier movement again.
    m_lastDragPoint = event->position();
    mouseDragged(delta);
}

QWidget* PVLFormTextArea::keyView() const
{
    return m_textView;
}

void PVLFormTextArea::setDisabled(bool disabled)
{
    PVLFormConfigBaseCell::setDisabled(disabled);
    // Read-only refuses typing but by itself still lets the text be selected and copied.
    m_textView->setReadOnly(disabled);
}
