/*
 * Builds the six pane widgets of the legacy preferences window up front and puts them into one of
 * two toolbar layouts. Controls either act on PVLLegacySettings directly or go through run(),
 * which passes them to the small commands when there are any. setupToolbar clears the window's
 * items and adds them again around the same panes, so changing the layout or the dark mode builds
 * no pane anew. The documentation, usage and news items share one pane, and loadWebPane fills its
 * web view. Many handlers capture this object, so it must live as long as its controls can be
 * used.
 */
#include "legacyprefs/PVLLegacyPanes.h"

#include "app/ui/PVLIconCatalogue.h"

#include "app/PVLRegisteredDefaults.h"
#include "app/ui/PVLAboutWC.h"
#include "input/mouse/PVLDrawingArchive.h"
#include "legacyprefs/DBPrefsWindowController.h"
#include "legacyprefs/PVLLegacySmallCommands.h"
#include "legacyprefs/PVLLegacyWebPanes.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/UserDefaults.h"
#include "preferences/settings/PVLDefaultsBinding.h"
#include "preferences/settings/PVLPointerSpeed.h"
#include "preferences/settings/PVLSettingsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Both keys are used twice: to bind a check box and to read the value back in that box's own
// callback. The two uses must name the same key.
constexpr const char* kSyncActiveKey = "PVLDropboxSyncActive";
constexpr const char* kRemoteEnabledKey = "PVLRemoteEnabled";

// One toolbar item of a layout: its label, the pane and the picture (0 = a space).
struct Item
{
    // A null label marks a space. Otherwise it is the item's identifier, and it must match a key
    // of the views table in setupToolbar, or the item gets a null pane.
    const char* label;
    // The extension may be left out, as in "simple2"; imageName then adds ".png".
    const char* image;
    // Read only when the label is null.
    int space;
};

// The toolbar picture of an image file name ("bear.png", "usage_dark.png"): the icon
// catalogue's (a themed icon or the program's own vector picture, drawn light for the
// dark variant), else the file of the resources.
QIcon iconFor(const QString& file)
{
    // The dark variant is recognised by the file name alone, so this suffix must stay the one that
    // imageName appends.
    const bool dark = QFileInfo(file).completeBaseName().endsWith(QLatin1String("_dark"));
    QString name = PVLIconCatalogue::plainName(file);
    // Five is the length of "_dark".
    if (dark)
        name.chop(5);
    name = PVLIconCatalogue::plainName(name);
    QIcon icon = PVLIconCatalogue::icon(name);
    if (!icon.isNull())
        return dark ? PVLIconCatalogue::forDarkAppearance(icon, name) : icon;
    // The fallback uses the full file name, variant and extension included, because the resources
    // hold light and dark pictures as separate files.
    icon = QIcon(QStringLiteral(":/images/") + file);
    // Shown in its own colours, never tinted as a template.
    icon.setIsMask(false);
    return icon;
}

// The widget has no parent yet. Until a window takes it in, only the QPointer members of
// PVLLegacyPanes refer to it, and the destructor deletes it.
QWidget* page(const char* name, int width, int height)
{
    auto* w = new QWidget;
    w->setObjectName(QLatin1String(name));
    w->resize(width, height);
    return w;
}

} // namespace

PVLLegacyPanes::PVLLegacyPanes(QWidget* window, PVLLegacySmallCommands* commands, QLineEdit* remotePassword)
    : m_window(window), m_commands(commands)
{
    // The basic pane is built before the advanced one, and both call addSettingsSwitches, which
    // sets m_menubarIcon. The order therefore decides which box menubarIconCheckBox() answers: the
    // one of the General tab.
    m_easyView = buildEasyView();
    m_snappingView = buildSnappingView(remotePassword);
    m_advMouseView = buildSpeedView(true);
    m_advTrackpadView = buildSpeedView(false);
    m_aboutView = buildAboutView();
    m_newsView = buildNewsView();
}

PVLLegacyPanes::~PVLLegacyPanes()
{
    // A pane already destroyed along with its parent has left its QPointer null, and deleting null
    // does nothing. The panes that remain go here, before m_settings is destroyed, because their
    // handlers still use it.
    for (QPointer<QWidget>* view :
         {&m_easyView, &m_snappingView, &m_advMouseView, &m_advTrackpadView, &m_aboutView, &m_newsView})
        delete view->data();
}

QString PVLLegacyPanes::imageName(const QString& name, bool dark)
{
    // A name with a dot counts as having its extension: "usage.png" stays as it is, while
    // "actionsettings" becomes "actionsettings.png".
    const QString file = name.contains(QLatin1Char('.')) ? name : name + QStringLiteral(".png");
    if (!dark || name == QLatin1String("Mouse") || name == QLatin1String("Touchpad"))
        return file;
    const QFileInfo info(file);
    return info.completeBaseName() + QStringLiteral("_dark.") + info.suffix();
}

void PVLLegacyPanes::setupToolbar(DBPrefsWindowController& window, QWidget* gestureView, QWidget* advancedToggle,
                                  bool advanced, bool dark)
{
    static const Item simple[] = {
        {"Basic Settings", "simple2", 0}, {nullptr, nullptr, kSimpleSpace}, {"Docs", "245-QuestionCircle@2x.png", 0},
        {"Usage", "usage.png", 0},        {"About", "about.png", 0},        {"News", "news.png", 0},
    };
    static const Item advancedItems[] = {
        {"Advanced Settings", "actionsettings", 0},
        {nullptr, nullptr, kAdvancedSpace},
        {"Docs", "245-QuestionCircle@2x.png", 0},
        {"Mouse", "Mouse", 0},
        {"Trackpad", "Touchpad", 0},
        {"Usage", "usage.png", 0},
        {"About", "about.png", 0},
        {"News", "news.png", 0},
    };
    // Three labels lead to the same widget, so the pane alone does not tell which page is wanted.
    // That takes the identifier, which loadWebPane receives.
    const QHash<QString, QWidget*> views{
        {QStringLiteral("Basic Settings"), m_easyView}, {QStringLiteral("Advanced Settings"), m_snappingView},
        {QStringLiteral("Docs"), m_newsView},           {QStringLiteral("Usage"), m_newsView},
        {QStringLiteral("News"), m_newsView},           {QStringLiteral("About"), m_aboutView},
        {QStringLiteral("Mouse"), m_advMouseView},      {QStringLiteral("Trackpad"), m_advTrackpadView},
    };
    // The window's items and the remembered picture names are emptied together, so imageForItem
    // never answers for an item of the previous layout.
    window.clearToolbarItems();
    m_images.clear();
    window.addAdvancedToggle(advancedToggle);
    // The picture name is stored under the item's label as it is laid out, after the dark variant
    // has been chosen.
    const auto add = [&](const QString& label, QWidget* view, const char* image) {
        const QString file = imageName(QLatin1String(image), dark);
        m_images.insert(label, file);
        window.addView(view, label, iconFor(file));
    };
    // The triggers page comes first in both layouts and so stands outside the two tables.
    add(QLatin1String(DBPrefsWindowController::kTriggersPage), gestureView, "bear.png");
    // Generic because the two arrays differ in length and therefore in type; a plain pointer
    // parameter would lose the length that the range loop needs.
    const auto fill = [&](const auto& items) {
        for (const Item& item : items) {
            if (!item.label)
                window.addSpace(item.space);
            else
                add(QLatin1String(item.label), views.value(QLatin1String(item.label)), item.image);
        }
    };
    if (advanced)
        fill(advancedItems);
    else
        fill(simple);
    // The flags are read again at each layout, so a changed default takes effect the next time the
    // toolbar is set up. They are set before reset() so that it runs with the current values.
    const pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    window.crossFade = defaults.boolForKey(QStringLiteral("fade"));
    window.shiftSlowsAnimation = defaults.boolForKey(QStringLiteral("shiftSlowsAnimation"));
    window.reset();
}

bool PVLLegacyPanes::loadWebPane(const QString& identifier)
{
    // An empty address is how a pane without a web page shows itself, and then the web view keeps
    // what it has.
    const QUrl page = PVLLegacyWebPanes::pageForPane(identifier);
    if (page.isEmpty() || !m_newsWebView)
        return false;
    m_newsWebView->loadPane(identifier, page);
    return true;
}

void PVLLegacyPanes::selectAdvancedTab(const QString& titleOrIdentifier)
{
    // Titles are localized while identifiers are the fixed strings "1" to "7", so an identifier
    // works in any language: "4" selects the web server tab at index 3. With no match the current
    // tab stays; the loop does not stop at a match, so the last one would win.
    for (int i = 0; i < m_advancedSettingsTabView->count(); ++i)
        if (m_advancedSettingsTabView->tabText(i) == titleOrIdentifier ||
            m_advancedSettingsTabView->widget(i)->objectName() == titleOrIdentifier)
            m_advancedSettingsTabView->setCurrentIndex(i);
}

// ---- the panes

QWidget* PVLLegacyPanes::buildEasyView()
{
    QWidget* view = page("easyView", 700, 520);
    PVLSettingsForm form(view, "Basic Settings");
    m_language = form.comboBox("Language");
    m_language->setObjectName(QStringLiteral("languageSelectorButton"));
    m_region = form.comboBox("Region");
    m_region->setObjectName(QStringLiteral("regionSelectorButton"));
    PVLLegacySettings::updateLanguageButton(m_language);
    // value(0) gives an empty string when the system lists no languages, where indexing the list
    // would not be allowed.
    PVLLegacySettings::updateRegionButton(m_region, QLocale::system().uiLanguages().value(0));
    // activated is sent for a choice by the user and not for changes made in code, so filling the
    // two boxes above does not change the language or region.
    QObject::connect(m_language, &QComboBox::activated, m_language, [box = m_language](int index) {
        PVLLegacySettings::changeLanguage(box->itemData(index).toInt());
    });
    QObject::connect(m_region, &QComboBox::activated, m_region,
                     [box = m_region](int index) { PVLLegacySettings::changeRegion(box->itemData(index)); });
    form.heading("Sensitivity");
    QSlider* mm = form.slider("Magic Mouse Sensitivity", 1, 5, QStringLiteral("simpleMMSensitivity"));
    mm->setObjectName(QStringLiteral("sensitivitySliderMM"));
    // Connected after form.slider returns, so a stored value put in during that call does not
    // reach the handler. The same holds for the trackpad slider below.
    QObject::connect(mm, &QSlider::valueChanged, mm, [](int v) { PVLLegacySettings::sensitivtySliderMMMoved(v); });
    QSlider* tp = form.slider("Trackpad Sensitivity", 1, 5, QStringLiteral("simpleTPSensitivity"));
    tp->setObjectName(QStringLiteral("sensitivitySliderTP"));
    QObject::connect(tp, &QSlider::valueChanged, tp, [](int v) { PVLLegacySettings::sensitivtySliderTPMoved(v); });
    form.heading("Window Snapping");
    QCheckBox* snapping = form.checkBox("Enable Window Snapping");
    snapping->setObjectName(QStringLiteral("windowSnappingSwitch"));
    // The state is set before toggled is connected. toggled also fires for changes made in code,
    // so the other order would run the switch's action merely by showing a stored "on".
    snapping->setChecked(pvl::UserDefaults::standard().boolForKey(QStringLiteral("windowSnappingEnabled")));
    QObject::connect(snapping, &QCheckBox::toggled, snapping,
                     [](bool on) { PVLLegacySettings::toggleWindowSnappingEverything(on); });
    addSettingsSwitches(form);
    return view;
}

// Called once for the basic pane and once for the General tab, so each of these controls exists
// twice under the same object name. Search for one below its own pane, not below the whole window.
void PVLLegacyPanes::addSettingsSwitches(PVLSettingsForm& form)
{
    form.heading("Icons");
    m_menubarIcon = form.checkBox("Show Menubar Icon");
    m_menubarIcon->setObjectName(QStringLiteral("menubarIconCheckBox"));
    m_menubarIcon->setChecked(pvl::UserDefaults::standard().boolForKey(QStringLiteral("showicon")));
    // The box is captured by value, because m_menubarIcon is overwritten by the next call while
    // each box must hand over itself.
    QObject::connect(m_menubarIcon, &QCheckBox::clicked, m_menubarIcon,
                     [box = m_menubarIcon] { PVLLegacySettings::dontShowMenubarIcon(box); });
    // m_window is read when the box is used, not when it is built, so a window destroyed in
    // between arrives as null.
    form.checkBox("Show Dock Icon", QStringLiteral("showDockIcon"),
                  [this] { PVLLegacySettings::dockIconStateChanged(m_window); });
    form.checkBox("Sync Brightness", QStringLiteral("syncBrightness"),
                  [] { PVLLegacySettings::brightnessChangerStateChanged(); });
    form.button("Reset All Settings", [] { PVLLegacySettings::reset(); })->setObjectName(QStringLiteral("resetButton"));
}

QWidget* PVLLegacyPanes::buildSnappingView(QLineEdit* remotePassword)
{
    QWidget* view = page("snappingView", 760, 520);
    auto* layout = new QVBoxLayout(view);
    m_advancedSettingsTabView = new QTabWidget(view);
    m_advancedSettingsTabView->setObjectName(QStringLiteral("advancedSettingsTabView"));
    layout->addWidget(m_advancedSettingsTabView);
    // The identifier becomes the page's object name, which selectAdvancedTab compares besides the
    // title. Renaming one breaks callers that select by identifier.
    const auto tab = [this](const char* identifier, const char* title) {
        auto* w = new QWidget;
        w->setObjectName(QLatin1String(identifier));
        m_advancedSettingsTabView->addTab(w, pvl::localizedString(title));
        return w;
    };

    PVLSettingsForm general(tab("1", "General"), "General");
    addSettingsSwitches(general);
    general.button("Enable Accessibility", [] { PVLLegacySettings::activateAccessibility(); });
    addProgramControls(general);

    PVLSettingsForm keyboard(tab("2", "Keyboard"), "Keyboard");
    keyboard.note(pvl::localizedString("Keyboard shortcuts are recorded in the trigger list."));

    PVLSettingsForm snap(tab("3", "Snap Areas"), "Window Snapping");
    QCheckBox* snapping = snap.checkBox("Enable Window Snapping");
    snapping->setObjectName(QStringLiteral("advancedWindowSnappingSwitch"));
    // Set before connecting, as in the basic pane, so that building the tab does not run the
    // switch's action.
    snapping->setChecked(pvl::UserDefaults::standard().boolForKey(QStringLiteral("windowSnappingEnabled")));
    QObject::connect(snapping, &QCheckBox::toggled, snapping,
                     [](bool on) { PVLLegacySettings::toggleWindowSnappingEverything(on); });
    const std::pair<const char*, const char*> areas[] = {
        {"Drag to the left edge", "dragMaxLeft"},
        {"Drag to the top edge", "dragMaxTop"},
        {"Drag to the right edge", "dragMaxRight"},
        {"Maximize left", "maxLeft"},
        {"Maximize top", "maxTop"},
        {"Maximize right", "maxRight"},
        {"Snap to the corners", "cornerSnap"},
    };
    // Each box is bound to its own key and needs no handler; a further area takes just one more
    // row in the table.
    for (const auto& [title, key] : areas)
        snap.checkBox(title, QLatin1String(key));
    addSnapAreaControls(snap);

    PVLSettingsForm server(tab("4", "Web Server"), "Web Server");
    server.checkBox("Enable the web server", QStringLiteral("PVLHTTPServerEnabled"));
    m_httpSecret = server.secretField("Shared Secret");
    m_httpSecret->setObjectName(QStringLiteral("sharedSecretHTTPServer"));
    // Edits go to m_settings as they are made, while the Apply button calls a separate step on the
    // same object. Both must use this one instance.
    m_httpSecret->onEdited = [this](const QString& text) { m_settings.updateSharedHTTPServerSecret(text); };
    server.button("Apply", [this] { m_settings.applyHTTPServerChanges(); })
        ->setObjectName(QStringLiteral("applyHTTPServerChanges"));

    PVLSettingsForm remote(tab("5", "PVL Remote"), "PVL Remote");
    addRemoteControls(remote, remotePassword);
    remote.button("Forget All Known Devices", [] { PVLLegacySettings::resetAllKnownDevices(); });

    PVLSettingsForm drawings(tab("6", "Drawings"), "Drawings");
    addDrawingControls(drawings);

    PVLSettingsForm sync(tab("7", "Sync"), "Sync");
    addSyncControls(sync);
    return view;
}

// ---- the small commands' controls

void PVLLegacyPanes::run(const std::function<void(PVLLegacySmallCommands&)>& fn) const
{
    // The check is made at each use, so controls built without commands stay visible and do
    // nothing. The pointer is not owned: the commands object must outlive the use of these
    // controls.
    if (m_commands)
        fn(*m_commands);
}

// The command is a pointer to a member function, captured by value and called on whichever object
// run() supplies. That limits it to commands without arguments; others need their own lambda, as
// in addProgramControls.
QPushButton* PVLLegacyPanes::commandButton(PVLSettingsForm& form, const char* title, const char* name,
                                           void (PVLLegacySmallCommands::*command)())
{
    QPushButton* button =
        form.button(title, [this, command] { run([command](PVLLegacySmallCommands& c) { (c.*command)(); }); });
    button->setObjectName(QLatin1String(name));
    return button;
}

PVLSettingsColorWell* PVLLegacyPanes::colorWell(int tag) const
{
    // The search covers all tabs below the advanced pane and relies on the name given in
    // addColorWell: tag 3 looks for "colorWell3". An unknown tag, or a pane already destroyed,
    // gives null.
    return m_snappingView ? m_snappingView->findChild<PVLSettingsColorWell*>(QStringLiteral("colorWell%1").arg(tag))
                          : nullptr;
}

// The key serves only to read the first colour. A picked colour goes to the commands with its tag
// alone, so tag and key must be passed as a matching pair.
PVLSettingsColorWell* PVLLegacyPanes::addColorWell(PVLSettingsForm& form, const char* title, int tag, const char* key,
                                                   const QColor& fallback)
{
    PVLSettingsColorWell* well = form.colorWell(title, tag);
    well->setObjectName(QStringLiteral("colorWell%1").arg(tag));
    // Each well shows the colour stored under its own key.
    well->setColor(PVLDrawingArchive::colorForKey(QLatin1String(key), fallback));
    // Assigned after the first setColor, so showing the stored colour does not run the command.
    // The inner lambda may hold the well by reference because run() calls it before returning.
    well->onColorPicked = [this](PVLSettingsColorWell& w) {
        run([&w](PVLLegacySmallCommands& c) { c.setColor(w.tag(), w.color()); });
    };
    return well;
}

void PVLLegacyPanes::addProgramControls(PVLSettingsForm& form)
{
    form.heading("Program");
    form.checkBox("Launch Pivolan on Startup", QStringLiteral("launchOnStartup"),
                  [this] { run([](PVLLegacySmallCommands& c) { c.setlaunchOnStartup(); }); })
        ->setObjectName(QStringLiteral("launchOnStartupCheckBox"));
    QCheckBox* updates = form.checkBox("Automatically check for updates");
    updates->setObjectName(QStringLiteral("automaticUpdatesCheckBox"));
    updates->setChecked(pvl::UserDefaults::standard().boolForKey(
        QLatin1String(PVLRegisteredDefaults::kAutomaticallyChecksForUpdatesKey)));
    // The command receives the box's new state as it is: true when the box has just been checked,
    // whatever its name suggests. clicked leaves out changes made in code.
    QObject::connect(updates, &QCheckBox::clicked, updates,
                     [this](bool on) { run([on](PVLLegacySmallCommands& c) { c.disableAutoUpdates(on); }); });
    form.checkBox("Update to beta versions", QStringLiteral("updateToBeta"),
                  [this] { run([](PVLLegacySmallCommands& c) { c.setUpdateURL(); }); })
        ->setObjectName(QStringLiteral("updateToBetaCheckBox"));
    commandButton(form, "Add Startup Application…", "selectStartupApplication",
                  &PVLLegacySmallCommands::selectStartupApplication);
    commandButton(form, "Show Live View", "showTouchWindow", &PVLLegacySmallCommands::showTouchWindow);
    commandButton(form, "CMD Click Help", "showCMDClickWarning", &PVLLegacySmallCommands::showCMDClickWarning);
}

void PVLLegacyPanes::addSnapAreaControls(PVLSettingsForm& form)
{
    form.heading("Snap Preview");
    addColorWell(form, "Preview Background Color", PVLLegacySmallCommands::kPreviewBackground,
                 "previewWindowBackgroundColor", Qt::black);
    addColorWell(form, "Preview Border Color", PVLLegacySmallCommands::kPreviewBorder, "previewWindowBorderColor",
                 Qt::white);
    form.heading("Snap Areas");
    commandButton(form, "Import Snap Areas from Halvora", "importSnapAreas", &PVLLegacySmallCommands::importSnapAreas);
    commandButton(form, "Reset Snap Areas", "resetSnapAreas", &PVLLegacySmallCommands::resetSnapAreas);
    commandButton(form, "Pick a Snap Area for the Selected Trigger", "selectSnapArea",
                  &PVLLegacySmallCommands::selectSnapArea);
    commandButton(form, "Snap Area Help", "showSnapAreaHelpy", &PVLLegacySmallCommands::showSnapAreaHelpy);
}

void PVLLegacyPanes::addRemoteControls(PVLSettingsForm& form, QLineEdit* remotePassword)
{
    form.checkBox("Enable PVL Remote", QLatin1String(kRemoteEnabledKey),
                  [this] {
                      // The callback carries no state, so the stored value is read back. This
                      // depends on the form writing the key before it calls. The command gets true
                      // when the remote is enabled.
                      const bool on = pvl::UserDefaults::standard().boolForKey(QLatin1String(kRemoteEnabledKey));
                      run([on](PVLLegacySmallCommands& c) { c.disablePVLRemote(on); });
                  })
        ->setObjectName(QStringLiteral("disablePVLRemoteCheckBox"));
    // Without a password field the row is left out and the rest of the tab is built as usual.
    if (remotePassword) {
        remotePassword->setAccessibleName(pvl::localizedString("Password"));
        form.row("Password", remotePassword);
    }
    // The button names its page in its alternate title, as the small command reads it.
    auto* page = new QPushButton(pvl::localizedString("Get PVL Remote"));
    page->setObjectName(QStringLiteral("remoteAppPageButton"));
    page->setProperty(PVLAboutVC::kAlternateTitleProperty, QLatin1String(PVLLegacySmallCommands::kRemoteAppPageURL));
    QObject::connect(page, &QPushButton::clicked, page,
                     [this, page] { run([page](PVLLegacySmallCommands& c) { c.openButtonURL(page); }); });
    form.layout()->addRow(page);
}

void PVLLegacyPanes::addDrawingControls(PVLSettingsForm& form)
{
    // The drawings tab of the trigger page follows this switch; its drawings are built
    // again for the front app.
    form.checkBox("Enable Drawings", QStringLiteral("showDrawingsTab"),
                  [this] { run([](PVLLegacySmallCommands& c) { c.enableDrawing(); }); })
        ->setObjectName(QStringLiteral("enableDrawingCheckBox"));
    addColorWell(form, "Stroke Color", PVLLegacySmallCommands::kDrawingStroke, "PVLDrawingStrokeColor", Qt::red);
    // Black at nine percent opacity, an alpha of about 23 out of 255, so the default background is
    // only a faint shade.
    addColorWell(form, "Background Color", PVLLegacySmallCommands::kDrawingBackground, "PVLDrawingBackgroundColor",
                 QColor::fromRgbF(0, 0, 0, 0.09f));
    commandButton(form, "Drawing Instructions", "showDrawingInstructions",
                  &PVLLegacySmallCommands::showDrawingInstructions);
}

void PVLLegacyPanes::addSyncControls(PVLSettingsForm& form)
{
    form.checkBox("Enable Sync", QLatin1String(kSyncActiveKey),
                  [this] {
                      // Read back from the defaults as for the remote switch, with the same need
                      // for the key to be written first.
                      const bool on = pvl::UserDefaults::standard().boolForKey(QLatin1String(kSyncActiveKey));
                      run([on](PVLLegacySmallCommands& c) { c.enableSync(on); });
                  })
        ->setObjectName(QStringLiteral("enableSyncCheckBox"));
    // The store chooser: where the synchronised store is kept. A new choice saves and
    // applies the store again.
    m_storeChooser = form.comboBox("Sync Store");
    m_storeChooser->setObjectName(QStringLiteral("storeChooser"));
    // The number beside each title is what the box is bound by, not the row: iCloud Drive sits in
    // row 1 but has the value 2. Rows may be reordered, but changing a number would change what
    // stored settings mean.
    m_storeChooser->addItem(pvl::localizedString("Dropbox"), 0);
    m_storeChooser->addItem(pvl::localizedString("iCloud Drive"), 2);
    PVLDefaultsBinding::bindComboBoxData(m_storeChooser, QStringLiteral("PVLSyncCloudProvider"), [this] {
        // The command is given the shown, localized title, or an empty string when nothing is
        // selected.
        const QString chosen = m_storeChooser->currentIndex() < 0 ? QString() : m_storeChooser->currentText();
        run([chosen](PVLLegacySmallCommands& c) { c.comboBoxSelectionDidChange(chosen); });
    });
    commandButton(form, "Reload Store", "changeStore", &PVLLegacySmallCommands::changeStore);
    commandButton(form, "Delete Cloud Data", "deleteCloudData", &PVLLegacySmallCommands::deleteCloudData);
    commandButton(form, "Reset Sync State", "resetSyncState", &PVLLegacySmallCommands::resetSyncState);
}

QWidget* PVLLegacyPanes::buildSpeedView(bool mouse)
{
    QWidget* view = page(mouse ? "advMouseView" : "advTrackpadView", 600, 300);
    PVLSettingsForm form(view, mouse ? "Mouse" : "Trackpad");
    // Positions are tenths of an acceleration unit: 0 to 100 covers 0.0 to 10.0 for the mouse, and
    // 0 to 30 covers 0.0 to 3.0 for the trackpad.
    QSlider* slider = form.slider(mouse ? "Mouse Speed" : "Trackpad Speed", 0, mouse ? 100 : 30);
    slider->setObjectName(mouse ? QStringLiteral("mouseSpeedSlider") : QStringLiteral("trackpadSpeedSlider"));
    // The acceleration the system has now; the one last set here where it tells none.
    const std::optional<double> current = PVLLegacySettings::currentAcceleration(mouse);
    // An acceleration of 1.25 gives 12.5 and is shown at 13, and a mouse value of 12.0 is held at
    // the slider's end, 100. The handler is connected only afterwards, so neither adjustment is
    // written back to the system.
    if (current)
        slider->setValue(int(std::lround(*current * kSpeedSteps)));
    QObject::connect(slider, &QSlider::valueChanged, slider, [this, mouse](int position) {
        // kSpeedSteps is a double, so the division keeps the fraction: position 25 sets 2.5.
        if (mouse)
            m_settings.setMouseAccelerationTo(position / kSpeedSteps);
        else
            m_settings.setTouchpadAccelerationTo(position / kSpeedSteps);
    });
    (mouse ? m_mouseSpeed : m_trackpadSpeed) = slider;
    // Only the mouse pane offers this, since disableAcceleration takes no argument that could name
    // the trackpad.
    if (mouse)
        form.button("Restore Mouse Acceleration", [] { PVLLegacySettings::disableAcceleration(); });
    return view;
}

QWidget* PVLLegacyPanes::buildAboutView()
{
    QWidget* view = page("aboutView", 500, 300);
    auto* layout = new QVBoxLayout(view);
    auto* label = new QLabel(QStringLiteral("Pivolan"), view);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return view;
}

QWidget* PVLLegacyPanes::buildNewsView()
{
    QWidget* view = page("newsView", 900, 600);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    // The web view is created under the pane and goes away with it. m_newsWebView is a plain
    // pointer that is not cleared then, so use it only while the pane exists.
    m_newsWebView = PVLLegacyWebView::make(view);
    m_newsWebView->setObjectName(QStringLiteral("newsWebView"));
    layout->addWidget(m_newsWebView);
    return view;
}
