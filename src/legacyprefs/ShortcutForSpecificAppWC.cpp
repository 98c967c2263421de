/*
 * Backs a sheet that sets up a shortcut to be sent either to one chosen application or to
 * whichever one is under the cursor. Loading copies the row's values into members, and
 * windowDidLoad derives from them what the sheet shows: the readable shortcut, the checkbox states
 * and the button's title and icon. Edits arrive through setFieldValue and performAction, and
 * update the stored value along with its displayed form, since saveIntoRow writes only the stored
 * ones. The application is picked in a panel that answers later, so its callback first checks that
 * the sheet still exists.
 */
#include "legacyprefs/ShortcutForSpecificAppWC.h"

#include "app/PVLLog.h"
#include "app/ui/PVLImageHelpers.h"
#include "app/ui/PVLValueStrings.h"
#include "input/keyboard/PVLKeyCodeTransformer.h"
#include "model/Gesture.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/desktop/AppResolver.h"
#include "preferences/forms/PVLFormButton.h"

namespace {

// The action number that saving gives the row, whatever action it had before.
constexpr qint64 kSendShortcutToApp = 128;

// A function and not a constant, so the text is looked up when it is needed and not during static
// initialisation.
QString selectTitle()
{
    return pvl::localizedString("Select Application To Send Shortcut To");
}

} // namespace

ShortcutForSpecificAppWC::ShortcutForSpecificAppWC() : m_buttonTitle(selectTitle()) { }

// Lets a file panel that is still open find out that this object is gone; its callback tests both
// the pointer and the flag.
ShortcutForSpecificAppWC::~ShortcutForSpecificAppWC()
{
    *m_alive = false;
}

PVLSheetDescription ShortcutForSpecificAppWC::description() const
{
    using K = PVLSheetField::Kind;
    PVLSheetDescription d;
    d.title = pvl::localizedString("Send Shortcut to Specific App");
    // Titles and separators have no id. The five entries with an id are the ones fieldValue
    // answers for, so a new field needs a branch there as well.
    d.fields = {
        {K::Title, {}, pvl::localizedString("Click into the field and press the shortcut to send:"), {}},
        {K::Shortcut, kShortcutField, {}, {}},
        {K::Separator, {}, {}, {}},
        {K::Title, {}, pvl::localizedString("Send to App:"), {}},
        {K::Checkbox, kUnderCursorCheckbox, pvl::localizedString("Send to app under cursor"), {}},
        {K::Button, kSelectedApplications, selectTitle(), {}},
        {K::Separator, {}, {}, {}},
        {K::Checkbox, kBringToFrontCheckbox, pvl::localizedString("Bring app to front before sending"), {}},
        {K::Checkbox, kSwitchBackCheckbox, pvl::localizedString("Immediately switch back after sending"), {}},
    };
    return d;
}

void ShortcutForSpecificAppWC::loadFromRow(Gesture* row)
{
    // Without a row the members keep their current values, and the displayed state is still
    // derived from them.
    if (row) {
        bundleIdentifier = row->launchPath();
        shortcut = row->shortcut();
        appIcon = PVLImageHelpers::iconWithBundleIdentifier(bundleIdentifier);
        appPath = row->additionalString();
        enableApp = row->additionalInteger();
    }
    windowDidLoad();
}

void ShortcutForSpecificAppWC::saveIntoRow(Gesture* row) const
{
    if (!row)
        return;
    // Three outcomes: under the cursor, the marker goes into both the launch path and the
    // additional string; with no path chosen, both end up empty; otherwise they hold the bundle
    // identifier and the path.
    const bool underCursor = sendToApplicationUnderCursor;
    // No application chosen: the row names none, not an application chosen before.
    const bool noApp = !underCursor && appPath.isEmpty();
    row->setLaunchPath(underCursor ? kAppUnderMouseCursor : noApp ? QString() : bundleIdentifier);
    row->setShortcut(shortcut);
    // The marker has to be written here too, because windowDidLoad recognises the under-cursor
    // mode by this string and not by the launch path.
    row->setAdditionalString(underCursor ? kAppUnderMouseCursor : appPath);
    row->setAdditionalInteger(enableApp);
    row->setAction(kSendShortcutToApp);
}

void ShortcutForSpecificAppWC::windowDidLoad()
{
    m_shortcutDisplay = PVLKeyCodeTransformer::displayString(shortcut).value_or(QString());
    sendToApplicationUnderCursor = appPath == kAppUnderMouseCursor;
    // One number carries both checkboxes: 0 is neither, 1 is bring to front, 2 is bring to front
    // and switch back.
    const qint64 mode = PVLValueStrings::integerValue(enableApp);
    m_bringToFront = mode > 0;
    m_switchBack = mode == 2;
    // In under-cursor mode appPath holds the marker and not a real path, so there is nothing to
    // resolve and the button keeps its prompt.
    if (!sendToApplicationUnderCursor)
        changeButtonForPath(appPath);
    changed();
}

void ShortcutForSpecificAppWC::changeButtonForPath(const QString& path)
{
    appPath = path;
    const QString identifier = pvl::AppResolver::bundleIdentifierForPath(path);
    // A path that yields no identifier changes nothing but appPath, so a row whose application
    // cannot be resolved keeps the identifier it was loaded with.
    if (identifier.isEmpty())
        return;
    QString title = PVLValueStrings::displayNameOfPath(path);
    if (title.isEmpty())
        title = pvl::AppResolver::displayNameForPath(path);
    appIcon = PVLImageHelpers::iconWithBundleIdentifier(identifier);
    bundleIdentifier = identifier;
    m_buttonTitle = title;
    m_buttonImage = appIcon;
}

void ShortcutForSpecificAppWC::selectApplication()
{
    pvl::desktop().beginOpenPanel(pvl::AppResolver::applicationOpenPanel(),
                                  [this, alive = std::weak_ptr<bool>(m_alive)](const pvl::OpenPanelResponse& r) {
                                      const auto a = alive.lock();
                                      if (!a || !*a || !r.ok || r.paths.isEmpty())
                                          return;
                                      changeButtonForPath(r.paths.first());
                                      // Set directly, because changeSendToApplicationUnderCursor
                                      // would clear the application that was just chosen.
                                      sendToApplicationUnderCursor = false;
                                      changed();
                                  });
}

// Clears the chosen application whichever way the box is switched, so after switching it off there
// is no target until one is picked again.
void ShortcutForSpecificAppWC::changeSendToApplicationUnderCursor(bool on)
{
    sendToApplicationUnderCursor = on;
    m_buttonTitle = selectTitle();
    m_buttonImage = QImage();
    appPath.clear();
    // The identifier goes with the path: a sheet cleared here targets no earlier app.
    bundleIdentifier.clear();
    appIcon = QImage();
}

void ShortcutForSpecificAppWC::changeBringToFront(bool on)
{
    m_bringToFront = on;
    updateEnableApp();
}

void ShortcutForSpecificAppWC::changeEnableApp(bool on)
{
    m_switchBack = on;
    updateEnableApp();
}

void ShortcutForSpecificAppWC::updateEnableApp()
{
    // Switching back counts only together with bringing to front: with the first box off the value
    // is "0" even if the second is ticked. The second tick is remembered, so ticking the first box
    // again gives "2".
    enableApp = !m_bringToFront ? QStringLiteral("0") : m_switchBack ? QStringLiteral("2") : QStringLiteral("1");
}

void ShortcutForSpecificAppWC::changeShortcut(const QString& binding)
{
    // The binding is stored as it came and its readable form is kept apart; a binding that cannot
    // be displayed shows as empty but is still saved.
    shortcut = binding;
    PVLLog("xw", "new shortcut %1", binding);
    m_shortcutDisplay = PVLKeyCodeTransformer::displayString(binding).value_or(QString());
}

QVariant ShortcutForSpecificAppWC::fieldValue(const QString& id) const
{
    if (id == kShortcutField)
        return m_shortcutDisplay;
    if (id == kUnderCursorCheckbox)
        return sendToApplicationUnderCursor;
    if (id == kBringToFrontCheckbox)
        return m_bringToFront;
    if (id == kSwitchBackCheckbox)
        return m_switchBack;
    if (id == kSelectedApplications) {
        QVariantMap shown{{PVLFormButton::kDisplay, m_buttonTitle}};
        // The icon entry is left out when there is no image, so the button shows its title alone.
        if (!m_buttonImage.isNull())
            shown.insert(PVLFormButton::kIcon, m_buttonImage);
        return shown;
    }
    return {};
}

void ShortcutForSpecificAppWC::setFieldValue(const QString& id, const QVariant& value)
{
    if (id == kShortcutField)
        changeShortcut(value.toString());
    else if (id == kUnderCursorCheckbox)
        changeSendToApplicationUnderCursor(value.toBool());
    else if (id == kBringToFrontCheckbox)
        changeBringToFront(value.toBool());
    else if (id == kSwitchBackCheckbox)
        changeEnableApp(value.toBool());
}

void ShortcutForSpecificAppWC::performAction(const QString& id)
{
    if (id == kSelectedApplications)
        selectApplication();
}
