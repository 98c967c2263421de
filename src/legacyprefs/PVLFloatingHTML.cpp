/*
 * Edits the settings of a floating web window and, beside them, the shared scripting secret.
 * loadFromRow copies the row into settings and splits two optional texts into a checkbox and a
 * string each. fieldValue and setFieldValue then work on that copy by field id, and saveIntoRow
 * joins the pairs again, writes the row and asks the app delegate to save. The secret takes
 * another path: a change to its field goes straight to PVLHTMLScriptingSecret, and the results
 * come back in callbacks that refresh the sheet.
 */
#include "legacyprefs/PVLFloatingHTML.h"

#include "actions/PVLActionSecrets.h"
#include "app/PivolanAppDelegate.h"
#include "model/Gesture.h"
#include "model/vocabulary/PVLLocalization.h"

namespace {

using pvl::localizedString;
using Kind = PVLSheetField::Kind;

// Ties a checkbox id to its label and, through a pointer to member, to the bool it edits, so one
// table entry serves building, reading and writing the field.
struct Flag
{
    const char* id;
    // Kept untranslated here; description looks up the translation each time it runs.
    const char* label;
    bool PVLFloatingWebViewSettings::*member;
};
// An entry added here appears in the sheet in this order and is read and written without further
// code. Its id must differ from the other field ids, because fieldValue and setFieldValue try the
// flags first and would never reach a field of the same name.
const Flag kFlags[] = {
    {"showWindowButtons", "Show window buttons", &PVLFloatingWebViewSettings::showWindowButtons},
    {"closeOnOutsideClick", "Close when clicking outside", &PVLFloatingWebViewSettings::closeOnOutsideClick},
    {"drawBezel", "Draw title bar bezel", &PVLFloatingWebViewSettings::drawBezel},
    {"centerOnMonitorWithMouse", "Center on monitor with mouse", &PVLFloatingWebViewSettings::centerOnMonitorWithMouse},
    {"doNotCache", "Do NOT cache this menu (will reduce memory usage, but take longer to show up)",
     &PVLFloatingWebViewSettings::doNotCache},
    {"useWhiteBackground", "Use white background (default is transparent)",
     &PVLFloatingWebViewSettings::useWhiteBackground},
    {"closeWebViewOnBrowserOpen", "Close after opening a link in system browser",
     &PVLFloatingWebViewSettings::closeWebViewOnBrowserOpen},
};

// Returns null for an id that is not in the table, which sends the callers on to their other
// fields.
const Flag* flagFor(const QString& id)
{
    for (const Flag& f : kFlags)
        if (id == QLatin1String(f.id))
            return &f;
    return nullptr;
}

// Up to eight significant digits without trailing zeros: 800.0 reads "800" and 512.5 reads
// "512.5".
QString sizeText(double v)
{
    return QString::number(v, 'g', 8);
}

} // namespace

PVLFloatingHTML::PVLFloatingHTML() = default;
PVLFloatingHTML::~PVLFloatingHTML() = default;

PVLSheetDescription PVLFloatingHTML::description() const
{
    PVLSheetDescription d;
    d.title = localizedString("Floating WebView / HTML Menu");
    d.saveTitle = localizedString("OK");
    d.fields = {
        {Kind::Title, {}, localizedString("Web URL or path to local HTML file to show in floating Web View:")},
        {Kind::TextField, QStringLiteral("urlToLoad"), {}},
        {Kind::Title, {}, localizedString("Or the HTML to show (preferred when both are set):")},
        {Kind::TextArea, QStringLiteral("attributedHTMLString"), {}},
        {Kind::Title, {}, localizedString("Name:")},
        {Kind::TextField, QStringLiteral("name"), {}},
        {Kind::Title, {}, localizedString("Width:")},
        {Kind::TextField, QStringLiteral("webviewWidth"), {}},
        {Kind::Title, {}, localizedString("Height:")},
        {Kind::TextField, QStringLiteral("webviewHeight"), {}},
        {Kind::Separator, {}, {}},
    };
    for (const Flag& f : kFlags)
        d.fields << PVLSheetField{Kind::Checkbox, QLatin1String(f.id), localizedString(f.label)};
    d.fields << PVLSheetField{Kind::Checkbox, QStringLiteral("openUrlsWithPrefixInSystemBrowser"),
                              localizedString("Open URLs with prefix in system browser")}
             << PVLSheetField{Kind::TextField, QStringLiteral("browserURLPrefix"), {}}
             << PVLSheetField{Kind::Checkbox, QStringLiteral("useCustomUserAgent"),
                              localizedString("Custom User Agent:")}
             << PVLSheetField{Kind::TextField, QStringLiteral("customUserAgent"), {}}
             << PVLSheetField{Kind::Separator, {}, {}}
             << PVLSheetField{Kind::Title, {}, localizedString("Shared Secret for Scripting:")};
    PVLSheetField secret{Kind::Secret, kSharedSecret, {}};
    secret.revealable = true;
    // The status line has no label of its own; its text comes from fieldValue and stays empty
    // until there is something to report.
    d.fields << secret << PVLSheetField{Kind::Text, kSecretStatus, {}}
             << PVLSheetField{
                    Kind::Text,
                    {},
                    localizedString("All pvl:// url commands and all scripting commands called from external "
                                    "URLs must contain a shared_secret=yourSecret parameter.")};
    return d;
}

void PVLFloatingHTML::loadFromRow(Gesture* row)
{
    settings = PVLFloatingWebViewSettings::fromRow(row);
    // Whether the optional holds a value becomes the checkbox, and the text goes into a plain
    // string, so that each can be edited separately. saveIntoRow reverses this.
    openUrlsWithPrefixInSystemBrowser = settings.browserURLPrefix.has_value();
    browserURLPrefix = settings.browserURLPrefix.value_or(QString());
    useCustomUserAgent = settings.customUserAgent.has_value();
    customUserAgent = settings.customUserAgent.value_or(QString());
    windowDidLoad();
}

void PVLFloatingHTML::saveIntoRow(Gesture* row) const
{
    if (!row)
        return;
    // The pairs are joined in a copy because this method is const; the sheet's own settings keep
    // what was loaded for these two texts.
    PVLFloatingWebViewSettings s = settings;
    // The prefix is stored only when its box is ticked and the string is not null. A ticked box
    // with a null string is stored as no prefix, so the box is off at the next load. The user
    // agent follows the same rule.
    s.browserURLPrefix = openUrlsWithPrefixInSystemBrowser && !browserURLPrefix.isNull()
        ? std::optional<QString>(browserURLPrefix)
        : std::nullopt;
    s.customUserAgent =
        useCustomUserAgent && !customUserAgent.isNull() ? std::optional<QString>(customUserAgent) : std::nullopt;
    s.writeIntoRow(row, false);
    // The store is saved after the row is written, so the save includes the new values. Without a
    // delegate the row still changes, but no save is requested here.
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        delegate->saveAction();
}

QVariant PVLFloatingHTML::fieldValue(const QString& id) const
{
    if (const Flag* f = flagFor(id))
        return settings.*f->member;
    if (id == QLatin1String("urlToLoad"))
        return settings.url;
    if (id == QLatin1String("attributedHTMLString"))
        return settings.html;
    if (id == QLatin1String("name"))
        return settings.name;
    if (id == QLatin1String("webviewWidth"))
        return sizeText(settings.width);
    if (id == QLatin1String("webviewHeight"))
        return sizeText(settings.height);
    if (id == QLatin1String("openUrlsWithPrefixInSystemBrowser"))
        return openUrlsWithPrefixInSystemBrowser;
    if (id == QLatin1String("browserURLPrefix"))
        return browserURLPrefix;
    if (id == QLatin1String("useCustomUserAgent"))
        return useCustomUserAgent;
    if (id == QLatin1String("customUserAgent"))
        return customUserAgent;
    if (id == kSharedSecret)
        return sharedSecret;
    if (id == kSecretStatus)
        return secretStatus;
    // An unknown id, or a field without one such as a title or separator, gives an invalid
    // QVariant.
    return {};
}

// Unticking a box only disables its text field. The typed text stays in the sheet and returns when
// the box is ticked again, but saving while it is unticked drops it.
bool PVLFloatingHTML::isFieldEnabled(const QString& id) const
{
    if (id == QLatin1String("browserURLPrefix"))
        return openUrlsWithPrefixInSystemBrowser;
    if (id == QLatin1String("customUserAgent"))
        return useCustomUserAgent;
    return true;
}

// Sizes accept a decimal comma: "640,5" becomes 640.5, and text that is not a number becomes 0.
// The secret differs from the other fields here in that setting it starts a store at once instead
// of waiting for saveIntoRow.
void PVLFloatingHTML::setFieldValue(const QString& id, const QVariant& value)
{
    if (const Flag* f = flagFor(id))
        settings.*f->member = value.toBool();
    else if (id == QLatin1String("urlToLoad"))
        settings.url = value.toString();
    else if (id == QLatin1String("attributedHTMLString"))
        settings.html = value.toString();
    else if (id == QLatin1String("name"))
        settings.name = value.toString();
    else if (id == QLatin1String("webviewWidth"))
        settings.width = value.toString().replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    else if (id == QLatin1String("webviewHeight"))
        settings.height = value.toString().replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
    else if (id == QLatin1String("openUrlsWithPrefixInSystemBrowser"))
        openUrlsWithPrefixInSystemBrowser = value.toBool();
    else if (id == QLatin1String("browserURLPrefix"))
        browserURLPrefix = value.toString();
    else if (id == QLatin1String("useCustomUserAgent"))
        useCustomUserAgent = value.toBool();
    else if (id == QLatin1String("customUserAgent"))
        customUserAgent = value.toString();
    else if (id == kSharedSecret)
        saveSharedScriptingSecret(value.toString());
}

void PVLFloatingHTML::windowDidLoad()
{
    // The callback may run after the sheet is gone. m_alive is owned by the sheet alone, so once
    // the sheet is destroyed the lock fails and the callback returns before it touches any member.
    std::weak_ptr<int> alive = m_alive;
    PVLHTMLScriptingSecret::loadOrCreate([this, alive](const PVLHTMLScriptingSecret::Loaded& loaded) {
        if (!alive.lock())
            return;
        sharedSecret = loaded.secret;
        // A successful load clears any earlier message.
        secretStatus =
            loaded.failed ? PVLHTMLScriptingSecret::messageFor(PVLHTMLScriptingSecret::Result::Failed) : QString();
        changed();
    });
}

void PVLFloatingHTML::saveSharedScriptingSecret(const QString& secret)
{
    // The old secret is kept for the callback, since the new one is shown before the result of the
    // store is known.
    const QString before = sharedSecret;
    sharedSecret = secret;
    std::weak_ptr<int> alive = m_alive;
    PVLHTMLScriptingSecret::store(secret, [this, alive, before](PVLHTMLScriptingSecret::Result result) {
        if (!alive.lock())
            return;
        secretStatus = PVLHTMLScriptingSecret::messageFor(result);
        // Only a refused empty secret brings the old text back. After a failed write the typed
        // secret stays visible next to the message.
        if (result == PVLHTMLScriptingSecret::Result::Empty)
            sharedSecret = before;
        changed();
    });
}
