// The floating web view's group of the action form (three tabs under its name), its step
// of the general save, and the keychain fields' shared loading and failure display.

#include "preferences/ConfigDicts/PVLFormDefaultAction.h"
#include "preferences/ConfigDicts/PVLFormDefaultActionNumbers.h"

#include "actions/PVLActionSecrets.h"
#include "actions/PVLFloatingWebViewSettings.h"
#include "model/Gesture.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/Clock.h"
#include "preferences/ConfigDicts/PVLFormItemMaking.h"
#include "preferences/ConfigDicts/PVLFormTriggerParts.h"
#include "preferences/forms/PVLFormService.h"

namespace {

using pvl::localizedString;
using namespace PVLFormItemMaking;
using PVLFormTriggerParts::isTrue;

using namespace PVLFormDefaultActionNumbers;
// The id of the tabs item doubles as the key of its choice in the form values, which is where
// unlessTab reads the number of the tab on show.
const QString kTab = QStringLiteral("SelectedWebViewTab");
const QString kSecret = QStringLiteral("webviewSharedSecret");
const QString kSecretShown = QStringLiteral("webviewSharedSecretShown");
const QString kRevealSecret = QStringLiteral("webviewRevealSharedSecret");
const QString kSecretStatus = QStringLiteral("webviewSecretStatus");
const QString kFixedPosition = QStringLiteral("webviewFixedPosition");

// Makes a field without a key path of its own, hence the permission to save without one. The web
// view's values reach the row together in floatingWebViewSave, and the secret goes to the keychain
// through its own save block.
PVLFormItemPtr field(const QString& type, const char* id, const QString& label = {})
{
    PVLFormItemPtr i = item(type, QLatin1String(id), {}, label);
    i->canSaveWithoutKeyPath = true;
    return i;
}

PVLFormItemPtr checkbox(const char* id, const char* label, bool autoSave = true)
{
    PVLFormItemPtr i = field(PVLFormTypeCheckbox, id, localizedString(label));
    i->autoSave = autoSave;
    return i;
}

// Width, height, X and Y share this maker, so all four step by 1 and have the default 100. A
// default that suits one of them alone has to be set on the item afterwards.
PVLFormItemPtr numberField(const char* id, const char* label)
{
    PVLFormItemPtr i = field(PVLFormTypeTextField, id, localizedString(label));
    i->formOption = QVariantMap{{QStringLiteral("showStepper"), true}, {QStringLiteral("step"), 1}};
    i->dataType = 2;
    i->defaultValue = 100;
    return i;
}

PVLFormItemPtr textField(const char* id, const QString& label, const QVariantMap& options)
{
    PVLFormItemPtr i = field(PVLFormTypeTextField, id, label);
    i->formOption = options;
    return i;
}

// Builds the rule that hides a tab's group while another tab is chosen. A missing or null choice
// counts as 0: with no value stored, unlessTab(0) gives false and the HTML group shows, while
// unlessTab(1) and unlessTab(2) give true and hide theirs.
PVLFormHiddenRule unlessTab(qint64 tab)
{
    return [tab](const PVLFormValues& values, pvl::ManagedObject*) {
        const QVariant v = values.value(kTab);
        const qint64 shown = v.isValid() && !PVLFormIsNullObject(v) ? v.toLongLong() : 0;
        return shown != tab;
    };
}

// Disables the fields of the fixed position. The centering box uses the negated answer, so the two
// ways of placing the window can't be edited at the same time.
bool fixedPositionOff(const PVLFormValues& values, pvl::ManagedObject*)
{
    return !isTrue(values.value(kFixedPosition));
}

// A missing value and the form's null object both come out as a null string, so callers need no
// check of their own before they convert the result.
QString text(const PVLFormValues& values, const QString& id)
{
    const QVariant v = values.value(id);
    return v.isValid() && !PVLFormIsNullObject(v) ? v.toString() : QString();
}

// Folds missing, null and empty text into nullopt, so a field the user has cleared counts as not
// set and doesn't become an empty user agent or an empty URL prefix.
std::optional<QString> presentText(const PVLFormValues& values, const char* id)
{
    const QString t = text(values, QLatin1String(id));
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
}

// Reads through text so that typed strings and stored numbers take the same path. A decimal comma
// is accepted: "12,5" becomes "12.5" and gives 12.5. Text that is no number gives 0, as does an
// empty field, and so does "1.234,5", which turns into "1.234.5".
float number(const PVLFormValues& values, const char* id)
{
    return text(values, QLatin1String(id)).replace(QLatin1Char(','), QLatin1Char('.')).toFloat();
}

// ---- the shared secret -----------------------------------------------------------------------

void loadSecret(PVLFormValues& values, pvl::ManagedObject* row)
{
    // Both secret fields load through here and each call asks for both ids. When the first answer
    // comes at once, the second field's call finds kSecret present and returns; when the answers
    // come late, the second one is dropped by the same test on the open forms.
    PVLFormDefaultAction::loadKeychainValue(values, row, {kSecret, kSecretShown}, [](auto answer) {
        PVLHTMLScriptingSecret::loadOrCreate(
            [answer](const PVLHTMLScriptingSecret::Loaded& loaded) { answer(loaded.secret); });
    });
}

void saveSecret(PVLFormValues& values, pvl::ManagedObject* row)
{
    // An absent key means there is no secret to write. Without this test text would turn the
    // absence into an empty string and hand that to the keychain as the new secret.
    if (!values.contains(kSecret))
        return;
    const QString secret = text(values, kSecret);
    // The callback may run after this method has returned, so it captures the row pointer and a
    // copy of the secret, not the values, which are only a reference here.
    PVLHTMLScriptingSecret::store(secret, [row, secret](PVLHTMLScriptingSecret::Result result) {
        const QString message = PVLHTMLScriptingSecret::messageFor(result);
        if (message.isEmpty())
            return;
        // A refused empty secret shows the stored one again; a failed write keeps the
        // typed one as an unsaved edit.
        const bool keepTyped = result == PVLHTMLScriptingSecret::Result::Failed;
        // Showing the failure changes the form's current and changed values. Going through the
        // clock keeps that out of the store's callback, which would otherwise alter those maps in
        // the middle of the save if the store answers at once.
        pvl::clock().callAfter(0, [row, secret, message, keepTyped] {
            PVLFormDefaultAction::showFailedKeychainWrite(
                row, keepTyped ? QStringList{kSecret, kSecretShown} : QStringList(), secret, kSecretStatus, message);
        });
    });
}

// The secret masked, or shown to be copied: two fields of one value.
PVLFormItemPtr secretGroup()
{
    PVLFormItemPtr masked =
        field(PVLFormTypeTextField, "webviewSharedSecret", localizedString("Shared Secret for Scripting:"));
    masked->formOption = QVariantMap{{QStringLiteral("ShowEmojiPicker"), false}, {QStringLiteral("secureInput"), true}};
    // This rule and the one of the plain field are exact opposites on the same switch, so one of
    // the two fields is on show at a time.
    masked->isHiddenBlock = [](const PVLFormValues& values, pvl::ManagedObject*) {
        return isTrue(values.value(kRevealSecret));
    };
    PVLFormItemPtr shown =
        field(PVLFormTypeTextField, "webviewSharedSecretShown", localizedString("Shared Secret for Scripting:"));
    shown->formOption = QVariantMap{{QStringLiteral("ShowEmojiPicker"), false}};
    shown->isHiddenBlock = [](const PVLFormValues& values, pvl::ManagedObject*) {
        return !isTrue(values.value(kRevealSecret));
    };
    for (const PVLFormItemPtr& i : {masked, shown})
        i->loadingBlock = loadSecret;
    masked->saveBlock = saveSecret;
    // Each field's edit is the other's value; only the masked one saves.
    masked->beforeChangeBlock = [](PVLFormValues&, PVLFormValues& current, pvl::ManagedObject*, PVLFormService*,
                                   const QVariant& value) { current.insert(kSecretShown, value); };
    shown->beforeChangeBlock = [](PVLFormValues& changed, PVLFormValues& current, pvl::ManagedObject*, PVLFormService*,
                                  const QVariant& value) {
        current.insert(kSecret, value);
        // The plain field has no save block, and saveSecret looks for kSecret alone. Entering the
        // edit among the changes under the masked field's id is what carries a secret typed while
        // revealed into the save.
        changed.insert(kSecret, value);
    };
    PVLFormItemPtr reveal = checkbox("webviewRevealSharedSecret", "Show the secret", false);
    // Both hidden rules above read this switch, so the form has to be evaluated anew when it
    // flips, or the wrong field would stay on show.
    reveal->shouldTriggerReload = true;
    // Only how the secret shows: nothing of the row.
    reveal->saveBlock = [](PVLFormValues&, pvl::ManagedObject*) {};

    // Has no text of its own at first and stays hidden until showFailedKeychainWrite puts a
    // message under its id.
    PVLFormItemPtr status = item(PVLFormTypeTitleField, kSecretStatus);
    status->isHiddenBlock = [](const PVLFormValues& values, pvl::ManagedObject*) {
        return values.value(kSecretStatus).toString().isEmpty();
    };
    return plainGroup({masked, shown, reveal, status});
}

// ---- the tabs ----------------------------------------------------------------------------------

PVLFormItemPtr contentTab()
{
    PVLFormItemPtr url = textField("webviewURL", QStringLiteral(""),
                                   {{QStringLiteral("placeholder"), localizedString("e.g. ~/html/mymenu.html")}});
    PVLFormItemPtr html = field(PVLFormTypeTextArea, "webviewHTML", QStringLiteral(""));
    html->formOption = QVariantMap{{QStringLiteral("ShowEmojiPicker"), false}};
    PVLFormItemPtr g =
        plainGroup({titleRow(localizedString("Web URL or path to local HTML file to show in floating Web View:")), url,
                    titleRow(localizedString(
                        "Instead of a URL or File Path you can provide the HTML directly (will be preferred if "
                        "both are set)")),
                    html});
    // Tab 0 is also what a missing choice reads as, so this is the group shown when no tab has
    // been chosen yet.
    g->isHiddenBlock = unlessTab(0);
    return g;
}

PVLFormItemPtr positionTab()
{
    PVLFormItemPtr center = checkbox("webviewCenterOnMouseMonitor", "Center on monitor with mouse");
    center->isDisabledBlock = [](const PVLFormValues& values, pvl::ManagedObject* row) {
        return !fixedPositionOff(values, row);
    };
    PVLFormItemPtr fixed = checkbox("webviewFixedPosition", "Specify position:");
    // The disabled rules of centering, reference point, X and Y all depend on this box, so they
    // must be evaluated again when it changes.
    fixed->shouldTriggerReload = true;
    PVLFormItemPtr relative = field(PVLFormTypePopupButton, "webviewRelativeTo");
    // The numbers are what gets stored: webViewSettingsFromValues parses the chosen one straight
    // into relativeTo. Reordering the lines is harmless, but renumbering them would change the
    // meaning of rows already saved.
    setChoices(relative,
               {{0, localizedString("Relative to bottom left corner of main monitor")},
                {1, localizedString("Relative to mouse position")},
                {2, localizedString("Relative to center of screen with mouse")}});
    PVLFormItemPtr x = numberField("webviewX", "X:");
    PVLFormItemPtr y = numberField("webviewY", "Y:");
    for (const PVLFormItemPtr& i : {relative, x, y})
        i->isDisabledBlock = fixedPositionOff;
    // Width and height carry no disabled rule, since the size applies whether the window is
    // centered or placed at a fixed position.
    PVLFormItemPtr g = plainGroup(
        {numberField("webviewWidth", "Width:"), numberField("webviewHeight", "Height:"), center, fixed, relative, x, y,
         PVLFormItem::separatorItem(), checkbox("webviewShowWindowButtons", "Show window buttons"),
         checkbox("webviewDrawBezel", "Draw title bar bezel"),
         checkbox("webviewCloseClickOutside", "Close when clicking outside"),
         checkbox("webviewDoNotCache", "Do NOT cache this menu (will reduce memory usage, but take longer to show up)"),
         checkbox("webviewStickToDesktop", "Stick to desktop - behind all other windows")});
    g->isHiddenBlock = unlessTab(1);
    return g;
}

PVLFormItemPtr advancedTab()
{
    const QString hint =
        localizedString(
            "This is relevant if you load external websites in the PVL webview: As the PVL Web View allows to "
            "execute code, it is necessary you trust the websites loaded. All pvl:// url commands and all "
            "scripting commands called from external URLs must contain a shared_secret=yourSecret parameter, so "
            "loading untrusted websites is not a security risk.") +
        QLatin1Char(' ') +
        localizedString("The secret is saved under the name \"PVLHTMLScriptingSharedSecret\" in your keychain.");
    PVLFormItemPtr g =
        plainGroup({textField("webviewUserAgent", localizedString("Custom User Agent:"),
                              {{QStringLiteral("ShowEmojiPicker"), false}}),
                    textField("webviewSystemBrowserPrefix", localizedString("Open URLs with prefix in system browser"),
                              {{QStringLiteral("placeholder"), localizedString("e.g. http")}}),
                    checkbox("webviewCloseAfterOpeningLink", "Close after opening a link in system browser", false),
                    checkbox("webviewUseWhiteBackground", "Use white background (default is transparent)", false),
                    PVLFormItem::separatorItem(), secretGroup(), titleRow(hint, true)});
    g->isHiddenBlock = unlessTab(2);
    return g;
}

} // namespace

PVLFormItemPtr PVLFormDefaultAction::floatingWebView()
{
    // The name stands outside the three tab groups and has no hidden rule, so it remains visible
    // whichever tab is chosen.
    PVLFormItemPtr name =
        textField("webviewName", QStringLiteral("Name:"), {{QStringLiteral("ShowEmojiPicker"), true}});
    PVLFormItemPtr tabs = item(PVLFormTypeTabs, kTab);
    tabs->saveLastStateToUserDefaults = true;
    // Switching tabs works only through the groups' hidden rules, which need a new evaluation
    // after each choice.
    tabs->shouldTriggerReload = true;
    tabs->formOption = 0;
    PVLFormItemPtr appearance = PVLFormItem::item();
    appearance->formLabel1 = QStringLiteral("");
    // An option's number is the tab number passed to unlessTab: 0 for HTML, 1 for this one, 2 for
    // Advanced. Their order in setFormOptions is free, but the numbers must agree with the groups.
    // This tab shows an icon, so its label is empty.
    appearance->formOption = 1;
    appearance->formIconName = QStringLiteral("NSColorPanel");
    appearance->formIconIsTemplate = false;
    PVLFormItemPtr html = PVLFormItem::item();
    html->formLabel1 = localizedString("HTML");
    html->formOption = 0;
    PVLFormItemPtr advanced = PVLFormItem::item();
    advanced->formLabel1 = localizedString("Advanced");
    advanced->formOption = 2;
    tabs->setFormOptions({PVLFormItem::option(html), PVLFormItem::option(appearance), PVLFormItem::option(advanced)});
    return actionGroup({kFloatingWebView}, {name, tabs, contentTab(), positionTab(), advancedTab()});
}

// Builds the whole settings object, not a set of changes, so the values passed in must be
// complete. A field that is missing isn't left as the row has it: a missing text becomes null and
// a missing number 0.
PVLFloatingWebViewSettings PVLFormDefaultAction::webViewSettingsFromValues(const PVLFormValues& values,
                                                                           pvl::ManagedObject* row)
{
    PVLFloatingWebViewSettings s;
    // What the form cannot show (an unreadable HTML file) stays as it is.
    s.htmlUnreadable = PVLFloatingWebViewSettings::fromRow(dynamic_cast<Gesture*>(row)).htmlUnreadable;
    s.url = text(values, QStringLiteral("webviewURL"));
    s.name = text(values, QStringLiteral("webviewName"));
    s.width = number(values, "webviewWidth");
    s.height = number(values, "webviewHeight");
    s.frameOrigin = QPointF(number(values, "webviewX"), number(values, "webviewY"));
    // Goes through text, so a number and its string form give the same result. A missing or
    // unreadable choice gives 0, the corner of the main monitor.
    s.relativeTo = text(values, QStringLiteral("webviewRelativeTo")).toLongLong();
    // Pairs a checkbox id with the settings member it fills, so one loop can read them all. A new
    // checkbox needs a line here for saving and one in the flags of loadFloatingWebView for
    // loading.
    struct Flag
    {
        const char* id;
        bool PVLFloatingWebViewSettings::*member;
    };
    static const Flag kFlags[] = {
        {"webviewFixedPosition", &PVLFloatingWebViewSettings::useFixedPosition},
        {"webviewUseWhiteBackground", &PVLFloatingWebViewSettings::useWhiteBackground},
        {"webviewCloseAfterOpeningLink", &PVLFloatingWebViewSettings::closeWebViewOnBrowserOpen},
        {"webviewCloseClickOutside", &PVLFloatingWebViewSettings::closeOnOutsideClick},
        {"webviewStickToDesktop", &PVLFloatingWebViewSettings::showAboveDesktop},
        {"webviewDoNotCache", &PVLFloatingWebViewSettings::doNotCache},
        {"webviewDrawBezel", &PVLFloatingWebViewSettings::drawBezel},
        {"webviewCenterOnMouseMonitor", &PVLFloatingWebViewSettings::centerOnMonitorWithMouse},
        {"webviewShowWindowButtons", &PVLFloatingWebViewSettings::showWindowButtons},
    };
    for (const Flag& f : kFlags)
        s.*f.member = isTrue(values.value(QLatin1String(f.id)));
    s.customUserAgent = presentText(values, "webviewUserAgent");
    s.browserURLPrefix = presentText(values, "webviewSystemBrowserPrefix");
    s.html = text(values, QStringLiteral("webviewHTML"));
    return s;
}

// Writes all the web view's fields in one step, since none of them has a key path by which it
// could be saved alone.
void PVLFormDefaultAction::floatingWebViewSave(PVLFormValues& values, pvl::ManagedObject* row)
{
    webViewSettingsFromValues(values, row).writeIntoRow(dynamic_cast<Gesture*>(row), true);
}

// The reverse of webViewSettingsFromValues, under the same ids. Null texts and unset options put
// no key into the form, while flags and numbers are always written, false and 0 included.
void PVLFormDefaultAction::loadFloatingWebView(PVLFormValues& current, pvl::ManagedObject* row)
{
    const PVLFloatingWebViewSettings s = PVLFloatingWebViewSettings::fromRow(dynamic_cast<Gesture*>(row));
    if (!s.url.isNull())
        current.insert(QStringLiteral("webviewURL"), s.url);
    if (!s.name.isNull())
        current.insert(QStringLiteral("webviewName"), s.name);
    if (!s.html.isNull())
        current.insert(QStringLiteral("webviewHTML"), s.html);
    // Fixed position wins over centering. A row with both set loads with "webviewFixedPosition"
    // true and "webviewCenterOnMouseMonitor" false, so the disabled centering box isn't shown
    // ticked, and saving these values then stores centering as off.
    const std::pair<const char*, bool> flags[] = {
        {"webviewUseWhiteBackground", s.useWhiteBackground},
        {"webviewCloseAfterOpeningLink", s.closeWebViewOnBrowserOpen},
        {"webviewShowWindowButtons", s.showWindowButtons},
        {"webviewCloseClickOutside", s.closeOnOutsideClick},
        {"webviewDoNotCache", s.doNotCache},
        {"webviewStickToDesktop", s.showAboveDesktop},
        {"webviewDrawBezel", s.drawBezel},
        {"webviewFixedPosition", s.useFixedPosition},
        {"webviewCenterOnMouseMonitor", !s.useFixedPosition && s.centerOnMonitorWithMouse},
    };
    for (const auto& [id, on] : flags)
        current.insert(QLatin1String(id), on);
    current.insert(QStringLiteral("webviewWidth"), s.width);
    current.insert(QStringLiteral("webviewHeight"), s.height);
    current.insert(QStringLiteral("webviewX"), s.frameOrigin.x());
    current.insert(QStringLiteral("webviewY"), s.frameOrigin.y());
    current.insert(QStringLiteral("webviewRelativeTo"), s.relativeTo);
    if (s.browserURLPrefix)
        current.insert(QStringLiteral("webviewSystemBrowserPrefix"), *s.browserURLPrefix);
    if (s.customUserAgent)
        current.insert(QStringLiteral("webviewUserAgent"), *s.customUserAgent);
}

// Gives all the ids the same keychain value, whether read answers during the call or after it. A
// prompt answer goes into values, a late one into the forms open by then, and neither replaces a
// value that is already there.
void PVLFormDefaultAction::loadKeychainValue(PVLFormValues& values, pvl::ManagedObject* row, const QStringList& ids,
                                             const KeychainRead& read)
{
    // The first id stands for the whole list: once it has a value, loaded or typed, the keychain
    // isn't asked again. Callers must therefore put the id that is always filled first.
    if (ids.isEmpty() || values.contains(ids.first()))
        return;
    // The in-memory keychain answers at once, the desktop's later: a late answer goes
    // into the forms that still edit the row and hold no value.
    struct Read
    {
        bool loading = true;
        std::optional<QString> value;
    };
    // Shared by this call and the callback, because a late answer still needs the flag after the
    // method has returned. The flag tells whether values may still be used: it is a reference that
    // a late answer must not touch.
    auto state = std::make_shared<Read>();
    read([state, row, ids](const std::optional<QString>& value) {
        if (state->loading) {
            // Only kept here; the insertion into values happens below, once read has returned.
            state->value = value;
            return;
        }
        if (!value)
            return;
        // Looks the forms up when the answer arrives and captures none of them, so a form closed
        // in the meantime is simply not in the list.
        for (PVLFormService* service : PVLFormService::servicesEditing(row)) {
            // The user may have typed a value while the keychain was being read, or another read
            // may have filled it. Either one stays.
            if (service->currentFormValues().contains(ids.first()))
                continue;
            for (const QString& id : ids)
                service->currentFormValues().insert(id, *value);
            service->evaluateFormVisibility();
        }
    });
    // From here on an answer counts as late and goes to the open forms, so this has to come after
    // read returns and before the method ends.
    state->loading = false;
    if (state->value)
        for (const QString& id : ids)
            values.insert(id, *state->value);
}

// Reports a failed write in the forms that edit the row. With an empty id list only the status
// message is set, the values stay as they are and the form isn't marked as edited.
void PVLFormDefaultAction::showFailedKeychainWrite(pvl::ManagedObject* row, const QStringList& ids,
                                                   const QString& value, const QString& statusID,
                                                   const QString& message)
{
    for (PVLFormService* service : PVLFormService::servicesEditing(row)) {
        PVLFormValues& current = service->currentFormValues();
        PVLFormValues& changed = service->changedFormValues();
        current.insert(statusID, message);
        // The value stays an unsaved edit, so that the save can be tried again.
        for (const QString& id : ids)
            for (PVLFormValues* values : {&current, &changed}) {
                // Goes into the current values to be shown and into the changed ones to be saved
                // again. Each map also gets the edit mark, for without it the retry would look
                // like a form with nothing to save.
                values->insert(id, value);
                values->insert(PVLFormDidEdit, true);
            }
        // The status line's hidden rule depends on the message just inserted, so it appears only
        // after this evaluation.
        service->evaluateFormVisibility();
    }
}
