/*
 * Shows the current trigger or action on a button and lets the user change it through a popover
 * that the selector cells of a preferences window share. The first cell to be wired creates the
 * popover and its controller and stores them in the window controller; later cells find them
 * there. On opening, a cell binds the shared controller to itself, and choices come back through
 * popupButtonDidSelectItem or popupButtonDidSetValue, which pass them to the form service. Because
 * such a change can rebuild the form and destroy the cell, deferred work checks that the cell
 * still exists before touching it.
 */
#include "preferences/forms/PVLSelectorPopoverCell.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLInputEngines.h"
#include "app/ui/PVLValueTransformer.h"
#include "input/keyboard/PVLKeyboardShortcutHandler.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/Clock.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/forms/PVLActionSelectorViewController.h"
#include "preferences/forms/PVLFormCellRegistry.h"
#include "preferences/forms/PVLFormService.h"
#include "preferences/forms/PVLFormValues.h"

#include <QCloseEvent>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

namespace {

// The size given to the popover for its content when wireSelector() creates it.
constexpr QSize kSelectorSize(380, 420);

// The integer a value reads as: a number's value, a text's leading integer (as a
// binding "55,56,40" reads 55), else 0.
qint64 integerValue(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        // Scans an optional sign and then digits, stopping at the first other character. "-1"
        // gives -1, which setValue() treats as no choice; a text without leading digits leaves
        // nothing to convert and gives 0.
        qsizetype end = 0;
        if (end < text.size() && (text.at(end) == u'-' || text.at(end) == u'+'))
            ++end;
        while (end < text.size() && text.at(end).isDigit())
            ++end;
        return text.left(end).toLongLong();
    }
    return value.toLongLong();
}

} // namespace

// ---- popover

PVLSelectorPopover::PVLSelectorPopover(QWidget* parent) : PVLPopover(parent)
{
    // The window keeps one popover for all its selector cells: closing only hides it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(QStringLiteral("actionSelectorPopover"));
}

// Null when no content is set or the content is another kind of controller, so callers must test
// the result.
PVLActionSelectorViewController* PVLSelectorPopover::selector() const
{
    return qobject_cast<PVLActionSelectorViewController*>(contentViewController());
}

void PVLSelectorPopover::showRelativeToWidgetAtEdge(QWidget* anchor, int edge)
{
    m_edge = edge;
    showRelativeToWidget(anchor);
    // The base class has already placed the popover. For kEdgeMinY, or without an anchor to
    // measure from, that position stands.
    if (edge == PVLSelectorPopoverCell::kEdgeMinY || !anchor)
        return;
    // Above the button when the screen has room there.
    const QPoint top = anchor->mapToGlobal(QPoint(0, 0));
    // The 2 is the gap to the button. With a popover 420 high and the button's top at 500, the new
    // top is 78, which fits a screen whose usable area starts at 0; with the button at 300 it
    // would be -122, so the popover stays where the base class put it.
    if (top.y() - height() - 2 >= (anchor->screen() ? anchor->screen()->availableGeometry().top() : 0))
        move(pos().x(), top.y() - height() - 2);
}

// Lets the controller refuse: an ignored close event keeps the popover open, so a call to close()
// elsewhere in the code is a request and not a guarantee.
void PVLSelectorPopover::closeEvent(QCloseEvent* event)
{
    if (PVLActionSelectorViewController* s = selector(); s && !s->popoverShouldClose()) {
        event->ignore();
        return;
    }
    PVLPopover::closeEvent(event);
}

// ---- cell

PVLSelectorPopoverCell::PVLSelectorPopoverCell(QWidget* parent) : PVLFormConfigBaseCell(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, 4, 9, kBottomSpaceHidden);
    m_popupButton = new PVLActionSelectorPopupButton(this);
    m_popupButton->setObjectName(QStringLiteral("popupButton"));
    m_popupButton->setProperty("tag", kPopupButtonTag);
    layout->addWidget(m_popupButton);
    // The actions button sits in the space under the selector button.
    m_actionsButton = new QPushButton(this);
    m_actionsButton->setObjectName(QStringLiteral("actionsButton"));
    m_actionsButton->setProperty("tag", kActionsButtonTag);
    m_actionsButton->setFlat(true);
    // This button stays outside the layout; resizeEvent() positions it by hand within the bottom
    // margin.
    connect(m_actionsButton, &QPushButton::clicked, this, [this] { actionButtonPressed(); });
    setActionsButtonShown(false);

    // The clock may run the callback after the cell is gone. The weak pointer does not keep the
    // flag alive, so lock() fails once the cell has released it, and "this" is not used. Until
    // wireSelector() has run, a click on the selector button opens nothing.
    std::weak_ptr<bool> alive = m_alive;
    pvl::clock().callAfter(kWiringDelay, [this, alive] {
        if (alive.lock())
            wireSelector();
    });
    applyBaseFontSize({m_popupButton, m_actionsButton});
}

PVLSelectorPopoverCell::~PVLSelectorPopoverCell()
{
    *m_alive = false;
    // Dropped first, so that a notification cannot reach the cell while the rest of it is being
    // torn down.
    m_addFirstActionObserver.reset();
    if (PVLSelectorPopover* popover = sharedPopover())
        popover->close();
}

void PVLSelectorPopoverCell::wireSelector()
{
    // A second connection would open the popover twice for each click, so repeated calls must skip
    // this.
    if (!m_wired)
        connect(m_popupButton, &QPushButton::clicked, this, [this] { showActionSelectorPopoverFromButton(); });
    m_wired = true;
    PVLRootPreferencesWC* root = rootWC();
    // The popover and its controller are created as a pair. If either is already set, another cell
    // has done this and the existing pair is used.
    if (!root || root->actionSelectorPopover() || root->actionSelectorVC())
        return;
    // The popover belongs to the window (a popup of its own, closed by a click elsewhere).
    auto* popover = new PVLSelectorPopover(root->window());
    auto* selector = new PVLActionSelectorViewController();
    popover->setContentViewController(selector, kSelectorSize);
    root->setActionSelectorPopover(popover);
    root->setActionSelectorVC(selector);
}

// Null before wireSelector() has stored a controller, without a window controller, or when the
// stored object is of another class. The same goes for sharedPopover().
PVLActionSelectorViewController* PVLSelectorPopoverCell::sharedSelector() const
{
    PVLRootPreferencesWC* root = rootWC();
    return root ? qobject_cast<PVLActionSelectorViewController*>(root->actionSelectorVC()) : nullptr;
}

PVLSelectorPopover* PVLSelectorPopoverCell::sharedPopover() const
{
    PVLRootPreferencesWC* root = rootWC();
    return root ? qobject_cast<PVLSelectorPopover*>(root->actionSelectorPopover()) : nullptr;
}

// The mode is kept in the selector button's "tag" property, not in a member. The constructor puts
// kPopupButtonTag there, and setupWithFieldDictionary() replaces it with the form's SelectorType,
// so the mode is meaningful only after that setup.
int PVLSelectorPopoverCell::selectorType() const
{
    return m_popupButton->property("tag").toInt();
}

QWidget* PVLSelectorPopoverCell::keyView() const
{
    return m_popupButton;
}

void PVLSelectorPopoverCell::setupWithFieldDictionary()
{
    // Setup may run again with another mode; an observer left from the actions mode would still
    // open the popover.
    m_addFirstActionObserver.reset();
    const QVariantMap options = formItem() ? formItem()->formOption.toMap() : QVariantMap();
    // A form without SelectorType gives 0 here, as an invalid variant converts to zero.
    m_popupButton->setProperty("tag", options.value(QStringLiteral("SelectorType")).toInt());
    const int mode = selectorType();
    if (mode == PVLActionSelectorViewController::kModeTriggers ||
        mode == PVLActionSelectorViewController::kModeOtherTriggers) {
        std::weak_ptr<bool> alive = m_alive;
        pvl::clock().callAfter(0, [this, alive] {
            if (alive.lock())
                updateActionsTitle();
        });
        // Keeps a name that setValue() has already put on the button when setup runs later or
        // again.
        if (m_popupButton->text().isEmpty())
            showTriggerName({});
    } else if (mode == PVLActionSelectorViewController::kModeActions) {
        pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
        // Registered without an object, so the cell hears the notification whatever window it
        // concerns; the handler compares the object with its own window.
        m_addFirstActionObserver = pvl::ScopedObserver(
            center,
            center.addObserver(QString::fromLatin1(PVLPreferencesNotifications::kAddFirstAction), nullptr,
                               [this](const pvl::Notification& n) { showActionSelectorPopover(n); }));
        m_actionsButton->setText(tr("Add additional action"));
    }
    const QVariant background = options.value(QStringLiteral("BackgroundColor"));
    if (background.canConvert<QColor>() && background.value<QColor>().isValid()) {
        QPalette p = palette();
        p.setColor(QPalette::Window, background.value<QColor>());
        setPalette(p);
        setAutoFillBackground(true);
    }
}

void PVLSelectorPopoverCell::updateActionsTitle()
{
    PVLRootPreferencesWC* root = rootWC();
    const Gesture* trigger = root ? root->selectedOverallTrigger() : nullptr;
    if (!trigger)
        return;
    // The trigger's own action counts along with its children: two children plus a configured
    // action give "3 actions assigned +".
    const int count = int(trigger->children().size()) + (pvl::PVLData::triggerHasActionConfigured(trigger) ? 1 : 0);
    const QString format =
        trigger->gestureType() == kGroupTrigger ? tr("%d items in group ▶︎") : tr("%d actions assigned +");
    // The number is put in by replacing the text "%d", so translations must keep that placeholder.
    // The copy is needed because replace() changes the string it is called on.
    m_actionsButton->setText(QString(format).replace(QLatin1String("%d"), QString::number(count)));
}

// Falls back to the raw binding, such as "55,56,40", when the transformer is not registered or
// cannot convert the text.
QString PVLSelectorPopoverCell::shortcutDisplayText(const QString& binding)
{
    if (const PVLValueTransformer* t =
            PVLValueTransformer::valueTransformerForName(QStringLiteral("PVLKeyCodeTransformer"))) {
        const QVariant shown = t->transformedValue(binding);
        if (shown.isValid())
            return shown.toString();
    }
    return binding;
}

void PVLSelectorPopoverCell::setBottomSpace(int space)
{
    m_bottomSpace = space;
    QMargins m = layout()->contentsMargins();
    m.setBottom(space);
    layout()->setContentsMargins(m);
}

// Visibility and margin must change together: the button has no place in the layout, so the larger
// margin is what reserves room for it.
void PVLSelectorPopoverCell::setActionsButtonShown(bool shown)
{
    m_actionsButton->setVisible(shown);
    setBottomSpace(shown ? kBottomSpaceShown : kBottomSpaceHidden);
}

void PVLSelectorPopoverCell::resizeEvent(QResizeEvent* event)
{
    PVLFormConfigBaseCell::resizeEvent(event);
    const QRect below = m_popupButton->geometry();
    // Being 8 lower than the reserved space and starting 4 below the selector button, the actions
    // button stays inside the bottom margin.
    m_actionsButton->setGeometry(below.left(), below.bottom() + 4, below.width(), kBottomSpaceShown - 8);
}

// Accepts a number (an action or trigger type) or a text (a recorded binding). A value of 0 or
// more counts as chosen; a negative or missing one hides the actions button. For example
// "55,56,40" reads as 55, is kept as the shortcut and shown in readable form, whereas the text
// "-1" takes the path for no choice.
void PVLSelectorPopoverCell::setValue(const QVariant& value)
{
    const int mode = selectorType();
    const bool present = value.isValid() && !value.isNull();
    const qint64 number = present ? integerValue(value) : 0;
    PVLActionSelectorViewController* selector = sharedSelector();
    if (present && number >= 0) {
        setActionsButtonShown(true);
        const bool binding = value.typeId() == QMetaType::QString;
        // A binding is remembered but selects no entry in the list, since its leading number is
        // part of a shortcut and not an item's tag.
        if (binding)
            m_shortcut = value.toString();
        else if (selector)
            selector->selectItemWithTag(number);
        if (mode == PVLActionSelectorViewController::kModeActions)
            m_popupButton->setText(binding ? shortcutDisplayText(m_shortcut)
                                           : pvl::PVLData::getActionNameForID(number));
        else if (mode == PVLActionSelectorViewController::kModeTriggers ||
                 mode == PVLActionSelectorViewController::kModeOtherTriggers)
            showTriggerName(pvl::PVLData::getGestureNameForID(number, true));
        return;
    }
    setActionsButtonShown(false);
    if (selector) {
        // With no choice set, a binding remembered from before still points the list at the
        // recorder entry; otherwise -1 is selected. "-1" is excluded because it marks the absence
        // of a shortcut.
        const bool recorded = !m_shortcut.isEmpty() && m_shortcut != QLatin1String("-1");
        selector->selectItemWithTag(recorded ? PVLActionSelectorViewController::kRecorderEntry : -1);
    }
    // For a missing value the number is 0, for an explicit -1 it is -1, and the name is looked up
    // for that. In the trigger modes the button keeps its present text.
    if (mode == PVLActionSelectorViewController::kModeActions)
        m_popupButton->setText(pvl::PVLData::getActionNameForID(number));
}

void PVLSelectorPopoverCell::showTriggerName(const QString& name)
{
    // Until a value names the trigger (a new row has none, or one without a name), the
    // button invites the choice instead of standing blank.
    if (!name.isEmpty())
        m_popupButton->setText(name);
    else
        m_popupButton->setText(pvl::localizedString(selectorType() == PVLActionSelectorViewController::kModeTriggers
                                                        ? "Please select a gesture"
                                                        : "Please select a trigger"));
}

// Stops shortcut recording in both places that take part in it, the event engine and the keyboard
// handler. Either may be absent, and a handler of another class is skipped by the cast.
void PVLSelectorPopoverCell::disableShortcutFetchX()
{
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    if (!delegate)
        return;
    if (PVLEventHandlerEngine* events = delegate->eventHandler())
        events->disableShortcutFetch();
    if (auto* keyboard = dynamic_cast<PVLKeyboardShortcutHandler*>(delegate->keyboardShortcutHandler()))
        keyboard->setRecordingShortcut(false);
}

void PVLSelectorPopoverCell::showActionSelectorPopoverFromButton()
{
    showActionSelectorPopover(m_popupButton, kEdgeMaxY);
}

void PVLSelectorPopoverCell::showActionSelectorPopover(const pvl::Notification& notification)
{
    PVLRootPreferencesWC* root = rootWC();
    // Cells in other windows receive the same notification, and only those in the window it names
    // may respond.
    if (!root || !root->window() || notification.object != root->window())
        return;
    if (!m_popupButton->window() || !m_popupButton->parentWidget() || !isVisible())
        return;
    showActionSelectorPopover(m_popupButton, kEdgeMinY);
}

void PVLSelectorPopoverCell::showActionSelectorPopover(QAbstractButton* button, int preferredEdge)
{
    // Comes before the checks, so recording ends even when the popover cannot be shown.
    disableShortcutFetchX();
    if (!button || !button->parentWidget() || !button->isVisible()) {
        PVLLog("NEWUI", "NO WINDOW FOR POPUPx");
        return;
    }
    PVLActionSelectorViewController* selector = sharedSelector();
    PVLSelectorPopover* popover = sharedPopover();
    if (!selector || !popover)
        return;
    // The controller still holds the cell, button and gesture of its previous use. All four must
    // be set before setup() runs, or it would work with those of another cell.
    selector->setParentWC(rootWC());
    selector->setPopoverCell(this);
    selector->setOpeningButton(button);
    // Without a form service, or when the edited object is not a Gesture, the controller is given
    // null.
    PVLFormService* service = formService();
    selector->setCurrentlySelectedGesture(service ? dynamic_cast<Gesture*>(service->currentlyEditingGesture())
                                                  : nullptr);
    selector->setup();
    popover->setBehavior(PVLPopover::Behavior::Transient);
    popover->showRelativeToWidgetAtEdge(button, preferredEdge);
}

void PVLSelectorPopoverCell::popupButtonDidSelectItem(const QVariant& value)
{
    // The change is left to the clock's callback instead of being made inside the controller's
    // call, and both guards are tested there because the cell may be gone by then.
    std::weak_ptr<bool> alive = m_alive;
    const QPointer<PVLSelectorPopoverCell> self(this);
    pvl::clock().callAfter(0, [self, alive, value] {
        if (!alive.lock() || !self)
            return;
        // Fetched before the change: afterwards the form may have been rebuilt and the cell can no
        // longer be asked for it.
        PVLSelectorPopover* popover = self->sharedPopover();
        if (PVLFormService* service = self->formService())
            service->changeValueForFormElement(self->formItem(), value);
        if (popover)
            popover->close();
    });
}

void PVLSelectorPopoverCell::popupButtonDidSetValue(const QVariant& value, const PVLFormItemPtr&)
{
    std::weak_ptr<bool> alive = m_alive;
    const QPointer<PVLSelectorPopoverCell> self(this);
    pvl::clock().callAfter(0, [self, alive, value] {
        if (!alive.lock() || !self)
            return;
        // Held in a guarded pointer, since the change may destroy the popover as well; the item is
        // also taken beforehand for the call.
        QPointer<PVLSelectorPopover> popover = self->sharedPopover();
        const PVLFormItemPtr item = self->formItem();
        if (PVLFormService* service = self->formService())
            service->changeValueForFormElement(item, value);
        if (popover)
            popover->close();
        // The change may have rebuilt the form; only a cell still there shows the text.
        if (!self)
            return;
        // Remembered so that setValue() can select the recorder entry when it later receives no
        // value.
        self->m_shortcut = value.toString();
        self->m_popupButton->setText(shortcutDisplayText(self->m_shortcut));
    });
}

// Opens the selected group when the trigger is one; every other case, including no selected
// trigger, asks the window controller to add an action.
void PVLSelectorPopoverCell::actionButtonPressed()
{
    PVLRootPreferencesWC* root = rootWC();
    if (!root)
        return;
    const Gesture* trigger = root->selectedOverallTrigger();
    if (trigger && trigger->gestureType() == kGroupTrigger)
        root->openSelectedGroup();
    else
        root->addNewAction();
}

void PVLRegisterSelectorCells()
{
    PVLFormCellRegistry::shared().registerCell(PVLFormTypeSelectorPopover,
                                               [](QWidget* parent) { return new PVLSelectorPopoverCell(parent); });
}

// Draws the button as the style does, but shortens a text that is too wide with an ellipsis. The
// button's own text is left as it is, since the change is made to the style option.
void PVLActionSelectorPopupButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect content = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // The room is the content width less the icon with a gap of 4 and a reserve of 8. A content
    // width of 200 with an icon 16 wide leaves 172, without an icon 192. A very narrow button
    // could give a negative number, hence the lower bound of 0 below.
    const int room = content.width() - (option.icon.isNull() ? 0 : option.iconSize.width() + 4) - 8;
    option.text = option.fontMetrics.elidedText(option.text, Qt::ElideRight, std::max(0, room));
    painter.drawControl(QStyle::CE_PushButton, option);
}
