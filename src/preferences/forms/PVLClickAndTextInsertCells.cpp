/*
 * Provides three form cells and registers them by layout: one records a mouse trigger, one
 * previews a drawing and one offers a menu of text placeholders. The recorder and the preview are
 * set up from their form item first and then given a value, while the placeholder menu ignores
 * values and is filled each time it opens. User choices leave the recorder and the menu through
 * reportChange; the preview reports nothing. The registration must run before the registry is
 * asked for one of these layouts.
 */
#include "preferences/forms/PVLClickAndTextInsertCells.h"

#include "actions/PVLTextPlaceholders.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/PVLScalingBezierPathView.h"
#include "input/mouse/PVLEventHandler.h"
#include "input/mouse/PVLMouseClickRecognizer.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "preferences/forms/PVLFormCellRegistry.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <QToolButton>
#include <QUrl>

namespace {

using pvl::localizedString;

constexpr int kRecognizerFontSize = 12;
const char* const kDateFormatDocumentation = "https://unicode.org/reports/tr35/tr35-dates.html#Date_Format_Patterns";

QHBoxLayout* rowLayout(QWidget* cell)
{
    auto* layout = new QHBoxLayout(cell);
    layout->setContentsMargins(9, 2, 9, 2);
    return layout;
}

} // namespace

// ---- click recogniser ----------------------------------------------------------------------

PVLFormMouseClickRecognizerCell::PVLFormMouseClickRecognizerCell(QWidget* parent) : PVLFormConfigBaseCell(parent)
{
    m_field = new PVLMouseClickRecognizer(PVLEventHandler::sharedInstance(), this);
    m_field->setObjectName(QStringLiteral("clickRecognizerField"));
    m_field->setMinimumHeight(44);
    rowLayout(this)->addWidget(m_field);
}

// Shows the item's formLabel1 as a prompt. It has to run before setValue: run afterwards, it would
// put the prompt back over the trigger's name, although the tag would still hold the number.
void PVLFormMouseClickRecognizerCell::setupWithFieldDictionary()
{
    m_field->setAction([this](PVLMouseClickRecognizer* sender) { recognizedClick(sender); });
    m_field->setAlignment(Qt::AlignCenter);
    QFont bold = m_field->font();
    bold.setBold(true);
    bold.setPointSize(kRecognizerFontSize);
    m_field->setFont(bold);
    m_field->setText(formItem() ? formItem()->formLabel1 : QString());
}

void PVLFormMouseClickRecognizerCell::setValue(const QVariant& value)
{
    // Leaving early keeps the tag and the text in step: both stay as they were.
    if (!PVLFormIsNumber(value))
        return;
    m_field->setTag(value.toLongLong());
    // A row with no button yet (a new one) keeps the prompt: a blank field tells the user
    // nothing.
    const QString name = pvl::PVLData::getGestureNameForID(value.toLongLong());
    // The condition reads as "there is a name, or there is no item to take a prompt from". A known
    // number shows its name, an unnamed one shows formLabel1, and without an item the text is
    // simply empty.
    m_field->setText(!name.isEmpty() || !formItem() ? name : formItem()->formLabel1);
}

// The recogniser's tag already holds the new trigger number when its action runs, so the name
// shown and the value reported both come from the tag. The text is updated before the report, so
// whoever handles the change finds the field already showing the new name.
void PVLFormMouseClickRecognizerCell::recognizedClick(PVLMouseClickRecognizer* sender)
{
    const qint64 tag = sender->tag();
    sender->setText(pvl::PVLData::getGestureNameForID(tag));
    reportChange(tag);
}

// ---- drawing preview -----------------------------------------------------------------------

PVLScalingBezierPathCell::PVLScalingBezierPathCell(QWidget* parent) : PVLFormConfigBaseCell(parent)
{
    m_view = new PVLScalingBezierPathView(this);
    m_view->setObjectName(QStringLiteral("scalingBezierPathView"));
    QHBoxLayout* layout = rowLayout(this);
    layout->addWidget(m_view);
    layout->addStretch(1);
}

void PVLScalingBezierPathCell::setupWithFieldDictionary()
{
    // A missing item or a missing key reads as 0, which gives the preview a size of 0 in that
    // direction.
    const QVariantMap options = formItem() ? formItem()->formOption.toMap() : QVariantMap();
    m_view->setFixedSize(options.value(QStringLiteral("Width")).toInt(),
                         options.value(QStringLiteral("Height")).toInt());
    updateGeometry();
}

void PVLScalingBezierPathCell::setValue(const QVariant& value)
{
    // Only the type decides here: a QPainterPath without any elements still counts as a drawing
    // and keeps the box from the item's options.
    const bool isPath = value.typeId() == qMetaTypeId<QPainterPath>();
    if (!isPath) {
        // Nothing to show: the preview takes no room.
        m_view->setFixedSize(1, 1);
        updateGeometry();
    }
    m_view->setBezierPath(isPath ? value.value<QPainterPath>() : QPainterPath());
    m_view->update();
}

QSize PVLScalingBezierPathCell::boxSize() const
{
    // setFixedSize sets the minimum and the maximum alike, so the minimum gives the box at once,
    // even before a layout pass has resized the view.
    return QSize(m_view->minimumWidth(), m_view->minimumHeight());
}

// ---- text insert ---------------------------------------------------------------------------

const QStringList& PVLFormCustomTextInsertDropDown::datePatterns()
{
    // Each string has two uses: it formats the current time for the entry's title, and it is
    // written unchanged into the inserted placeholder. Editing a pattern therefore changes the
    // text that users insert, not just the menu.
    static const QStringList patterns{QStringLiteral("MM/dd/yy hh:mm:ss a"), QStringLiteral("MM/dd/yy"),
                                      QStringLiteral("dd.MM.yyyy"),          QStringLiteral("HH:mm:ss"),
                                      QStringLiteral("hh:mm:ss a"),          QStringLiteral("z")};
    return patterns;
}

PVLFormCustomTextInsertDropDown::PVLFormCustomTextInsertDropDown(QWidget* parent) : PVLFormConfigBaseCell(parent)
{
    // Taking the focus ends any text editing elsewhere in the form.
    setFocusPolicy(Qt::StrongFocus);
    m_button = new QToolButton(this);
    m_button->setObjectName(QStringLiteral("insertDropDown"));
    m_button->setText(localizedString("Insert Placeholder"));
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_menu = new QMenu(m_button);
    m_button->setMenu(m_menu);
    // aboutToShow is emitted before the menu appears, so entries added in the handler are already
    // part of this opening.
    connect(m_menu, &QMenu::aboutToShow, this, [this] { menuWillOpen(m_menu); });
    QHBoxLayout* layout = rowLayout(this);
    layout->addWidget(m_button);
    layout->addStretch(1);
    applyBaseFontSize({m_button});
}

void PVLFormCustomTextInsertDropDown::menuWillOpen(QMenu* menu)
{
    // The menu is passed in and its entries keep the callback, so the callback may outlive this
    // cell; the guarded pointer then turns a choice into nothing.
    QPointer<PVLFormCustomTextInsertDropDown> self(this);
    fillInsertMenu(menu, [self](const QString& placeholder) {
        if (self)
            self->insert(placeholder);
    });
}

void PVLFormCustomTextInsertDropDown::fillInsertMenu(QMenu* menu, std::function<void(const QString&)> insert)
{
    menu->clear();
    // Every item of the submenus belongs to the menu, so that the next opening's clear
    // takes them with it.
    auto* dates = new QMenu(localizedString("Date & Time"), menu);
    const QString locale = pvl::UserDefaults::standard().stringForKey(QStringLiteral("PVLLanguageOverride"));
    // Read once, so that all the date titles show the same moment.
    const QDateTime now = pvl::clock().currentDateTime();
    // Adds an entry whose placeholder is built only when it is chosen, by putting the action's
    // data into form. The pattern "dd.MM.yyyy" with the date form gives
    // "(PVL)@dateformat:dd.MM.yyyy(PVL)". The lambda keeps form as a bare pointer, so callers must
    // pass string literals or other text that outlives the menu.
    const auto add = [insert](QMenu* to, const QString& title, const QString& represented, const char* form) {
        QAction* a = to->addAction(title);
        a->setData(represented);
        QObject::connect(a, &QAction::triggered, to, [insert, a, form] {
            // Calling an empty std::function would throw, so a menu filled without a callback
            // ignores the choice.
            if (insert)
                insert(QString::fromLatin1(form).arg(a->data().toString()));
        });
        return a;
    };
    const char* kDate = "(PVL)@dateformat:%1(PVL)";
    for (const QString& pattern : datePatterns())
        add(dates, PVLTextPlaceholders::formatDate(now, pattern, locale), pattern, kDate);
    add(dates, localizedString("Insert Custom format via Date Format Patterns"), kCustomFormat, kDate);
    QAction* docs = dates->addAction(localizedString("Open Date Format Patterns documentation"));
    docs->setData(QStringLiteral("custom"));
    QObject::connect(docs, &QAction::triggered, dates,
                     [] { pvl::desktop().openURL(QUrl(QLatin1String(kDateFormatDocumentation))); });

    auto* variables = new QMenu(localizedString("User Variables"), menu);
    QStringList names;
    // Without a delegate the submenu is still added, but empty. A name found among both the
    // persistent and the temporary variables is listed once, at its persistent position.
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared()) {
        names = delegate->persistentVariables().keys();
        names += delegate->tempVariables().keys();
        names.removeDuplicates();
    }
    // A variable named "count" inserts "(PVL)@variable:count(PVL)". The title passes both values
    // in one arg call, so a "%1" or "%2" inside a variable's name is not replaced in turn.
    for (const QString& name : names)
        add(variables, QStringLiteral("%1: %2").arg(localizedString("Variable"), name), name, "(PVL)@variable:%1(PVL)");

    auto* other = new QMenu(localizedString("Other"), menu);
    // The data already carries the "@" here, so the form adds only the outer markers:
    // "(PVL)@selection(PVL)".
    add(other, localizedString("Insert Currently Selected Text"), QStringLiteral("@selection"), "(PVL)%1(PVL)");
    add(other, localizedString("Insert Content From Clipboard"), QStringLiteral("@clipboard"), "(PVL)%1(PVL)");

    for (QMenu* sub : {dates, variables, other})
        menu->addMenu(sub);
}

// The focus moves first, so that editing elsewhere in the form has ended by the time the
// placeholder is reported.
void PVLFormCustomTextInsertDropDown::insert(const QString& placeholder)
{
    setFocus(Qt::OtherFocusReason);
    reportChange(placeholder);
}

// Builds the same text as a date entry of fillInsertMenu, from the pattern in the action's data.
// The item must not be null.
void PVLFormCustomTextInsertDropDown::insertDate(QAction* item)
{
    insert(QStringLiteral("(PVL)@dateformat:%1(PVL)").arg(item->data().toString()));
}

void PVLFormCustomTextInsertDropDown::insertUserVariable(QAction* item)
{
    insert(QStringLiteral("(PVL)@variable:%1(PVL)").arg(item->data().toString()));
}

void PVLFormCustomTextInsertDropDown::insertOther(QAction* item)
{
    insert(QStringLiteral("(PVL)%1(PVL)").arg(item->data().toString()));
}

void PVLFormCustomTextInsertDropDown::openDateFormatDocumentation()
{
    pvl::desktop().openURL(QUrl(QLatin1String(kDateFormatDocumentation)));
}

void PVLRegisterClickAndTextInsertCells()
{
    PVLFormCellRegistry& cells = PVLFormCellRegistry::shared();
    cells.registerCell(PVLFormTypeMouseClickRecognizer, [](QWidget* parent) -> PVLFormConfigBaseCell* {
        return new PVLFormMouseClickRecognizerCell(parent);
    });
    cells.registerCell(PVLFormTypeScalingBezierPath,
                       [](QWidget* parent) -> PVLFormConfigBaseCell* { return new PVLScalingBezierPathCell(parent); });
    cells.registerCell(PVLFormTypeCustomTextInsertDropDown, [](QWidget* parent) -> PVLFormConfigBaseCell* {
        return new PVLFormCustomTextInsertDropDown(parent);
    });
}
