// Which rows the bar shows, the views made for them and their layout in the three areas.

#include "touchbar/PVLTouchBarItemBuild.h"

#include "app/PVLLog.h"
#include "app/ui/PVLImageHelpers.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/Trait.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/UserDefaults.h"
#include "touchbar/PVLCustomTouchBarView.h"
#include "touchbar/PVLTagView.h"
#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarCenter.h"
#include "touchbar/PVLTouchBarContainerView.h"
#include "touchbar/PVLTouchBarGestureRecognizer.h"
#include "touchbar/PVLTouchBarHost.h"
#include "touchbar/PVLTouchBarItemSettings.h"
#include "touchbar/PVLTouchBarPressRecognizer.h"
#include "touchbar/PVLTouchBarWidgetFactory.h"

#include <QScrollArea>

#include <algorithm>

namespace {

constexpr qint64 kGroupType = 630;
constexpr qint64 kControlStripType = 653;
constexpr qint64 kPluginType = 657;
constexpr qint64 kCloseGroupAction = 191;
constexpr qint64 kTouchBarClass = 12;

// The bar's item types, as the lookups ask for them.
const QList<qint64> kItemTypes = {629, 630, 631, 632, 633, 635, 636, 637, 638, 639,
                                  640, 642, 651, 652, 656, 657, 658, 659, 668};

// View-controller widgets and button widgets by type.
bool isControllerWidget(qint64 type)
{
    switch (type) {
    case 635:
    case 636:
    case 637:
    case 638:
    case 639:
    case 640:
    case 642:
    case 656:
    case 658:
    case 659:
    case 668:
        return true;
    default:
        return false;
    }
}

bool isButtonWidget(qint64 type)
{
    return type == 632 || type == 633 || type == 651 || type == 652;
}

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

bool defaultsBool(const char* key)
{
    return defaults().boolForKey(QLatin1String(key));
}

void setTag(QWidget* view, qint64 tag)
{
    if (auto* button = qobject_cast<PVLTouchBarButton*>(view))
        button->setTag(tag);
    else if (auto* tagView = qobject_cast<PVLTagView*>(view))
        tagView->setTag(tag);
    else
        view->setProperty("pvlTag", tag);
}

bool hasTagProperty(const QWidget* view)
{
    return qobject_cast<const PVLTouchBarButton*>(view) || qobject_cast<const PVLTagView*>(view);
}

void setX(QWidget* view, double x)
{
    if (auto* button = qobject_cast<PVLTouchBarButton*>(view)) {
        QRectF f = button->frame();
        f.moveLeft(x);
        button->setFrame(f);
    } else {
        view->move(int(std::lround(x)), view->y());
    }
}

double widthOf(const QWidget* view)
{
    if (auto* button = qobject_cast<const PVLTouchBarButton*>(view))
        return button->frame().width();
    return view->width();
}

// A plug-in's instance with a QObject face, so the controller's cache can hold it.
class PluginHolder : public QObject
{
public:
    explicit PluginHolder(std::shared_ptr<PVLTouchBarPlugin> plugin) : plugin(std::move(plugin)) { }
    std::shared_ptr<PVLTouchBarPlugin> plugin;
};

} // namespace

PVLTouchBarItemBuild::PVLTouchBarItemBuild(PVLTouchBarHost& host, PVLTouchBarWidgetFactory& widgets)
    : m_host(host), m_widgets(widgets), m_parking(std::make_unique<QWidget>())
{
    m_parking->hide();
    std::weak_ptr<bool> alive = m_alive;
    m_itemObserver = PVLTouchBarItemSettings::observeChanges([this, alive](const QString& uuid) {
        if (alive.lock())
            dropOwned(uuid);
    });
}

PVLTouchBarItemBuild::~PVLTouchBarItemBuild()
{
    m_updateFramesBlock.cancel();
    m_rightAreaTimer.cancel();
    m_resetTimer.cancel();
    // Views a plug-in keeps are not ours to delete.
    for (const QPointer<QWidget>& view : m_foreignViews) {
        if (view)
            view->setParent(nullptr);
    }
    m_owned[QString()] += m_retired;
    for (auto it = m_owned.begin(); it != m_owned.end(); ++it) {
        for (const QPointer<QObject>& object : it.value())
            delete object.data();
    }
    for (PVLTouchBarButton* fixed :
         {m_escButton.data(), m_globalButton.data(), m_noGesturesButton.data(), m_pvlButton.data()})
        delete fixed;
}

void PVLTouchBarItemBuild::attach(PVLTouchBarCenter* center)
{
    m_center = center;
}

void PVLTouchBarItemBuild::later(double seconds, std::function<void(PVLTouchBarItemBuild&)> fn)
{
    laterTimer(seconds, std::move(fn));
}

pvl::Timer PVLTouchBarItemBuild::laterTimer(double seconds, std::function<void(PVLTouchBarItemBuild&)> fn)
{
    std::weak_ptr<bool> alive = m_alive;
    return pvl::clock().callAfter(seconds, [this, alive, fn = std::move(fn)] {
        if (alive.lock())
            fn(*this);
    });
}

void PVLTouchBarItemBuild::own(const QString& uuid, QObject* object)
{
    m_owned[uuid] << QPointer<QObject>(object);
}

// The row's settings changed: what was made for it is forgotten, so the next full build
// makes it anew; until then it stays where it is on the bar.
void PVLTouchBarItemBuild::dropOwned(const QString& uuid)
{
    if (uuid.isEmpty())
        return;
    m_plugins.remove(uuid);
    m_retired += m_owned.take(uuid);
}

void PVLTouchBarItemBuild::deleteRetired()
{
    for (const QPointer<QObject>& object : std::exchange(m_retired, {})) {
        if (!object)
            continue;
        if (auto* view = qobject_cast<QWidget*>(object.data()))
            view->hide();
        object->deleteLater();
    }
}

// ---- which rows

QList<Gesture*> PVLTouchBarItemBuild::currentButtonGestures()
{
    const bool hideGlobal = defaultsBool("PVLHideGlobalTouchBarActionsAppSpecific");
    const QList<Gesture*> globalRows = m_host.findTouchBarRows(kItemTypes, 1);
    const QList<Gesture*> appRows = m_host.findTouchBarRows(kItemTypes, 2);
    QList<Gesture*> result = appRows;
    if (m_center && m_center->showGlobal()) {
        result = globalRows;
    } else {
        const bool allModifierOnly = std::all_of(appRows.begin(), appRows.end(), [](Gesture* row) {
            return row->modifierMode() <= 0 && row->modifierKeys() > 0;
        });
        if (!appRows.isEmpty() && hideGlobal && !allModifierOnly) {
            for (Gesture* row : globalRows) {
                if (PVLTouchBarItemSettings::of(row).alwaysShowButton())
                    result << row;
            }
        } else {
            result += globalRows;
        }
    }
    if (result.isEmpty() && m_center && !m_center->previousButtonIdentifiers().isEmpty() &&
        m_center->previousApp() == m_host.frontmostApp())
        return enabledAndModifiedGestures(m_center->previousButtons());
    return enabledAndModifiedGestures(result);
}

QList<Gesture*> PVLTouchBarItemBuild::enabledAndModifiedGestures(const QList<Gesture*>& rows)
{
    return enabledAndModifiedGestures(rows, m_host.currentEventModifiers());
}

namespace {

constexpr qint64 kShift = 0x20000;
constexpr qint64 kControl = 0x40000;
constexpr qint64 kOption = 0x80000;
constexpr qint64 kCommand = 0x100000;
constexpr qint64 kFn = 0x800000;
constexpr qint64 kFiveKeys = kShift | kControl | kOption | kCommand | kFn;
constexpr qint64 kFourKeys = kShift | kControl | kOption | kCommand;

// The visibility of one row for the held mask; `exact` is set when its keys are exactly
// the held ones. `keys`: the modifier keys the test of modes 1 and 2 looks at.
bool visibleFor(const Gesture* row, qint64 held, qint64 keys, bool& exact)
{
    switch (row->modifierMode()) {
    case 3:
        return true;
    case 2:
        return held == -1 || (row->modifierKeysAlternate() & held & keys) == 0;
    case 1: {
        if (held == -1 && row->modifierKeysAlternate() < 1)
            return true;
        const qint64 h = held == -1 ? keys : held;
        return (row->modifierKeysAlternate() & h & keys) == 0;
    }
    case 0:
        if (row->modifierKeys() < 1)
            return true;
        if (row->modifierKeys() == held) {
            exact = true;
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace

QList<Gesture*> PVLTouchBarItemBuild::enabledAndModifiedGestures(const QList<Gesture*>& rows, qint64 held)
{
    QList<Gesture*> kept;
    bool exact = false;
    for (Gesture* row : rows) {
        if (!row->enabledNew())
            continue;
        if (visibleFor(row, held, kFiveKeys, exact))
            kept << row;
    }
    if (exact) {
        kept.removeIf([](Gesture* row) { return !(row->modifierKeys() >= 1 || row->modifierMode() == 3); });
    }
    return kept;
}

QList<Gesture*> PVLTouchBarItemBuild::currentControlStripButtons()
{
    for (const qint64 scope : {2, 1}) {
        const QList<Gesture*> rows = enabledAndModifiedGestures(m_host.findTouchBarRows({kControlStripType}, scope));
        for (Gesture* row : rows) {
            if (row->gestureType() == kControlStripType)
                return {row};
        }
    }
    return {};
}

QList<Gesture*> PVLTouchBarItemBuild::groupItems(const QList<Gesture*>& children, const QList<Gesture*>& topLevel,
                                                 qint64 held)
{
    const auto isUnsetCloseButton = [](const Gesture* row) {
        return row->action() == kCloseGroupAction && !row->modifierModeNumber().has_value();
    };
    QList<Gesture*> kept;
    bool exact = false;
    for (Gesture* row : children) {
        if (row->gestureType() == 202 || !row->enabledNew())
            continue;
        // Inside groups the fn key is not tested.
        if (isUnsetCloseButton(row) || visibleFor(row, held, kFourKeys, exact))
            kept << row;
    }
    if (exact) {
        kept.removeIf([&](Gesture* row) {
            return !(row->modifierKeys() >= 1 || isUnsetCloseButton(row) || row->modifierMode() == 3);
        });
    }
    for (Gesture* row : topLevel) {
        if (row->merge() > 0)
            kept << row;
    }
    return kept;
}

QList<Gesture*> PVLTouchBarItemBuild::sortedForBar(QList<Gesture*> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const Gesture* a, const Gesture* b) {
        if (a->displayOrder() != b->displayOrder())
            return a->displayOrder() < b->displayOrder();
        return a->order() < b->order();
    });
    return rows;
}

bool PVLTouchBarItemBuild::placedLeftByType(qint64 type)
{
    // One rule for the build and the re-layout, so that no item moves between them.
    return type == 635 || type == 636 || type == 637 || type == 638 || type == 640;
}

bool PVLTouchBarItemBuild::shownWithoutName(qint64 type)
{
    switch (type) {
    case 632:
    case 633:
    case 635:
    case 636:
    case 637:
    case 638:
    case 640:
    case 651:
    case 652:
    case 656:
    case 657:
    case 658:
    case 659:
    case 668:
        return true;
    default:
        return false;
    }
}

// ---- reset and rebuilds

void PVLTouchBarItemBuild::takeOffBar(QWidget* view)
{
    if (!view || view->parentWidget() == m_parking.get())
        return;
    view->hide();
    view->setParent(m_parking.get());
}

void PVLTouchBarItemBuild::putInto(QWidget* view, QWidget* parent)
{
    if (view->parentWidget() != parent)
        view->setParent(parent);
    view->show();
}

bool PVLTouchBarItemBuild::isOnBar(const QWidget* view) const
{
    return view && view->parentWidget() && view->parentWidget() != m_parking.get();
}

qint64 PVLTouchBarItemBuild::tagOf(const QWidget* view)
{
    if (auto* button = qobject_cast<const PVLTouchBarButton*>(view))
        return button->tag();
    if (auto* tagView = qobject_cast<const PVLTagView*>(view))
        return tagView->tag();
    return view->property("pvlTag").toLongLong();
}

void PVLTouchBarItemBuild::resetTouchBar()
{
    if (m_center) {
        for (const QString& uuid : m_center->previousButtonIdentifiers())
            takeOffBar(m_center->viewForGesture(uuid));
        // Views of rows that are no longer among the last build's are taken off too.
        for (QWidget* area :
             {static_cast<QWidget*>(m_center->customScrollViewContent()), m_center->customStaticRightView(),
              static_cast<QWidget*>(m_center->touchBarContainerView())}) {
            if (!area)
                continue;
            for (QWidget* child : area->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                const qint64 tag = tagOf(child);
                if (tag == kLeftAreaTag || tag == kScrollAreaTag || tag == kRightAreaTag)
                    takeOffBar(child);
            }
        }
        m_center->setPreviousButtons({});
    }
    for (auto* fixed : {m_pvlButton.data(), m_escButton.data(), m_globalButton.data(), m_noGesturesButton.data()})
        takeOffBar(fixed);
    deleteRetired();
    m_resetTimer.cancel();
    // The bar's own swipe recogniser starts over with the new items.
    m_resetTimer = laterTimer(0.5, [](PVLTouchBarItemBuild& b) {
        PVLLog("TB", "reset gestures");
        if (b.m_center && b.m_center->gestureRecognizer())
            b.m_center->gestureRecognizer()->reset();
    });
}

void PVLTouchBarItemBuild::appChanged()
{
    for (auto it = m_owned.begin(); it != m_owned.end(); ++it) {
        for (const QPointer<QObject>& object : it.value()) {
            if (auto* controller = qobject_cast<PVLTouchBarWidgetController*>(object.data()))
                controller->updateApps();
        }
    }
}

void PVLTouchBarItemBuild::setupTouchBarForCurrentApplication(bool reset)
{
    setupTouchBarForCurrentApplication(reset, currentButtonGestures(),
                                       m_center ? m_center->currentlyShowingGroup() : nullptr);
}

void PVLTouchBarItemBuild::setupTouchBarForCurrentApplicationWithGestures(const QList<Gesture*>& rows, bool reset)
{
    setupTouchBarForCurrentApplication(reset, rows, m_center ? m_center->currentlyShowingGroup() : nullptr);
}

void PVLTouchBarItemBuild::setupTouchBarForCurrentApplication(bool reset, const QList<Gesture*>& rowsIn, Gesture* group)
{
    if (!m_center || m_host.sleeping())
        return;
    PVLTouchBarCenter& c = *m_center;
    const QList<Gesture*> rows = sortedForBar(rowsIn);
    PVLTouchBarContainerView* container = c.touchBarContainerView();

    std::unique_lock<std::recursive_mutex> lock(c.lock(), std::defer_lock);
    if (group) {
        container->move(0, 0);
        if (m_groupClosing) {
            if (defaultsBool("PVLTouchBarAnimateGroups"))
                animateClosing();
            else
                m_groupClosing = false;
        }
        const bool onlyCloseButton = rows.size() == 1 && rows.first()->action() == kCloseGroupAction;
        if ((rows.isEmpty() || onlyCloseButton) && m_host.currentEventModifiers() != -1)
            return;
        lock.lock();
        c.setCurrentlyShowingGroup(group, PVLTouchBarItemSettings::parse(group));
    } else {
        if (c.currentlyShowingGroup()) {
            m_host.setActiveTouchBarGroupName(QString());
            c.setCurrentlyShowingGroup(nullptr, {});
            m_host.evaluateActivationGroupsAndUpdateTriggersIfChanged();
        }
        lock.lock();
    }

    if (!rows.isEmpty() && c.sameAsPreviousButtons(rows)) {
        reframeFromLastLayout();
    } else {
        if (reset || c.noGesturesButtonIsShown())
            resetTouchBar();
        for (QWidget* child : container->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            const qint64 tag = tagOf(child);
            if (tag == kLeftAreaTag || tag == kControlStripTag)
                takeOffBar(child);
        }
        for (QWidget* area : {c.customStaticRightView(), static_cast<QWidget*>(c.customScrollViewContent())}) {
            for (QWidget* child : area->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                takeOffBar(child);
        }
        deleteRetired();

        const bool nothing = rows.isEmpty() && !c.currentlyShowingGroup();
        bool showNotice = false;
        if (nothing) {
            if (defaultsBool("PVLDismissIfNothingToShow")) {
                if (!(c.forcedHidden() && c.appSpecificVisibilityOverride() == 0))
                    c.setDismissedBecauseOfZero(true);
                c.dismissTouchBar();
            } else {
                c.setDismissedBecauseOfZero(false);
                showNotice = true;
            }
        } else {
            c.setNoGesturesButtonIsShown(false);
            c.setDismissedBecauseOfZero(false);
        }
        c.setNoGesturesButtonIsShown(showNotice);
        Areas areas;
        areas.left = placeFixedButtons(showNotice);

        c.setPreviousApp(m_host.frontmostApp());
        c.setPreviousButtons(rows);

        for (Gesture* row : rows) {
            if (!row->enabledNew() || pvl::PVLData::isTouchBarGesture(row->gestureType()))
                continue;
            const QVariantMap settings = PVLTouchBarItemSettings::parse(row);
            if (row->desc().isEmpty() && !shownWithoutName(row->gestureType()))
                continue;
            QWidget* view = viewForRow(row, settings);
            if (!view) {
                PVLLog("TB", "error creating button");
                continue;
            }
            place(row, view, settings, areas);
        }
        frameAreas(areas);
        later(0, [](PVLTouchBarItemBuild& b) {
            if (b.m_center)
                b.reframeFromLastLayout();
        });
    }
    scheduleRightAreaPlacement();
    lock.unlock();
    c.showSysTrayIcon();
}

QWidget* PVLTouchBarItemBuild::viewForRow(Gesture* row, const QVariantMap& settings)
{
    PVLTouchBarCenter& c = *m_center;
    const QString uuid = row->uniqueIdentifier();
    QWidget* cached = c.viewForGesture(uuid);
    QImage icon;
    if (auto* button = qobject_cast<PVLTouchBarButton*>(cached))
        icon = button->image();
    else if (!cached)
        icon = resizedIconForGesture(row, settings);

    if (PVLTouchBarItemSettings(settings).runScriptOnInit() && cached && !isOnBar(cached)) {
        auto* controller = qobject_cast<PVLTouchBarWidgetController*>(c.widgetViewController(uuid));
        if (controller && controller->isScriptWidget()) {
            controller->setFirstRun(true);
            controller->runScript();
        }
    }
    if (cached && cached != c.sysTrayIconButton())
        return cached;

    QWidget* view = makeView(row, settings, icon);
    if (auto* button = qobject_cast<PVLTouchBarButton*>(view)) {
        configureTouchBarButton(button, row, settings);
        if (button == c.sysTrayIconButton())
            PVLLog("TB", "Configure control strip");
    }
    if (view)
        c.setViewForGesture(uuid, view);
    return view;
}

QWidget* PVLTouchBarItemBuild::makeView(Gesture* row, const QVariantMap& settings, const QImage& icon)
{
    PVLTouchBarCenter& c = *m_center;
    const qint64 type = row->gestureType();
    const QString uuid = row->uniqueIdentifier();
    if (isControllerWidget(type)) {
        std::unique_ptr<PVLTouchBarWidgetController> controller = m_widgets.widgetControllerForGesture(row);
        if (!controller)
            return nullptr;
        QWidget* view = controller->view();
        c.setWidgetViewController(uuid, controller.get());
        own(uuid, controller.release());
        return view;
    }
    if (isButtonWidget(type)) {
        std::unique_ptr<PVLTouchBarButton> button = m_widgets.buttonWidgetForGesture(row);
        if (!button)
            return makePlainButton(row, settings, icon);
        PVLTouchBarButton* b = button.release();
        QObject::connect(b, &PVLTouchBarButton::clicked, b, [this](PVLTouchBarButton* s) { triggerAction(s); });
        own(uuid, b);
        return b;
    }
    if (type == kPluginType)
        return makePluginView(row, icon);
    return makePlainButton(row, settings, icon);
}

PVLTouchBarButton* PVLTouchBarItemBuild::makePlainButton(Gesture* row, const QVariantMap& settings, const QImage& icon)
{
    const bool iconOnly = !icon.isNull() && PVLTouchBarItemSettings(settings).onlyShowIcon();
    if (!iconOnly && row->desc().isEmpty())
        return nullptr;
    auto* button = new PVLTouchBarButton;
    QObject::connect(button, &PVLTouchBarButton::clicked, button, [this](PVLTouchBarButton* s) { triggerAction(s); });
    button->setGesture(row);
    button->setJson(settings);
    const bool isTemplate = icon.text(QStringLiteral("template")) == QLatin1String("1");
    if (iconOnly) {
        button->setImage(icon, isTemplate);
        button->setImagePosition(PVLTouchBarButton::ImageOnly);
    } else {
        if (!icon.isNull())
            button->setImage(icon, isTemplate);
        button->setTitle(row->desc(), icon);
    }
    button->adjustFrameForAttributedTitle();
    own(row->uniqueIdentifier(), button);
    return button;
}

QWidget* PVLTouchBarItemBuild::makePluginView(Gesture* row, const QImage& icon)
{
    PVLTouchBarCenter& c = *m_center;
    const QString uuid = row->uniqueIdentifier();
    std::shared_ptr<PVLTouchBarPlugin> plugin = m_plugins.value(uuid);
    if (!plugin) {
        PVLTouchBarPluginFactory* factory = m_host.touchBarPluginFactory(row->gestureConfig());
        if (!factory)
            return nullptr;
        plugin.reset(factory->createInstance());
        if (!plugin)
            return nullptr;
        plugin->setDelegate(this);
        plugin->setTriggerUUID(uuid);
        m_plugins.insert(uuid, plugin);
        auto* holder = new PluginHolder(plugin);
        c.setPluginInstance(uuid, holder);
        own(uuid, holder);
    }
    const Trait* trait = row->trait();
    if (trait && !trait->bezierPath().isEmpty()) {
        const QVariantMap values = PVLTouchBarItemSettings::parse(trait->bezierPath());
        // Settings that do not parse are logged by the reader and not handed on.
        if (!values.isEmpty())
            plugin->didReceiveNewConfigurationValues(values);
    } else {
        plugin->didReceiveNewConfigurationValues({});
    }
    const QString title = plugin->touchBarTitleString();
    if (!title.isEmpty()) {
        auto* button = new PVLTouchBarButton;
        QObject::connect(button, &PVLTouchBarButton::clicked, button,
                         [this](PVLTouchBarButton* s) { triggerAction(s); });
        if (!icon.isNull())
            button->setImage(icon, icon.text(QStringLiteral("template")) == QLatin1String("1"));
        button->setTitle(title, icon);
        own(uuid, button);
        return button;
    }
    QWidget* view = plugin->touchBarButton();
    if (!view)
        view = plugin->touchBarView();
    if (view)
        m_foreignViews << QPointer<QWidget>(view);
    return view;
}

void PVLTouchBarItemBuild::place(Gesture* row, QWidget* view, const QVariantMap& settings, Areas& areas)
{
    PVLTouchBarCenter& c = *m_center;
    const PVLTouchBarItemSettings s(settings);
    const qint64 placement = s.placement();
    const double gap = s.freeSpaceAfterButton();
    const auto grow = [&](double& offset) {
        const double width = widthOf(view);
        if (width > 0)
            offset += width + gap;
    };
    if (placement == 2) {
        setX(view, areas.right);
        if (qobject_cast<PVLTouchBarButton*>(view))
            setTag(view, kRightAreaTag);
        putInto(view, c.customStaticRightView());
        grow(areas.right);
    } else if (placement == 1 || (placement == 0 && placedLeftByType(row->gestureType()))) {
        setX(view, areas.left);
        if (!hasTagProperty(view))
            PVLLog("TB", "class %1", QString::fromLatin1(view->metaObject()->className()));
        // Tagged in any case, so the next build takes it off the bar again.
        setTag(view, kLeftAreaTag);
        putInto(view, c.touchBarContainerView());
        grow(areas.left);
    } else if (placement == 0) {
        setX(view, areas.scroll);
        setTag(view, kScrollAreaTag);
        putInto(view, c.customScrollViewContent());
        grow(areas.scroll);
    }
}

PVLTouchBarButton* PVLTouchBarItemBuild::fixedButton(QPointer<PVLTouchBarButton>& slot, const QString& title,
                                                     std::function<void()> action)
{
    if (!slot) {
        slot = new PVLTouchBarButton(m_parking.get());
        slot->setTitle(title);
        QObject::connect(slot.data(), &PVLTouchBarButton::clicked, slot.data(),
                         [action](PVLTouchBarButton*) { action(); });
    }
    return slot.data();
}

double PVLTouchBarItemBuild::placeFixedButtons(bool showNotice)
{
    PVLTouchBarCenter& c = *m_center;
    QWidget* container = c.touchBarContainerView();
    double offset = 0;
    if (defaultsBool("PVLShowESCWhenControlStripHidden")) {
        PVLTouchBarButton* b = fixedButton(m_escButton, QStringLiteral("esc"), [this] { esc(); });
        b->setFrame(QRectF(0, 0, 60, 30));
        putInto(b, container);
        offset = 60 + double(defaults().integerForKey(QStringLiteral("PVLFreeSpaceAfterESC")));
    } else {
        takeOffBar(m_escButton.data());
    }
    if (c.showGlobal()) {
        PVLTouchBarButton* b = fixedButton(m_globalButton, QString::fromUtf8("\xF0\x9F\x8C\x8D"), [this] { esc(); });
        b->setBackgroundColor(Qt::black);
        b->setFrame(QRectF(offset + 5, 0, 40, 30));
        putInto(b, container);
        offset += 50;
    } else {
        takeOffBar(m_globalButton.data());
    }
    if (showNotice) {
        PVLTouchBarButton* b = fixedButton(
            m_noGesturesButton, pvl::localizedString("You have not yet configured actions in Pivolan"), [this] {
                if (m_center)
                    m_center->openPivolanPreferences();
            });
        b->setFrame(QRectF(70, 0, 400, 30));
        putInto(b, container);
        offset += 480;
    } else {
        takeOffBar(m_noGesturesButton.data());
    }
    if (c.hideControlStripPlacement() == 1 && defaultsBool("PVLShowPVLWhenControlStripHidden")) {
        PVLTouchBarButton* b = fixedButton(m_pvlButton, QString(), [this] {
            if (m_center)
                m_center->toggleTouchBar();
        });
        if (b->image().isNull()) {
            b->setImage(PVLImageHelpers::imageNamed(QStringLiteral("PVL-icon8")), true);
            b->setImagePosition(PVLTouchBarButton::ImageOnly);
            b->setIconOnly(true);
        }
        b->setFrame(QRectF(offset, 0, 40, 30));
        putInto(b, container);
        offset += 40 + double(defaults().integerForKey(QStringLiteral("PVLFreeSpaceAfterPVL")));
    } else {
        takeOffBar(m_pvlButton.data());
    }
    return offset;
}

void PVLTouchBarItemBuild::frameAreas(const Areas& areas)
{
    PVLTouchBarCenter& c = *m_center;
    const int containerWidth = c.touchBarContainerView()->width();
    c.customScrollViewContent()->setGeometry(0, 0, int(std::lround(areas.scroll)), int(kAreaHeight));
    QScrollArea* scroll = c.customScrollView();
    const QRect s = scroll->geometry();
    scroll->setGeometry(int(std::lround(areas.left)), s.y(),
                        std::max(0, int(std::lround(containerWidth - areas.left - areas.right))), s.height());
    c.customStaticRightView()->setGeometry(int(std::lround(containerWidth - areas.right)), 0,
                                           int(std::lround(areas.right)), int(kAreaHeight));
    m_lastXStartPosition = areas.left;
    m_lastXStart = areas.scroll;
    m_lastXStartPositionStaticRight = areas.right;
}

void PVLTouchBarItemBuild::reframeFromLastLayout()
{
    frameAreas({m_lastXStartPosition, m_lastXStart, m_lastXStartPositionStaticRight});
}

void PVLTouchBarItemBuild::scheduleRightAreaPlacement()
{
    m_rightAreaTimer.cancel();
    m_rightAreaTimer = laterTimer(0.1, [](PVLTouchBarItemBuild& b) {
        if (!b.m_center)
            return;
        QWidget* container = b.m_center->touchBarContainerView();
        QWidget* right = b.m_center->customStaticRightView();
        if (right->parentWidget() != container)
            right->setParent(container);
        right->show();
        const int x = container->width() - right->width();
        if (x > 10)
            right->setGeometry(x, 0, right->width(), int(kAreaHeight));
    });
}

// ---- re-layout after a widget changed size

void PVLTouchBarItemBuild::updateFramesAfterWidgetChange()
{
    m_updateFramesBlock.cancel();
    const double sinceLast = pvl::clock().now() - m_lastFrameUpdate;
    m_updateFramesBlock = laterTimer(sinceLast < 1 ? 0.2 : 0.01, [](PVLTouchBarItemBuild& b) { b.runRelayout(); });
}

void PVLTouchBarItemBuild::runRelayout()
{
    if (!m_center)
        return;
    m_lastFrameUpdate = pvl::clock().now();
    PVLTouchBarCenter& c = *m_center;
    Areas areas;
    // The fixed buttons keep their frames; the left area starts after them.
    areas.left = 0;
    if (m_escButton && isOnBar(m_escButton.data()))
        areas.left = 60 + double(defaults().integerForKey(QStringLiteral("PVLFreeSpaceAfterESC")));
    if (m_globalButton && isOnBar(m_globalButton.data()))
        areas.left += 50;
    if (m_noGesturesButton && isOnBar(m_noGesturesButton.data()))
        areas.left += 480;
    if (m_pvlButton && isOnBar(m_pvlButton.data()))
        areas.left += 40 + double(defaults().integerForKey(QStringLiteral("PVLFreeSpaceAfterPVL")));
    for (Gesture* row : c.previousButtons()) {
        if (!row->enabledNew() || pvl::PVLData::isTouchBarGesture(row->gestureType()))
            continue;
        if (row->desc().isEmpty() && !shownWithoutName(row->gestureType()))
            continue;
        QWidget* view = c.viewForGesture(row->uniqueIdentifier());
        if (!view)
            continue;
        const PVLTouchBarItemSettings s = PVLTouchBarItemSettings::of(row);
        const qint64 placement = s.placement();
        double* offset = nullptr;
        if (placement == 2)
            offset = &areas.right;
        else if (placement == 1 || (placement == 0 && placedLeftByType(row->gestureType())))
            offset = &areas.left;
        else if (placement == 0)
            offset = &areas.scroll;
        if (!offset)
            continue;
        setX(view, *offset);
        const double width = widthOf(view);
        if (width > 0)
            *offset += width + s.freeSpaceAfterButton();
    }
    c.customScrollViewContent()->setGeometry(0, 0, int(std::lround(areas.scroll)), int(kAreaHeight));
    m_lastXStartPosition = areas.left;
    m_lastXStart = areas.scroll;
    m_lastXStartPositionStaticRight = areas.right;
    later(0, [](PVLTouchBarItemBuild& b) {
        if (b.m_center)
            b.reframeFromLastLayout();
    });
}

// ---- icons and button settings

QImage PVLTouchBarItemBuild::resizedIconForGesture(Gesture* row, const QVariantMap& settingsIn)
{
    if (!row || row->icondata().isEmpty())
        return {};
    QImage image = QImage::fromData(row->icondata());
    if (image.isNull())
        return {};
    const QVariantMap json = settingsIn.isEmpty() ? PVLTouchBarItemSettings::parse(row) : settingsIn;
    const PVLTouchBarItemSettings s(json);
    const double ownWidth = s.iconWidth();
    const double width =
        ownWidth > 0 ? ownWidth : double(defaults().integerForKey(QStringLiteral("PVLDefaultTBIconWidth")));
    const double height = s.iconHeight() > 0
        ? s.iconHeight()
        : double(defaults().integerForKey(QStringLiteral("PVLDefaultTBIconHeight")));
    const bool keepRatio = defaultsBool("PVLTouchBarKeepIconRatio");
    QImage out = image;
    if (ownWidth <= 0 && row->action() == kCloseGroupAction && !keepRatio) {
        out = PVLImageHelpers::resizedImage(image, QSizeF(22, 30), false);
    } else if (width > 0 && height > 0) {
        const QSizeF want(std::floor(width), std::floor(height));
        if (PVLImageHelpers::pointSize(image) != want)
            out = PVLImageHelpers::resizedImage(image, want, keepRatio);
    }
    if (PVLImageHelpers::isGrayScale(out))
        out.setText(QStringLiteral("template"), QStringLiteral("1"));
    return out;
}

void PVLTouchBarItemBuild::configureTouchBarButton(PVLTouchBarButton* button, Gesture* row,
                                                   const QVariantMap& settingsIn)
{
    if (!button)
        return;
    const QVariantMap json = settingsIn.isEmpty() ? PVLTouchBarItemSettings::parse(row) : settingsIn;
    const PVLTouchBarItemSettings s(json);
    button->setGesture(row);
    button->setJson(json);
    button->setRepresentedObject(row);
    button->setCustomFontSize(
        s.buttonFontSize().value_or(defaults().doubleForKey(QStringLiteral("PVLTouchBarFontSize"))));
    button->setCornerRadius(s.cornerRadius(), s.applyCornerRadiusTo());
    button->setBackgroundColor(s.effectiveButtonColor());
    const QColor font = s.fontColor();
    if (font.isValid())
        button->setTitleColor(font);
    // A long press on the item: it repeats the item's action or fires its named trigger.
    // An item that repeats is recognised once held for its repeat delay.
    delete button->findChild<PVLTouchBarPressRecognizer*>(QString(), Qt::FindDirectChildrenOnly);
    QPointer<PVLTouchBarCenter> center(m_center);
    auto* press = new PVLTouchBarPressRecognizer(button, [center](PVLTouchBarPressRecognizer& p) {
        if (center)
            center->pressAndHold(p);
    });
    if (row && row->repeatRate() > 0.001 && row->repeatDelay() > 0.0001)
        press->setMinimumPressDuration(row->repeatDelay());
    button->adjustFrameForAttributedTitle();
}

// ---- plug-ins' calls

void PVLTouchBarItemBuild::executeAssignedPVLActions(PVLTouchBarPlugin* sender)
{
    if (m_center && sender)
        m_center->executeAssignedPVLActions(sender->triggerUUID());
}

void PVLTouchBarItemBuild::updateWithString(const QString& text, PVLTouchBarPlugin* sender)
{
    if (m_center && sender)
        m_center->updateWithString(text, sender->triggerUUID());
}
