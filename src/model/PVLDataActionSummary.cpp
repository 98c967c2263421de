// The one-line text of what a trigger row does: the recorded shortcut, the action's name
// or a short summary of the action's parameters.

#include "model/PVLData.h"

#include "model/Gesture.h"
#include "model/PVLDataTables.h"
#include "model/vocabulary/PVLFormat.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/Paths.h"

#include "model/PVLModifierFlags.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace pvl {

namespace {

constexpr qsizetype kSummaryChars = 40;

QString L(const char* english)
{
    return localizedString(english);
}

// Only the label is translated; the value goes in as it stands. A custom format must keep the
// label before the value, since the arguments are passed in that order. "%@ %@" suits labels that
// bring their own colon, such as "Scroll:".
QString labelled(const char* label, const QString& value, const char* format = "%@: %@")
{
    return fillFormat(QString::fromUtf8(format), {L(label), value});
}

// The numbers of a rectangle or point string ("{{x, y}, {w, h}}", "{x, y}") in order;
// missing or unreadable numbers read as 0.
QList<double> numbersInGeometryString(const QString& s, int count)
{
    // Braces, commas and blanks between matches are skipped, so "{{10, 20.5}, {300, -4}}" yields
    // 10, 20.5, 300 and -4. The pattern is static and therefore compiled once.
    static const QRegularExpression number(QStringLiteral("[-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?"));
    QList<double> values;
    for (auto it = number.globalMatch(s); it.hasNext() && values.size() < count;)
        values.append(it.next().captured().toDouble());
    // The padding guarantees `count` entries, which lets callers index the result without a size
    // check, even for an empty string.
    while (values.size() < count)
        values.append(0);
    return values;
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Trailing slashes go first, so "/Applications/Mail.app/" gives "Mail.app". A lone "/" is kept,
// and text without a slash comes back whole.
QString lastPathComponent(const QString& path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(u'/');
    return slash < 0 || p.size() == 1 ? p : p.mid(slash + 1);
}

// Decoding runs after the split, so an encoded slash (%2F) inside a name does not act as a path
// separator.
QString fileName(const QString& launchPath)
{
    return QUrl::fromPercentEncoding(lastPathComponent(launchPath).toUtf8());
}

// An id that is not in the table gives an empty string; the Paste Items summary relies on this to
// leave out its parentheses.
QString labelFor(std::span<const vocab::NamedIdEntry> table, qint64 id)
{
    for (const vocab::NamedIdEntry& e : table)
        if (e.id == id)
            return L(e.text);
    return QString();
}

// Paste (118) and type (193) text: the decoded rich text of the row's payload, else its
// launch path, shown on one line and cut to 40 characters.
QString textSummary(const Gesture& g, const char* label, const char* fallbackFormat)
{
    const QByteArray payload = g.actionData();
    if (!payload.isNull()) {
        // Unreadable JSON gives an empty object, so the key is missing and the code falls through
        // to the launch path. The same happens for bad Base64 and for data that is no archive.
        const QJsonObject json = QJsonDocument::fromJson(payload).object();
        const QJsonValue encoded = json.value(QStringLiteral("PVLActionTextToPaste"));
        if (encoded.isString()) {
            // With the abort option a malformed string gives a failed result instead of partly
            // decoded bytes.
            const auto data =
                QByteArray::fromBase64Encoding(encoded.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (data) {
                if (std::optional<QString> plain = PVLData::services().attributedStringPlainText(*data))
                    return labelled(label, PVLData::truncateString(*plain, kSummaryChars), "%@ %@");
            }
        }
    }
    // Each line break becomes one return symbol, so the text keeps its length and the cut below
    // counts the same characters.
    QString text = g.launchPath();
    text.replace(u'\n', QChar(0x23CE));
    return labelled(label, PVLData::truncateString(text, kSummaryChars), fallbackFormat);
}

// The launch path holds one digit each for the left, middle and right button, then the modifier
// mask as a decimal number. "301" followed by a mask reads as left 3, middle 0, right 1 and gives
// the modifier symbols, then "Triple Left Click" and "Right", joined by plus signs.
QString customClickSummary(const Gesture& g)
{
    const QString code = g.launchPath();
    // A position past the end or holding no digit reads as 0, meaning that button takes no part. A
    // code shorter than four characters likewise leaves the mask at 0.
    auto digit = [&code](int i) { return i < code.size() && code[i].isDigit() ? code[i].digitValue() : 0; };
    const int left = digit(0), middle = digit(1), right = digit(2);
    const qint64 mask = code.mid(3).toLongLong();

    QString text = PVLData::getModifierKeyForID(mask);
    // The plus sign is added only when something already stands in the text, so a click without
    // modifier symbols does not start with one.
    auto add = [&text](const QString& part) {
        if (!text.isEmpty())
            text += u'+';
        text += part;
    };
    if (left != 0)
        add(L(left == 3 ? "Triple Left Click" : left == 2 ? "Double Left Click" : "Left"));
    if (right != 0)
        add(L("Right"));
    if (middle != 0)
        add(L("Middle"));
    // Only 1 and 2 add a suffix; empty or unreadable text reads as 0 and adds nothing.
    const qint64 edge = g.additionalActionString().toLongLong();
    if (edge == 1 || edge == 2)
        text += fillFormat(QStringLiteral(" (%@)"), {L(edge == 1 ? "Down" : "Up")});
    return labelled("Custom Click", text);
}

QString showHideAppSummary(const Gesture& g)
{
    const QString identifier = g.launchPath();
    QString name;
    // The default services know no application, so the identifier itself is shown until an
    // implementation is installed or when the lookup finds nothing.
    const QString appPath = PVLData::services().applicationPathForBundleIdentifier(identifier);
    if (!appPath.isEmpty()) {
        name = lastPathComponent(appPath);
        name.replace(QStringLiteral("%20"), QStringLiteral(" "));
        name.remove(QStringLiteral(".app"));
    } else if (!identifier.isNull()) {
        name = lastPathComponent(identifier);
    }
    return labelled("Show / Hide Specific Application", name);
}

QString screenshotSummary(const Gesture& g)
{
    // Splitting an empty string still gives one empty part, so last() below has an element to
    // return.
    QStringList parts = g.launchPath().split(QStringLiteral(";;"));
    QString path = parts.last();
    // A trailing ";;" leaves an empty last part; the part before it is then taken, so
    // "a;;/tmp/x;;" shows "/tmp/x".
    if (path.isEmpty() && parts.size() >= 2)
        path = parts.at(parts.size() - 2);
    // The check for an empty home matters: replacing an empty search string would insert "~"
    // around every character of the path.
    const QString home = Paths::homeDirectory();
    if (!home.isEmpty())
        path.replace(home, QStringLiteral("~"));
    return labelled("Screenshot", path, "%@ %@");
}

QString sendShortcutSummary(const Gesture& g)
{
    QString app = lastPathComponent(g.additionalString());
    // Only the last extension is cut, and a leading dot does not count as one. "My.Tool.app"
    // becomes "My.Tool" and, after the replacement below, "My_Tool".
    const qsizetype dot = app.lastIndexOf(u'.');
    if (dot > 0)
        app.truncate(dot);
    app.replace(u'.', u'_');
    app.replace(QStringLiteral("%20"), QStringLiteral(" "));
    return fillFormat(QStringLiteral("%@ %@ to %@"),
                      {L("Send"), PVLData::services().keyCodeDisplayText(g.shortcut()), app});
}

} // namespace

QString PVLData::actionNameForGesture(const Gesture* gesture, bool newPrefs)
{
    if (!gesture)
        return QString();
    // Types 630 and 202 are settled before the action is looked at, so an action stored on such a
    // row does not show. `newPrefs` matters for type 630 alone.
    const Gesture& g = *gesture;
    const qint64 type = g.gestureType();
    if (type == 630) {
        if (newPrefs)
            return L("Open Group");
        return g.desc().isNull() ? fillFormat(QStringLiteral("%@: No Name"), {L("Group")})
                                 : labelled("Group", g.desc());
    }
    if (type == 202)
        return QString();

    const qint64 action = g.action();
    switch (action) {
    case 268:
        return g.launchPath().isNull() ? L("Restore Window Layout")
                                       : fillFormat(L("Restore Window Layout: %@"), {g.launchPath()});
    case 177:
        return showHideAppSummary(g);
    case 206: {
        // The third ":::" field is the display name: "a:::b:::Backup" reads "Execute Shell Script
        // / Task: Backup". With fewer fields the plain action name is shown.
        const QString script = g.additionalActionString();
        const QStringList parts = script.split(QStringLiteral(":::"));
        if (script.contains(QStringLiteral(":::")) && parts.size() >= 3)
            return labelled("Execute Shell Script / Task", parts.at(2));
        return L("Execute Shell Script / Task");
    }
    case 251:
        return labelled("Move/Resize",
                        g.additionalActionString().isNull() ? QStringLiteral(" - ") : g.additionalActionString());
    case 250: {
        // A paste mode outside the known ones shows no mode word and no parentheses.
        const QString mode = labelFor(vocab::pasteModes(), g.additionalActionString().toLongLong());
        return mode.isEmpty() ? labelled("Paste Items", g.launchPath())
                              : fillFormat(QStringLiteral("%@: %@ (%@)"), {L("Paste Items"), g.launchPath(), mode});
    }
    case 272:
        return labelled("Scroll:", g.launchPath(), "%@ %@");
    case 249: {
        // The second field is the preferred name, provided it has at least two characters. After
        // it come the additional string, under the same length rule, and then the launch path.
        const QStringList parts = g.additionalActionString().split(QStringLiteral(":::"));
        if (parts.size() >= 2 && parts.at(1).size() > 1)
            return labelled("Show Floating WebView", parts.at(1));
        return labelled("Show Floating WebView",
                        g.additionalString().size() < 2 ? g.launchPath() : g.additionalString());
    }
    case 129:
        // The text is read as a number and shown with two decimals: "0.5" becomes "0.50", and
        // unreadable text becomes "0.00".
        return fillFormat(QStringLiteral("%@ %@ %@"),
                          {L("Delay next action by"), fixed(g.launchPath().toDouble(), 2), L("Seconds")});
    case 169:
        return screenshotSummary(g);
    case 168: {
        const QList<double> r = numbersInGeometryString(g.additionalString(), 4);
        return fillFormat(QStringLiteral("%@, (X:%@px, Y:%@px, W: %@px, H: %@px)"),
                          {L("Trigger Snap Area"), fixed(r[0], 0), fixed(r[1], 0), fixed(r[2], 0), fixed(r[3], 0)});
    }
    case 205:
        return labelled("Open Touch Bar Group", g.launchPath());
    case 59:
        return labelled("URL", g.launchPath());
    case 118:
        return textSummary(g, "Paste text", "%@: %@");
    case 193:
        return textSummary(g, "Type text", "%@ %@");
    case 153: {
        const QList<double> p = numbersInGeometryString(g.launchPath(), 2);
        return fillFormat(QStringLiteral("%@ X:%@ Y:%@ %@"),
                          {L("Move"), fixed(p[0], 2), fixed(p[1], 2),
                           labelFor(vocab::moveReferencePoints(), g.additionalInteger().toLongLong())});
    }
    case 248:
        return labelled("Named Trigger:", g.launchPath(), "%@ %@");
    case 124:
        return labelled("Menubar-Item", g.launchPath());
    case 144:
        return fillFormat(QStringLiteral("%@ %@ %@"),
                          {L("Disable Gesture Recognition For"), g.launchPath(), L("Seconds")});
    case 49:
        return labelled("Launch", fileName(g.launchPath()), "%@ %@");
    case 157:
        return labelled("Open Selection With", fileName(g.launchPath()), "%@ %@");
    case 138:
        return labelled("Workflow", fileName(g.launchPath()));
    case 139:
        // The launch path steps in only when the additional string is null; an empty but present
        // string is used as it is.
        return labelled("Switch To Preset",
                        g.additionalActionString().isNull() ? g.launchPath() : g.additionalActionString(), "%@ %@");
    case 128:
        return sendShortcutSummary(g);
    case 119:
        return customClickSummary(g);
    case -1:
        // Action -1 stands for a row whose effect is its recorded shortcut; without one, the name
        // stored for -1 is shown.
        if (!g.shortcut().isEmpty())
            return services().keyCodeDisplayText(g.shortcut());
        return getActionNameForID(-1);
    default:
        return getActionNameForID(action);
    }
}

} // namespace pvl
