/*
 * Turns choices made in the bar above the preferences lists into notices or direct calls on the
 * window's other parts. The static class table drives the popup, the feature button and the
 * settings page; its tag travels through the menu item's data into activateTriggerWithTag, which
 * records the class, clears the window's trigger selection, posts the change and stores it in the
 * user defaults. A settings page is asked for by notice, while the column or outline view is
 * switched directly. The constructor builds the widgets first and activates the initial class
 * last, since activation writes to the buttons.
 */
#include "preferences/PVLTopMenuVC.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "dispatch/PVLShortcutter.h"
#include "model/APP.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/Clock.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "preferences/PVLAppListVC.h"
#include "preferences/PVLChooserEnvironment.h"
#include "preferences/PVLMainUIStructureVC.h"
#include "preferences/PVLPopover.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLPresetConfigViewController.h"
#include "preferences/PVLRootPreferencesWC.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

namespace {

constexpr const char* kLastSelectedTriggerTypeKey = "PVLLastSelectedTriggerType";
constexpr const char* kLastViewModeKey = "PVLLastViewMode";
// Both marks are UTF-8 and put in front of the plain title, so they have to be decoded with
// fromUtf8; a Latin-1 conversion would garble the bullet.
constexpr const char* kUsedMark = " \u2022 ";
constexpr const char* kUnusedMark = " \u25E6 ";
// The class numbers below have to agree with the tags in triggerClassTable, where entryFor looks
// them up.
constexpr qint64 kSiriRemoteClass = 8;
constexpr qint64 kMIDIClass = 14;
constexpr qint64 kMagicMouseClass = 0;
constexpr qint64 kTrackpadClass = 1;
constexpr qint64 kKeyboardShortcutsClass = 9;
constexpr int kSimpleSettingsSenderTag = 2;
const QSize kPresetPopoverSize(411, 295);

// Returns a pointer into the static table, so it stays valid for the whole run. It is null for a
// number without a menu entry, such as 4 or -20, and callers have to handle that.
const PVLTopMenuVC::TriggerClassEntry* entryFor(qint64 tag)
{
    for (const PVLTopMenuVC::TriggerClassEntry& e : PVLTopMenuVC::triggerClassTable())
        if (e.tag == tag)
            return &e;
    return nullptr;
}

// The class a window opens on: the one chosen last; before any was chosen, the first
// the machine has: the Magic Mouse or the trackpad when one is connected, else the
// keyboard's shortcuts, which every machine has.
qint64 initialTriggerClass()
{
    const pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    // The key's presence is tested rather than its value, because a stored 0 is a real choice: the
    // Magic Mouse.
    if (defaults.hasKey(QLatin1String(kLastSelectedTriggerTypeKey)))
        return defaults.integerForKey(QLatin1String(kLastSelectedTriggerTypeKey));
    const PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    if (delegate && delegate->magicMouseConnected())
        return kMagicMouseClass;
    if (delegate && delegate->trackpadConnected())
        return kTrackpadClass;
    return kKeyboardShortcutsClass;
}

} // namespace

// The tags also end up in the user defaults as the last chosen class, so renumbering an entry
// changes what an existing setting opens. The list is built on the first call and shared from then
// on.
const QList<PVLTopMenuVC::TriggerClassEntry>& PVLTopMenuVC::triggerClassTable()
{
    // In the menu's order. An empty feature title hides the button.
    static const QList<TriggerClassEntry> table{
        {0, "Magic Mouse", "Magic Mouse Settings", "PVLMagicMouseSettings"},
        {1, "Trackpad", "Trackpad Settings", "PVLTrackpadSettings"},
        {2, "Normal Mouse", "", "PVLSettingsSimple"},
        {9, "Keyboard Shortcuts", "Keyboard Settings", "PVLKeyboardSettings"},
        {13, "Key Sequences", "", "PVLSettingsSimple"},
        {1000, "Drawings", "Drawing Settings", "PVLDrawingSettings"},
        {12, "Touch Bar", "Touch Bar Settings", "PVLTouchBarSettings"},
        {8, "Siri Remote", "Add Example Configuration", "PVLSettingsSimple"},
        {7, "PVL Remote", "PVL Remote Settings", "PVLRemoteSettings"},
        {3, "Infrared Remote", "", "PVLSettingsSimple"},
        {14, "MIDI", "MIDI Settings", "PVLSettingsMIDI"},
        {11, "Other", "", "PVLSettingsSimple"},
    };
    return table;
}

PVLTopMenuVC::PVLTopMenuVC(QWidget* parent)
    : PVLPreferencesBaseVC(parent),
      m_dropdownMenu(new QMenu(this)),
      m_triggerTypeButton(new QToolButton(this)),
      m_presetButton(new QPushButton(this)),
      m_featureSettingsButton(new QPushButton(this)),
      m_modeSwitch(new QButtonGroup(this))
{
    setObjectName(QStringLiteral("PVLTopMenuVC"));
    // awakeFromNib: the mode last stored by the column structure.
    m_viewMode = pvl::UserDefaults::standard().integerForKey(QLatin1String(kLastViewModeKey));

    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgbF(0.907f, 0.907f, 0.907f));
    setPalette(p);

    m_dropdownMenu->setObjectName(QStringLiteral("dropdownMenu"));
    for (const TriggerClassEntry& e : triggerClassTable()) {
        QAction* item = m_dropdownMenu->addAction(pvl::localizedString(e.menuTitle));
        // The tag is the only link from a menu item back to its class: the triggered handler and
        // menuNeedsUpdate both read it from here.
        item->setData(e.tag);
    }
    connect(m_dropdownMenu, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(m_dropdownMenu); });
    connect(m_dropdownMenu, &QMenu::triggered, this,
            [this](QAction* item) { selectedTriggerTypeChanged(item->data().toLongLong()); });
    m_triggerTypeButton->setObjectName(QStringLiteral("triggerTypeButton"));
    m_triggerTypeButton->setMenu(m_dropdownMenu);
    m_triggerTypeButton->setPopupMode(QToolButton::InstantPopup);
    m_triggerTypeButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_triggerTypeButton->setMinimumWidth(190);

    m_presetButton->setObjectName(QStringLiteral("presetButton"));
    connect(m_presetButton, &QPushButton::clicked, this, [this] { showPresetPopover(m_presetButton); });
    m_featureSettingsButton->setObjectName(QStringLiteral("featureSettingsButton"));
    // The interface's initial state: the first family's button.
    m_featureSettingsButton->setText(pvl::localizedString(triggerClassTable().first().featureTitle));
    connect(m_featureSettingsButton, &QPushButton::clicked, this, [this] { showFeatureSettings(0); });

    auto* columns = new QToolButton(this);
    columns->setText(pvl::localizedString("Columns"));
    columns->setObjectName(QStringLiteral("columnModeButton"));
    auto* outline = new QToolButton(this);
    outline->setText(pvl::localizedString("List"));
    outline->setObjectName(QStringLiteral("outlineModeButton"));
    for (QToolButton* b : {columns, outline})
        b->setCheckable(true);
    // The button ids are the segment numbers that idClicked hands to selectColumnOrListView: 0 for
    // columns, 1 for the outline.
    m_modeSwitch->addButton(columns, 0);
    m_modeSwitch->addButton(outline, 1);
    m_modeSwitch->setExclusive(true);
    (m_viewMode == 2 ? outline : columns)->setChecked(true);
    connect(m_modeSwitch, &QButtonGroup::idClicked, this, [this](int segment) { selectColumnOrListView(segment); });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(m_triggerTypeButton);
    layout->addWidget(m_featureSettingsButton);
    layout->addStretch(1);
    layout->addWidget(m_presetButton);
    layout->addSpacing(12);
    layout->addWidget(columns);
    layout->addWidget(outline);

    // viewDidLoad
    updatePresetButton();
    // Activation returns early for class 0, since m_lastSelectedTriggerClass starts at 0, and also
    // while a shortcut is being recorded. The type is therefore set here beforehand and the
    // popup's text afterwards, so both are right in those cases too.
    m_selectedTriggerType = qint32(initialTriggerClass());
    activateTriggerWithTag(m_selectedTriggerType);
    // A stored number that the table does not know gives no entry; the popup then shows the first
    // title.
    const TriggerClassEntry* shown = entryFor(m_selectedTriggerType);
    m_triggerTypeButton->setText(
        pvl::localizedString(shown ? shown->menuTitle : triggerClassTable().first().menuTitle));
    menuNeedsUpdate(m_dropdownMenu);
}

PVLTopMenuVC::~PVLTopMenuVC()
{
    // The popover is created on the window, not on this bar, so it is disposed of here. The
    // QPointer is null when it has already been destroyed.
    if (m_popover)
        m_popover->deleteLater();
}

// Segment 0 gives view mode 1, any other segment mode 2. The mode is recorded even when the window
// has no structure controller to switch.
void PVLTopMenuVC::selectColumnOrListView(int segment)
{
    PVLRootPreferencesWC* root = rootWC();
    PVLMainUIStructureVC* structure = root ? root->mainUIStructureVC() : nullptr;
    if (segment == 0) {
        if (structure)
            structure->enableColumnView();
        m_viewMode = 1;
    } else {
        if (structure)
            structure->enableOutlineView();
        m_viewMode = 2;
    }
    // Keeps the switch right when the call comes from code instead of a click. Checking a button
    // does not emit idClicked, so this does not call back into the method.
    if (QAbstractButton* b = m_modeSwitch->button(segment == 0 ? 0 : 1))
        b->setChecked(true);
}

void PVLTopMenuVC::selectedTriggerTypeChanged(qint64 tag)
{
    PVLLog("PREFS", "DID SELECT TRIGGER TYPE %1", tag);
    activateTriggerWithTag(tag);
}

void PVLTopMenuVC::activateTriggerWithTag(qint64 tag)
{
    // While a shortcut or key sequence is being recorded the class stays as it is; nothing has
    // been changed yet at this point, so the popup keeps its text.
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        if (delegate->currentlyRecordingShortcut() || delegate->currentlyRecordingKeySequence())
            return;
    // Choosing the current class again is a no-op: no notice goes out and the window's trigger
    // selection survives.
    if (tag == m_lastSelectedTriggerClass)
        return;
    m_lastSelectedTriggerClass = tag;
    // The lists build their query from the chosen class when they hear of it, so the
    // class is taken before the notice goes out (also when the root asks for it).
    m_selectedTriggerType = qint32(tag);
    if (const TriggerClassEntry* e = entryFor(tag))
        m_triggerTypeButton->setText(pvl::localizedString(e->menuTitle));

    m_featureSettingsButton->setVisible(true);
    PVLRootPreferencesWC* root = rootWC();
    // The old class's triggers are deselected before the notice, so a listener does not find one
    // of them still selected.
    if (root) {
        root->setSelectedOverallTrigger(nullptr);
        root->setMultiSelectedOverallTriggers({});
    }
    pvl::NotificationCenter::defaultCenter().post(
        QLatin1String(PVLPreferencesNotifications::kSelectedTriggerTypeChanged), static_cast<const QObject*>(this),
        {{QStringLiteral("triggerClass"), tag}});
    pvl::UserDefaults::standard().setInteger(QLatin1String(kLastSelectedTriggerTypeKey), tag);

    // For a tag outside the table the feature button stays visible with the text it had before.
    if (const TriggerClassEntry* e = entryFor(tag)) {
        const QString title = QString::fromLatin1(e->featureTitle);
        m_featureSettingsButton->setText(title.isEmpty() ? QString() : pvl::localizedString(title));
        m_featureSettingsButton->setVisible(!title.isEmpty() || tag == kSiriRemoteClass || tag == kMIDIClass);
    }
    // Cleared a second time after the notice, so a trigger selected while it was being posted does
    // not stay selected.
    if (root)
        root->setSelectedOverallTrigger(nullptr);
}

void PVLTopMenuVC::refreshPopupButton()
{
    menuNeedsUpdate(m_dropdownMenu);
}

// Rebuilds each text from the kept plain title instead of from the text shown. Otherwise the marks
// would pile up, one more at every opening of the menu.
void PVLTopMenuVC::menuNeedsUpdate(QMenu* menu)
{
    if (!menu)
        return;
    PVLShortcutter* dispatcher = PVLShortcutter::sharedInstance();
    for (QAction* item : menu->actions()) {
        // The plain title is kept beside the item the first time it is marked.
        if (!item->property("representedObject").isValid())
            item->setProperty("representedObject", item->text());
        const QString plain = item->property("representedObject").toString();
        const bool used = dispatcher->checkIfDeviceClassIsUsed(item->data().toLongLong());
        item->setText(QString::fromUtf8(used ? kUsedMark : kUnusedMark) + plain);
    }
}

void PVLTopMenuVC::showSettings(const QString& page)
{
    PVLLog("PREFS", "show settings %1", page);
    pvl::NotificationCenter::defaultCenter().post(QLatin1String(PVLPreferencesNotifications::kShowSettings),
                                                  static_cast<const QObject*>(this), {{QStringLiteral("page"), page}});
}

// For the Siri Remote the button adds example gestures to the selected app and opens no page,
// unless the sender's tag is 2. Every other class goes to the settings page of its table entry,
// and a class without an entry to the simple page.
void PVLTopMenuVC::showFeatureSettings(int senderTag)
{
    const TriggerClassEntry* e = entryFor(m_selectedTriggerType);
    if (m_selectedTriggerType == kSiriRemoteClass && senderTag != kSimpleSettingsSenderTag) {
        PVLRootPreferencesWC* root = rootWC();
        APP* app = root && root->appList() ? root->appList()->selectedApp() : nullptr;
        PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
        // Nothing is added unless the hook is set and both the delegate and a selected app exist;
        // the list below is refreshed either way.
        if (const auto& add = PVLChooserEnvironment::shared().addSiriExampleGestures; add && delegate && app)
            add(delegate->managedObjectContext(), {app});
        if (root) {
            PVLMainUIStructureVC* structure = root->mainUIStructureVC();
            // Only the view in use is refreshed: the outline in outline mode, else the level one
            // column.
            if (structure && structure->outlineModeEnabled()) {
                if (PVLOutlineColumn* o = root->outline())
                    o->refreshRootTriggers();
            } else if (PVLLevel1Column* l = root->level1()) {
                l->reloadTableViewKeepingSelection();
            }
        }
        return;
    }
    const QString page = e && m_selectedTriggerType != kSiriRemoteClass ? QString::fromLatin1(e->settingsPage)
                                                                        : QStringLiteral("PVLSettingsSimple");
    showSettings(page);
}

QString PVLTopMenuVC::presetButtonTitle(const QString& presetName)
{
    // Cut after 20 characters as the user sees them: a surrogate pair or a combining
    // mark stays whole.
    QString name = presetName;
    // units counts UTF-16 code units, characters what the user sees. An "e" followed by a
    // combining accent adds 2 units but 1 character, so 20 of them keep all 40 units.
    int units = 0, characters = 0;
    while (units < name.size() && characters < kPresetNameLength) {
        // The bounds test keeps a lone high surrogate at the end of the name from being counted as
        // a pair, which would run past the end.
        units += name.at(units).isHighSurrogate() && units + 1 < name.size() ? 2 : 1;
        while (units < name.size() && name.at(units).isMark())
            ++units;
        ++characters;
    }
    name.truncate(units);
    // Both values are filled in by one arg call, so a preset name that itself contains "%1" is
    // shown as typed.
    return QStringLiteral("%1: %2 \u25BE").arg(pvl::localizedString("Preset"), name);
}

void PVLTopMenuVC::updatePresetButton()
{
    PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    m_presetButton->setText(presetButtonTitle(delegate ? delegate->masterPresetName() : QString()));
}

void PVLTopMenuVC::showPresetPopover(QWidget* sender, bool startImport)
{
    QWidget* anchor = sender ? sender : m_presetButton;
    // At most one presets popover is tracked; an earlier one is closed before its successor takes
    // over m_popover.
    if (m_popover)
        m_popover->close();
    auto* popover = new PVLPopover(window());
    auto* controller = new PVLPresetConfigViewController(popover);
    // The controller's block can outlive this bar, so it holds a guarded pointer and tests it when
    // the posted work runs, not when it is posted.
    QPointer<PVLTopMenuVC> self(this);
    controller->setPresetsChangedBlock([self] {
        pvl::MainThread::post([self] {
            if (!self)
                return;
            if (PVLRootPreferencesWC* root = self->rootWC())
                if (auto* apps = qobject_cast<PVLAppListVC*>(root->columnController(QStringLiteral("PVLAppListVC"))))
                    apps->reset();
            self->updatePresetButton();
        });
    });
    popover->setContentViewController(controller, kPresetPopoverSize);
    popover->setBehavior(PVLPopover::Behavior::Transient);
    popover->showRelativeToWidget(anchor);
    // Focus is given after the popover is shown, and the import starts only after that, once the
    // popover is on screen.
    controller->tableview()->setFocus();
    m_popover = popover;
    PVLLog("PREFS", "presets popover shown");
    if (startImport)
        controller->importPreset();
}

QList<qint64> PVLTopMenuVC::currentlySelectedTriggerClasses() const
{
    // Classes 1, 4, 5, 6 and -20 form one family, and choosing any of them returns all five. The
    // other listed classes stand alone, and an unlisted number returns an empty list.
    switch (m_selectedTriggerType) {
    case 1:
    case 4:
    case 5:
    case 6:
    case -20:
        return {1, 6, 4, 5, -20};
    case 0:
    case 2:
    case 3:
    case 7:
    case 8:
    case 9:
    case 11:
    case 12:
    case 13:
    case 14:
    case 1000:
        return {m_selectedTriggerType};
    default:
        return {};
    }
}
