/*
 * Builds the controls on the legacy window's Touch Bar page and turns their use into edits of
 * Gesture rows. The first namespace holds the starting values for each trigger type and writes
 * them to a row; the tab class below it builds, refreshes and answers the controls. A button click
 * performs a named operation of the window, which leads to a method here that changes rows through
 * the trigger tables and tree controller, then saves or redraws the bar. The selected row is not
 * cached: handlers ask the window for it when they run. The delayed defaults and the sheets' end
 * handler check m_alive before they touch the tab.
 */
#include "legacyprefs/PVLLegacyTouchBarTab.h"

#include "app/PVLActionTarget.h"
#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLTouchBarEngine.h"
#include "app/ui/OTTreeController.h"
#include "app/ui/PVLControlHelpers.h"
#include "app/ui/PVLValueTransformer.h"
#include "legacyprefs/PVLLegacyTouchBarSettings.h"
#include "legacyprefs/PVLLegacyTriggerTables.h"
#include "legacyprefs/PVLPreferencesAppsController.h"
#include "legacyprefs/PVLPreferencesWindow.h"
#include "legacyprefs/PVLTouchBarTraitsController.h"
#include "legacyprefs/WindowController.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/Trait.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/Clock.h"
#include "platform/store/ObjectContext.h"
#include "preferences/forms/PVLFormTextField.h"

#include <QBuffer>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QImageReader>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace PVLLegacyTouchBarDefaults {

namespace {

// Shared by five types in forType. It returns a fresh object each time, so the script slider can
// add its script key without changing the settings of the others.
QJsonObject sliderSettings()
{
    return {
        {"PVLTBWidgetWidth", 200},
        {"PVLTouchBarShowLeftIconForSlider", true},
        {"PVLTouchBarShowRightIconForSlider", true},
        {"PVLTouchBarSliderDrawKnobBackground", true},
        {"PVLTBDrawKnobWithoutPadding", false},
        {"PVLTouchBarButtonColor", "221.000000, 0.000000, 0.000000, 255.000000"},
        {"PVLTouchBarItemPlacement", 1},
    };
}

} // namespace

QString sliderScript()
{
    return QStringLiteral("on pvlWidgetSliderMoved(sliderValue)\n\n#example to change system volume:\n"
                          "set volume output volume sliderValue * 100\n\nend pvlWidgetSliderMoved");
}

// A field left unset in the result tells apply to leave the row's own value alone, while a set one
// overwrites it, even with an empty string. Empty settings mean that the row ends up without a
// trait. Type 644, for example, yields only a repeat rate of 1, so action, launch path and name
// stay as they were.
Defaults forType(qint64 type)
{
    Defaults d;
    switch (type) {
    case 652: // now playing
        d.settings = {{"PVLTouchBarLine1Format", "{title}"}, {"PVLTouchBarLine2Format", "{artist} | {album}"},
                      {"PVLTouchBarHideWhenPaused", false},  {"PVLTouchBarLine1MaxChars", 25},
                      {"PVLTouchBarLine2MaxChars", 35},      {"PVLTouchBarButtonFontSize", 14}};
        d.action = kPlayPauseAction;
        break;
    case 644:
    case 645:
    case 646:
    case 647:
    case 648:
    case 649: // swipes on the bar
        d.repeatRate = 1;
        break;
    case 632: // battery
        d.settings = {{"PVLTouchBarShowRemainingBatteryTime", true}, {"PVLTouchBarShowBatteryPercentage", true}};
        break;
    case 633: // date and time
        d.settings = {{"PVLTouchBarDateFormat", "E hh:mm a"}};
        break;
    case 635:
    case 656:
    case 636:
    case 637: // app switcher, Dock, volume and brightness sliders
        d.settings = sliderSettings();
        break;
    case 638: // script slider
        d.settings = sliderSettings();
        d.settings.insert("PVLTouchBarAppleScriptString", "return \"0.5\"");
        d.action = kBackgroundScriptAction;
        d.launchPath = sliderScript();
        break;
    case 642: // shell-script widget
        d.settings = {{"PVLTouchBarAppleScriptString", "date"}, {"PVLTouchBarScriptUpdateInterval", 5}};
        break;
    case 639: // script widget
        d.settings = {{"PVLTouchBarScriptUpdateInterval", 5},
                      {"PVLTouchBarAppleScriptString",
                       "return do shell script \"date\" #example: execute a shell script and use the result"}};
        break;
    case 640: // emoji
        d.settings = {{"PVLTBWidgetWidth", 200}};
        // This sets the optional to a null string, which is not the same as leaving it unset:
        // apply will clear the name the row had under its previous type.
        d.desc = QString();
        break;
    default:
        // Types without a case of their own, such as 631, bring no settings, so for them apply
        // removes the old trait and clears the name.
        d.desc = QString();
        break;
    }
    return d;
}

QJsonObject closeButtonSettings()
{
    return {{"PVLTBName", "Close Group"},
            {"PVLTouchBarButtonColor", "0.000000, 0.000000, 0.000000, 255.000000"},
            {"PVLTouchBarOnlyShowIcon", true},
            {"PVLTouchBarItemIconWidth", 16},
            {"PVLTouchBarItemIconHeight", 22}};
}

QByteArray closeIconData()
{
    QImageReader reader(QStringLiteral(":/legacytouchbar/TouchBarClose.svg"));
    // The size has to be set before read(), so that the SVG is rendered at this size instead of
    // being enlarged as pixels afterwards.
    reader.setScaledSize(QSize(32, 44));
    const QImage image = reader.read();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // If the picture can't be read, the array stays empty and the close button's row gets empty
    // icon data.
    if (!image.isNull())
        image.save(&buffer, "PNG");
    return png;
}

// Only points the row at a new trait; one it had before is not deleted here, which is why apply
// removes the old one first. The settings are kept as compact JSON in the trait's bezierPath
// attribute, whatever that name suggests.
void attachSettings(pvl::ObjectContext& context, Gesture* row, const QJsonObject& settings)
{
    auto* trait = context.insert<Trait>();
    row->setTrait(trait);
    trait->setBezierPath(QJsonDocument(settings).toJson(QJsonDocument::Compact));
}

void apply(pvl::ObjectContext& context, Gesture* row, qint64 type)
{
    if (!row)
        return;
    // The row lets go of its old trait before the trait is deleted, so it never points to a
    // deleted object.
    if (Trait* old = row->trait()) {
        row->setTrait(nullptr);
        context.deleteObject(old);
    }
    const Defaults d = forType(type);
    // These tests ask whether the optional holds a value, not what the value is: a rate of 0 or an
    // empty name would still be written.
    if (d.action)
        row->setAction(*d.action);
    if (d.launchPath)
        row->setLaunchPath(*d.launchPath);
    if (d.repeatRate)
        row->setRepeatRate(*d.repeatRate);
    if (d.desc)
        row->setDesc(*d.desc);
    if (!d.settings.isEmpty())
        attachSettings(context, row, d.settings);
}

// The list is built on the first call and then kept. Both ends of the range count, and ids without
// a name are skipped. Plain buttons (629) and groups (630) lie below the range, so the pop-up
// can't offer them.
const QList<qint64>& popupTypes()
{
    static const QList<qint64> types = [] {
        QList<qint64> out;
        for (qint64 type = 631; type <= 668; ++type)
            if (!pvl::PVLData::getGestureNameForID(type).isEmpty())
                out << type;
        return out;
    }();
    return types;
}

} // namespace PVLLegacyTouchBarDefaults

namespace {

using namespace PVLLegacyTouchBarDefaults;
constexpr int kTouchBarClass = 12;

// Null when there is no delegate or when it has no bar yet, so callers have to check the result.
PVLTouchBarEngine* touchBar()
{
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    return d ? d->touchBarCenter() : nullptr;
}

void saveStore()
{
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
        d->saveAction();
}

// The add menu's key equivalents: "a" and "s" choose their item while the menu is open.
class KeyEquivalents : public QObject
{
public:
    using QObject::QObject;
    // Matches the typed text, in lower case, against the keyEquivalent property that makeAddMenu
    // sets. Presses with a modifier, such as Shift+A, go on to the menu's normal handling.
    // Returning true keeps a matched press from reaching the menu as well.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (menu && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
            // Keys such as the arrows give an empty text. An item without the property also reads
            // as an empty string, so without the isEmpty() test below an arrow key would trigger
            // such an item.
            const QString key = static_cast<QKeyEvent*>(event)->text().toLower();
            for (QAction* item : menu->actions())
                if (!key.isEmpty() && item->property("keyEquivalent").toString() == key) {
                    // For a menu with WA_DeleteOnClose, close() only schedules the deletion, so
                    // the item still exists when it is triggered on the next line.
                    menu->close();
                    item->trigger();
                    return true;
                }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// The transformer has to be registered before buildControls, which ends by calling
// selectionChanged, where it is looked up by name.
PVLLegacyTouchBarTab::PVLLegacyTouchBarTab(WindowController& window) : QObject(&window), m_window(window)
{
    setObjectName(QStringLiteral("touchBarTab"));
    PVLShowTouchBarNameEntry::registerTransformer();
    // Closing the menu also deletes it, so a function put in place of this one takes on that duty;
    // otherwise the menu lives as long as its parent. For an empty menu value(0) gives null
    // instead of reading past the list.
    popupMenu = [](QMenu* menu) {
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(QCursor::pos(), menu->actions().value(0));
    };
    buildControls();
    registerOperations();
}

// Callbacks hold only a weak pointer to the flag. Setting it to false also stops one that has
// locked the pointer while the tab is being destroyed.
PVLLegacyTouchBarTab::~PVLLegacyTouchBarTab()
{
    *m_alive = false;
}

// Needs a page at kTab with a QVBoxLayout. Without one it returns early and the control pointers
// stay null, which is why the other methods test them before use.
void PVLLegacyTouchBarTab::buildControls()
{
    QStackedWidget* tabs = m_window.tabView();
    QWidget* page = tabs ? tabs->widget(kTab) : nullptr;
    auto* layout = page ? qobject_cast<QVBoxLayout*>(page->layout()) : nullptr;
    if (!layout)
        return;
    PVLActionTarget& ops = m_window.operations();
    // Returns the button with its own type, so the result can go straight into a typed member. The
    // operation is looked up by name at the click, so buttons can be wired before
    // registerOperations has run. The connection ends with the tab, but the window's operations
    // must live at least that long.
    const auto button = [&](auto* b, const char* name, const QString& text, const char* selector) {
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setAccessibleName(text);
        const QString op = QLatin1String(selector);
        connect(b, &QAbstractButton::clicked, this, [&ops, op] { ops.performAction(op); });
        return b;
    };
    auto* row = new QHBoxLayout;
    m_addButton =
        button(new QToolButton(page), "addTouchBarButton", pvl::localizedString("Add Button"), "addTouchBarButton:");
    row->addWidget(m_addButton);
    row->addWidget(button(new QPushButton(page), "addTouchBarButtonWidget", pvl::localizedString("Add Widget"),
                          "addTouchBarButtonWidget:"));
    row->addWidget(button(new QPushButton(page), "addTouchBarButtonGroup", pvl::localizedString("Add Group"),
                          "addTouchBarButtonGroup:"));
    m_attachButton = button(new QPushButton(page), "attachAdditionalActionButton",
                            pvl::localizedString("Attach Additional Action"), "addAdditionalAction:");
    row->addWidget(m_attachButton);
    row->addWidget(button(new QPushButton(page), "deleteTouchBarAction", QStringLiteral("−"), "deleteTouchBarAction:"));
    row->addStretch(1);
    row->addWidget(button(new QPushButton(page), "touchBarSettingsButton", pvl::localizedString("Touch Bar Settings"),
                          "showTouchBarSettings:"));
    layout->addLayout(row);

    auto* item = new QHBoxLayout;
    m_nameField = new QLineEdit(page);
    m_nameField->setObjectName(QStringLiteral("touchBarButtonNameField"));
    m_nameField->setPlaceholderText(pvl::localizedString("Touch Bar Button Name"));
    m_nameField->setAccessibleName(m_nameField->placeholderText());
    // The signal comes on Return and again when the field loses focus; comparing the text with the
    // row's name keeps the second one from rebuilding the bar for nothing.
    connect(m_nameField, &QLineEdit::editingFinished, this, [this] {
        Gesture* selected = m_window.currentlySelectedObject();
        if (m_updatingControls || !selected || selected->desc() == m_nameField->text())
            return;
        selected->setDesc(m_nameField->text());
        touchbarActionNameChanged();
    });
    item->addWidget(m_nameField, 1);
    m_emojiButton = button(new QPushButton(page), "showEmojs", QStringLiteral("😀"), "showEmojs:");
    item->addWidget(m_emojiButton);
    m_widgetPopup = new QComboBox(page);
    m_widgetPopup->setObjectName(QStringLiteral("widgetTypePopup"));
    // Each entry carries its type id as data, so lookups go by id and don't depend on an entry's
    // position.
    for (qint64 type : popupTypes())
        m_widgetPopup->addItem(pvl::PVLData::getGestureNameForID(type), type);
    // The activated signal comes only from a choice by the user, not from setCurrentIndex.
    // Selecting another row can therefore move the pop-up without resetting that row to its type's
    // defaults.
    connect(m_widgetPopup, &QComboBox::activated, this,
            [this](int index) { widgetSelectionChanged(m_widgetPopup->itemData(index).toLongLong()); });
    item->addWidget(m_widgetPopup);
    item->addWidget(button(new QPushButton(page), "configureTouchBarItem", pvl::localizedString("Configure…"),
                           "showTouchBarTraitSheet:"));
    layout->addLayout(item);

    if (QTreeView* table = m_window.tableView(kTab); table && table->selectionModel())
        connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionChanged(); });
    // Called once by hand, so the controls are right before the first selection change arrives.
    selectionChanged();
}

// The names must match those given to the buttons and menu items exactly. addAdditionalAction: and
// showTouchBarSettings: are used by buttons of this page but are not registered by this class.
void PVLLegacyTouchBarTab::registerOperations()
{
    const std::pair<const char*, std::function<void()>> named[] = {
        {"addTouchBarButton:", [this] { addTouchBarButton(); }},
        {"addTouchBarButtonInsideOfGroup", [this] { addTouchBarButtonInsideOfGroup(); }},
        {"addTouchBarButtonOutsideOfGroup", [this] { addTouchBarButtonOutsideOfGroup(); }},
        {"addTouchBarButtonWidget:", [this] { addTouchBarButtonWidget(); }},
        {"addTouchBarButtonGroup:", [this] { addTouchBarButtonGroup(); }},
        {"deleteTouchBarAction:", [this] { deleteTouchBarAction(); }},
        {"touchbarActionNameChanged:", [this] { touchbarActionNameChanged(); }},
        {"touchbarIconChanged:", [this] { touchbarIconChanged(); }},
        {"updateEnabledState:", [this] { updateEnabledState(); }},
        {"showEmojs:", [this] { showEmojs(); }},
        {"showTouchBarTraitSheet:", [this] { showTouchBarTraitSheet(m_window.currentlySelectedObject()); }},
    };
    for (const auto& [name, run] : named)
        m_window.operations().setAction(QLatin1String(name), run);
}

void PVLLegacyTouchBarTab::selectionChanged()
{
    Gesture* row = m_window.tableView(kTab) ? m_window.currentlySelectedObject() : nullptr;
    // A row selected on another tab must not fill these controls.
    if (m_window.selectedIndex() != kTab)
        row = nullptr;
    // Disabling or hiding the name field while it has the focus can make it emit editingFinished.
    // The flag makes that handler return, so the old text isn't written to the newly selected row.
    m_updatingControls = true;
    if (m_nameField) {
        m_nameField->setEnabled(row);
        m_nameField->setText(row ? row->desc() : QString());
        // Which rows get a name entry, as the registered transformer tells it.
        const PVLValueTransformer* entry =
            PVLValueTransformer::valueTransformerForName(QLatin1String(PVLShowTouchBarNameEntry::kName));
        // Without a row the field stays visible but disabled and empty. The template argument
        // stores the pointer in the variant under its base type; a plain Gesture pointer would be
        // a different variant type.
        const bool shown =
            !row || !entry || entry->transformedValue(QVariant::fromValue<const pvl::KeyValueObject*>(row)).toBool();
        m_nameField->setHidden(!shown);
        if (m_emojiButton)
            m_emojiButton->setHidden(!shown);
    }
    if (m_widgetPopup) {
        // findData gives -1 for a type the pop-up doesn't list, and setting that index shows no
        // entry. For a button or a group the pop-up is disabled too, so neither can be turned into
        // a widget.
        const int index = row ? m_widgetPopup->findData(row->gestureType()) : -1;
        m_widgetPopup->setEnabled(row && row->gestureType() != kButton && row->gestureType() != kGroup);
        m_widgetPopup->setCurrentIndex(index);
    }
    if (m_attachButton)
        m_attachButton->setEnabled(row);
    m_updatingControls = false;
}

// ---- adding

void PVLLegacyTouchBarTab::createTouchBarWhenMissing()
{
    // Runs before a row is added, so that the bar exists by then; once there is one, this does
    // nothing.
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    if (d && !d->touchBarCenter())
        d->createTouchBar();
}

void PVLLegacyTouchBarTab::saveAndRedraw()
{
    saveStore();
    if (m_addButton) {
        m_addButton->updateGeometry();
        m_addButton->update();
    }
}

QMenu* PVLLegacyTouchBarTab::makeAddMenu(QWidget* parent)
{
    auto* menu = new QMenu(pvl::localizedString("Touch Bar Button"), parent);
    menu->setObjectName(QStringLiteral("touchBarButtonMenu"));
    menu->setTitle(pvl::localizedString("Touch Bar Button"));
    const std::pair<const char*, const char*> items[] = {
        {"Add to selected group", "addTouchBarButtonInsideOfGroup"},
        {"Add standalone button outside of selected group", "addTouchBarButtonOutsideOfGroup"},
    };
    const char* keys[] = {"a", "s"};
    for (int i = 0; i < 2; ++i) {
        QAction* item = menu->addAction(pvl::localizedString(items[i].first));
        item->setObjectName(QLatin1String(items[i].second));
        // The filter reads this lower-case property, while the shortcut below gets the upper-case
        // letter.
        item->setProperty("keyEquivalent", QLatin1String(keys[i]));
        item->setShortcut(QKeySequence(QString::fromLatin1(keys[i]).toUpper()));
        const QString op = QLatin1String(items[i].second);
        connect(item, &QAction::triggered, this, [this, op] { m_window.operations().performAction(op); });
    }
    // The filter is a child of the menu and goes with it. It must be installed on the menu itself,
    // since it ignores watched objects that aren't a QMenu.
    menu->installEventFilter(new KeyEquivalents(menu));
    return menu;
}

void PVLLegacyTouchBarTab::addTouchBarButton()
{
    const Gesture* selected = m_window.currentlySelectedObject();
    // Looks one level up only: the group itself and its direct children count, a row nested deeper
    // does not.
    const bool inGroup = selected &&
        (selected->gestureType() == kGroup || (selected->parent() && selected->parent()->gestureType() == kGroup));
    if (inGroup) {
        QMenu* menu = makeAddMenu(m_window.tableView(kTab));
        // Nothing has been added yet. The chosen item's operation adds and saves, and dismissing
        // the menu leaves the rows unchanged.
        popupMenu(menu);
        return;
    }
    addTouchBarButtonWithType(kButton);
    saveAndRedraw();
}

void PVLLegacyTouchBarTab::addTouchBarButtonInsideOfGroup()
{
    addTouchBarButtonWithType(kButton);
    saveStore();
}

void PVLLegacyTouchBarTab::addTouchBarButtonOutsideOfGroup()
{
    // Clearing the selection is what places the button outside: addTouchBarButtonWithType picks
    // the group from the selection, so this has to come first.
    if (QTreeView* table = m_window.tableView(kTab))
        table->clearSelection();
    addTouchBarButtonWithType(kButton);
    saveStore();
}

void PVLLegacyTouchBarTab::addTouchBarButtonWidget()
{
    // The row starts without type defaults; they are written once a type is picked in the pop-up.
    addTouchBarButtonWithType(kUnchosenWidget);
    saveAndRedraw();
}

// Adds a row at the top level or, when a group or a direct child of one is selected, at the end of
// that group. Returns null without a tree controller or when the tables make no row. It doesn't
// save, so callers must.
Gesture* PVLLegacyTouchBarTab::addTouchBarButtonWithType(qint64 type)
{
    createTouchBarWhenMissing();
    PVLLegacyTriggerTables& tables = m_window.triggerTables();
    OTTreeController* controller = m_window.treeController(kTab);
    if (!controller)
        return nullptr;
    // What is selected before the insertion.
    const OTTreeController::IndexPath selectedPath = tables.selectedPath(kTab);
    Gesture* selected = m_window.currentlySelectedObject();

    Gesture* row = tables.addNewGestureForTouchpad(kTouchBarClass);
    if (!row)
        return nullptr;
    row->setGestureType(type);
    Gesture* group = nullptr;
    OTTreeController::IndexPath groupPath;
    if (selected && selected->gestureType() == kGroup) {
        group = selected;
        groupPath = selectedPath;
    } else if (selected && selected->parent() && selected->parent()->gestureType() == kGroup) {
        group = selected->parent();
        // Dropping the last index turns a child's path into its group's: {2, 1} becomes {2}.
        groupPath = selectedPath.mid(0, selectedPath.size() - 1);
    }
    OTTreeController::IndexPath select{controller->rowCount() - 1};
    if (group && !groupPath.isEmpty()) {
        // The new row moves from the end of the list into the group, as its last child.
        row->setParent(group);
        // The new row is the last one at the top level, so taking it out shifts no other row and
        // groupPath stays valid. With a group at {2} that has three children, the row is then
        // inserted at {2, 3}.
        controller->removeObjectAtArrangedObjectIndexPath({controller->rowCount() - 1});
        select =
            groupPath + OTTreeController::IndexPath{controller->rowCount(controller->indexForIndexPath(groupPath))};
        controller->insertObject(QVariant::fromValue<const pvl::KeyValueObject*>(row), select);
        // The table shows a model mapped from the controller's, so the controller's index has to
        // be translated before the view can use it.
        if (QTreeView* table = m_window.tableView(kTab); table && tables.model(kTab))
            table->expand(tables.model(kTab)->mapFromSource(controller->indexForIndexPath(groupPath)));
    }
    tables.selectPath(kTab, select);
    return row;
}

// Ignores the selection: a group goes to the top level. Unlike addTouchBarButtonWithType, it saves
// by itself.
Gesture* PVLLegacyTouchBarTab::addTouchBarButtonGroup()
{
    createTouchBarWhenMissing();
    PVLLegacyTriggerTables& tables = m_window.triggerTables();
    OTTreeController* controller = m_window.treeController(kTab);
    PivolanAppDelegate* d = PivolanAppDelegate::shared();
    pvl::ObjectContext* context = d ? d->managedObjectContext() : nullptr;
    if (!controller || !context)
        return nullptr;
    Gesture* group = tables.addNewGestureForTouchpad(kTouchBarClass);
    if (!group)
        return nullptr;
    group->setGestureType(kGroup);
    // Must be worked out before the close button is added, while the group is still the last row.
    // With five rows before, the group is at {5}; the close button first appears at {6} and is
    // then moved to {5, 0}.
    const OTTreeController::IndexPath groupPath{controller->rowCount() - 1};
    Gesture* close = tables.addNewGestureForTouchpad(kTouchBarClass);
    if (close) {
        close->setAction(kCloseGroupAction);
        attachSettings(*context, close, closeButtonSettings());
        close->setIcondata(closeIconData());
        close->setDesc(pvl::localizedString("Close Group"));
        close->setParent(group);
        controller->removeObjectAtArrangedObjectIndexPath({controller->rowCount() - 1});
        controller->insertObject(QVariant::fromValue<const pvl::KeyValueObject*>(close),
                                 groupPath + OTTreeController::IndexPath{0});
    }
    saveStore();
    if (m_attachButton)
        m_attachButton->setEnabled(false);
    if (QTreeView* table = m_window.tableView(kTab); table && tables.model(kTab))
        table->expand(tables.model(kTab)->mapFromSource(controller->indexForIndexPath(groupPath)));
    tables.selectPath(kTab, groupPath);
    // Selecting re-enables the button for the selected row; a new group has no actions of its own.
    if (m_attachButton)
        m_attachButton->setEnabled(false);
    return group;
}

// ---- the selected row

void PVLLegacyTouchBarTab::widgetSelectionChanged(qint64 type)
{
    Gesture* row = m_window.currentlySelectedObject();
    if (!row)
        return;
    // The pop-up's binding: the row takes the type at once.
    row->setGestureType(type);
    pvl::clock().callAfter(kWidgetDefaultsDelay, [alive = std::weak_ptr<bool>(m_alive), this, row, type] {
        const auto a = alive.lock();
        PivolanAppDelegate* d = PivolanAppDelegate::shared();
        pvl::ObjectContext* context = d ? d->managedObjectContext() : nullptr;
        // The row may have gone in the meantime (deleted, or another selected).
        if (!a || !*a || !context || m_window.currentlySelectedObject() != row)
            return;
        // The defaults go in before the bar is redrawn and the sheet opens. A sheet opened earlier
        // would start from the old trait, which apply deletes.
        apply(*context, row, type);
        if (QTreeView* table = m_window.tableView(kTab))
            table->viewport()->update();
        if (PVLTouchBarEngine* bar = touchBar())
            bar->showTouchbarForCurrentAppForceUpdate(true);
        showTouchBarTraitSheet(row);
    });
}

void PVLLegacyTouchBarTab::deleteTouchBarAction()
{
    // Deleting resets the Touch Bar and shows it again, forced.
    m_window.triggerTables().deleteSelectedAndItsChildren();
}

// The table is repainted even when no bar is running. For a changed item, the bar is told about
// the selected row before it is reset and shown again, so the row must still be selected when this
// is called.
void PVLLegacyTouchBarTab::rebuildTouchBar(bool reloadView, bool itemChanged)
{
    if (reloadView)
        if (QTreeView* table = m_window.tableView(kTab))
            table->viewport()->update();
    PVLTouchBarEngine* bar = touchBar();
    if (!bar)
        return;
    if (itemChanged)
        if (const Gesture* row = m_window.currentlySelectedObject())
            bar->updateTouchBarItemWithUUID(row->uniqueIdentifier());
    bar->resetTouchBar();
    bar->showTouchbarForCurrentAppForceUpdate(true);
}

void PVLLegacyTouchBarTab::touchbarActionNameChanged()
{
    rebuildTouchBar(true, true);
}

void PVLLegacyTouchBarTab::touchbarIconChanged()
{
    rebuildTouchBar(false, true);
}

void PVLLegacyTouchBarTab::updateEnabledState()
{
    rebuildTouchBar(false, false);
}

void PVLLegacyTouchBarTab::showEmojs()
{
    if (!m_nameField)
        return;
    m_nameField->setFocus();
    // Moves the cursor to the end and drops any selected text, which insert() would otherwise
    // replace.
    m_nameField->end(false);
    QPointer<QLineEdit> field = m_nameField;
    QMenu* chooser = PVLFormTextField::makeEmojiChooser(m_nameField, [this, field](const QString& emoji) {
        if (!field)
            return;
        field->insert(emoji);
        // insert() doesn't emit this signal itself. Sending it by hand runs the handler set up in
        // buildControls, which stores the name and rebuilds the bar.
        emit field->editingFinished();
    });
    chooser->popup(m_nameField->mapToGlobal(QPoint(0, m_nameField->height())));
}

void PVLLegacyTouchBarTab::showTouchBarTraitSheet(Gesture* row)
{
    if (!row || !m_window.isWindowLoaded())
        return;
    QWidget* window = m_window.window();
    // Serves both sheets and ignores their result code, so the bar is rebuilt however the sheet
    // was closed.
    const auto ended = [alive = std::weak_ptr<bool>(m_alive), this](int) {
        if (const auto a = alive.lock(); a && *a)
            rebuildTouchBar(true, false);
    };
    if (pvl::PVLData::isTouchBarGesture(row->gestureType())) {
        PVLTouchBarGestureConfigurator::beginSheet(row, window, ended);
        return;
    }
    PVLTouchBarTraitsController::beginSheet(row, m_window.pvlAppController()->selectedApp(), window, ended);
}

