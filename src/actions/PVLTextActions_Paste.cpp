// Custom text pasted or typed: placeholders, the paste keystroke, moving the text cursor
// left afterwards, and the saved clipboard with its delayed restore.

#include "actions/PVLTextActions.h"

#include "actions/PVLKeyNames.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "model/Gesture.h"
#include "platform/core/MainThread.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/pasteboard/PasteboardServed.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextDocument>

namespace {

// A row with this action has its text typed key by key instead of pasted, unless it asks for rich
// text.
constexpr qint64 kTypeAction = 193;
constexpr qint64 kPasteAction = 118;
constexpr int kReturnKey = 36;
constexpr int kAnsiV = 9;
const char* const kMoveLeftBinding = "63,123";
// Defaults key that remembers that the virtual machine warning has been queued, so it comes up
// once and not at every paste.
const char* const kWarningShownKey = "PVLVMPasteWarningShown";

} // namespace

// Builds the callbacks through which placeholders get their values. They run only when a
// placeholder asks, which matters for the selection: fetching it sends a copy shortcut and uses
// the clipboard.
PVLTextPlaceholders::Sources PVLTextActions::placeholderSources()
{
    PVLTextPlaceholders::Sources s;
    PivolanAppDelegate* delegate = m_n.delegate;
    s.variable = [delegate](const QString& name) -> std::optional<QVariant> {
        if (!delegate)
            return std::nullopt;
        // Temporary variables come first and so hide a persistent one of the same name. An invalid
        // value counts as missing, and the search goes on.
        for (const QVariantMap& variables : {delegate->tempVariables(), delegate->persistentVariables()}) {
            const auto it = variables.constFind(name);
            if (it != variables.constEnd() && it.value().isValid())
                return it.value();
        }
        return std::nullopt;
    };
    s.selection = [this]() -> std::optional<QString> {
        const QString selected = selectionToClipBoard();
        // An empty selection is reported as no value, which leaves the placeholder standing in the
        // text.
        return selected.isEmpty() ? std::nullopt : std::optional<QString>(selected);
    };
    const QVariant locale = pvl::UserDefaults::standard().objectForKey(QStringLiteral("PVLLanguageOverride"));
    // Without the override the locale keeps its default, and an empty name makes the date
    // formatting follow the system's first UI language.
    if (locale.isValid())
        s.locale = locale.toString();
    return s;
}

QString PVLTextActions::replacePVLPlaceholdersInString(const QString& text, const QString& clipboardText)
{
    return PVLTextPlaceholders::replacePVLPlaceholdersInString(text, clipboardText, placeholderSources());
}

void PVLTextActions::customTypePaste(Gesture* row)
{
    if (!row)
        return;
    // Empty or non-numeric text converts to 0, which moves nothing.
    const qint64 moveLeft = row->additionalInteger().trimmed().toLongLong();
    const qint64 action = row->action();
    const QByteArray data = row->actionData();
    // Once a row has action data, that data alone decides. If it cannot be read, nothing is
    // pasted; launchPath() is not used in its place.
    if (!data.isEmpty()) {
        const QJsonDocument json = QJsonDocument::fromJson(data);
        const QString encoded = json.object().value(QLatin1String("PVLActionTextToPaste")).toString();
        // Strict decoding gives up on damaged Base64, where the lenient form would skip bad
        // characters and could paste garbled text.
        const auto decoded =
            QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        const auto text =
            decoded ? AttributedStringCoderHelper::decodeAttributedStringFromData(*decoded) : std::nullopt;
        if (!text) {
            PVLLog("ACT", "custom text of row %1 cannot be read: nothing pasted", row->uniqueIdentifier());
            return;
        }
        // The rich text setting wins over the action: such a row is pasted even if its action is
        // kTypeAction.
        if (json.object().value(QLatin1String("PVLActionPasteRichText")).toBool())
            pasteAttributedString(*text, moveLeft);
        else
            pasteString(text->text, moveLeft, action == kTypeAction);
        return;
    }
    if (action == kTypeAction || action == kPasteAction)
        pasteString(row->launchPath(), moveLeft, action == kTypeAction);
}

void PVLTextActions::pasteString(const QString& text, qint64 moveLeftCount, bool typeInsteadOfPaste)
{
    // Has to come first. A restore still pending from an earlier sequence could otherwise put the
    // old clipboard back between setString() and the paste keystroke.
    cancelPendingRestore();
    pvl::Pasteboard& pasteboard = pvl::generalPasteboard();
    if (typeInsteadOfPaste) {
        // Placeholders are filled in before the split, so line breaks that come from a variable or
        // the clipboard also turn into Return keys. Nothing is saved for resetState here, as the
        // text does not travel through the clipboard.
        const QStringList lines = replacePVLPlaceholdersInString(text, pasteboard.string()).split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            typeString(lines[i]);
            // Return goes between lines only: "a\nb" types a, Return, b. A trailing line break
            // still counts, because split() then yields an empty last line.
            if (i + 1 < lines.size())
                if (PVLActionTopic* system = m_n.topic(PVLActionTopicId::System))
                    system->perform({PVLActionTopicId::System, QStringLiteral("postKeyCode:xTimes:"), {kReturnKey, 1}});
        }
        moveLeft(moveLeftCount);
        return;
    }
    auto& defaults = pvl::UserDefaults::standard();
    // While the flag is unset, this branch queues the alert and returns before the clipboard is
    // touched, so this call pastes nothing.
    if (m_n.context && m_n.context->parallelsInFront() && !defaults.boolForKey(QLatin1String(kWarningShownKey))) {
        pvl::MainThread::post([this, alive = std::weak_ptr<int>(m_alive)] {
            if (alive.lock())
                parallelsPasteWarningMT();
        });
        // Set here and not in the alert, so a further call made before the main thread shows it
        // does not queue a second one.
        defaults.setBool(QLatin1String(kWarningShownKey), true);
        return;
    }
    // Must precede setString(), which overwrites the user's clipboard. In the second paste of a
    // sequence this still returns the text saved before the first, so "@clipboard" means the
    // user's text and not what was pasted last.
    const QString clipboardText = saveClipboardOnce();
    pasteboard.setString(replacePVLPlaceholdersInString(text, clipboardText));
    sendPasteKeystrokeAndMoveLeft(moveLeftCount);
}

void PVLTextActions::pasteAttributedString(const PVLAttributedString& text, qint64 moveLeftCount)
{
    cancelPendingRestore();
    // The placeholders are replaced in place, and the caller's text must stay as it is.
    PVLAttributedString copy = text;
    const QString clipboardText = saveClipboardOnce();
    PVLTextPlaceholders::replacePVLPlaceholdersInAttributedString(copy, clipboardText, placeholderSources());
    QTextDocument document;
    copy.toDocument(document);
    // One item in two forms, so the receiving application can take the HTML or fall back to plain
    // text.
    pvl::generalPasteboard().writeObjects(
        {pvl::PasteboardItem{{QString::fromLatin1(pvl::Pasteboard::kPlainText), copy.text.toUtf8()},
                             {QString::fromLatin1(pvl::Pasteboard::kHTML), document.toHtml().toUtf8()}}});
    sendPasteKeystrokeAndMoveLeft(moveLeftCount);
}

QString PVLTextActions::saveClipboardOnce()
{
    pvl::Pasteboard& pasteboard = pvl::generalPasteboard();
    std::lock_guard lock(m_clipMutex);
    // The optional tells "nothing saved" from "an empty clipboard was saved". Contents and text
    // are taken together under the lock, so they belong to the same save.
    if (!m_clipboardDump) {
        m_clipboardDump = pasteboard.save();
        m_clipboardString = pasteboard.string();
    }
    return m_clipboardString;
}

QString PVLTextActions::commandBinding(const QString& character, int ansiKey) const
{
    quint16 key = keyCodeForCharacter(character);
    // A layout without the letter (Cyrillic, Greek) still pastes with the key in its place.
    if (key == PVLKeyNames::kNoKey)
        key = quint16(ansiKey);
    // With key 9 for the letter v this gives "55,9".
    return QStringLiteral("55,%1").arg(key);
}

void PVLTextActions::sendPasteKeystrokeAndMoveLeft(qint64 moveLeftCount)
{
    pvl::clock().sleepFor(kBeforePastePause);
    {
        std::lock_guard lock(m_clipMutex);
        // Counted before the keystroke goes out: a later, higher count tells the restore that the
        // pasted data has been fetched. Locked because the restore callback reads it.
        m_servedBeforePaste = pvl::pasteboardServedCount();
    }
    // The clipboard manager knows the chord each application pastes with (terminals take
    // another one than the rest); without it, the paste shortcut.
    PVLActionTopic* clipboard = m_n.topic(PVLActionTopicId::Clipboard);
    const QVariant pasted = clipboard
        ? clipboard->perform({PVLActionTopicId::Clipboard, QStringLiteral("pasteIntoFrontApplication")})
        : QVariant();
    // Also taken when there is no clipboard topic, since an invalid QVariant converts to false.
    if (!pasted.toBool())
        m_actions.performShortcutForBinding(commandBinding(QStringLiteral("v"), kAnsiV));
    moveLeft(moveLeftCount);
    pvl::clock().sleepFor(kAfterPastePause);
}

void PVLTextActions::moveLeft(qint64 count)
{
    // Out of range means no movement at all, not a clamped one: 999 moves 999 times, 1000 not
    // once.
    if (count < 1 || count > kMaxMoveLeft)
        return;
    for (qint64 i = 0; i < count; ++i)
        m_actions.performShortcutForBinding(QLatin1String(kMoveLeftBinding), false, true);
}

// ---- the saved clipboard ---------------------------------------------------------------------

void PVLTextActions::cancelPendingRestore()
{
    std::lock_guard lock(m_clipMutex);
    // Cancelling the timer is not enough if its callback has already started and waits for the
    // lock; the changed generation makes it return. The saved clipboard is kept, so a later
    // resetState() can still put it back.
    ++m_restoreGeneration;
    m_restore.cancel();
}

void PVLTextActions::resetState()
{
    std::lock_guard lock(m_clipMutex);
    if (!m_clipboardDump)
        return;
    // The raised generation also disarms a restore armed earlier, so repeated calls start the
    // delay anew.
    scheduleRestore(++m_restoreGeneration, 0);
}

// Called with m_clipMutex held, both by resetState and by its own callback when that has to wait
// longer. `waited` is the time already spent in earlier rounds.
void PVLTextActions::scheduleRestore(quint64 generation, double waited)
{
    m_restore.cancel();
    m_restore = pvl::clock().callAfter(kRestoreDelay, [this, generation, waited, alive = std::weak_ptr<int>(m_alive)] {
        if (!alive.lock())
            return;
        std::optional<pvl::PasteboardItems> saved;
        {
            std::lock_guard lock(m_clipMutex);
            // A paste or a newer restore came in between: this one is disarmed.
            if (generation != m_restoreGeneration || !m_clipboardDump)
                return;
            // The application pasted into has not fetched the pasted data yet (a busy
            // one asks late): put back now, the old clipboard would be what it pastes.
            const qint64 served = pvl::pasteboardServedCount();
            // A negative count on either side means the fetch cannot be observed, and the
            // clipboard is then put back at the first firing.
            const bool fetched = served < 0 || m_servedBeforePaste < 0 || served > m_servedBeforePaste;
            // The first firing has waited 0 and re-arms because 0.5 < 5. The tenth, 5 s after the
            // sequence, has waited 4.5; 5.0 < 5 fails, and it restores even though nothing was
            // fetched.
            if (!fetched && waited + kRestoreDelay < kRestoreLimit) {
                scheduleRestore(generation, waited + kRestoreDelay);
                return;
            }
            // Emptying the optional ends the sequence: the next paste saves the clipboard afresh.
            saved = std::exchange(m_clipboardDump, std::nullopt);
            m_clipboardString.clear();
        }
        pvl::generalPasteboard().restoreTransient(*saved);
    });
}

std::optional<pvl::PasteboardItems> PVLTextActions::clipboardDump() const
{
    std::lock_guard lock(m_clipMutex);
    return m_clipboardDump;
}

QString PVLTextActions::clipboardString() const
{
    std::lock_guard lock(m_clipMutex);
    return m_clipboardString;
}

void PVLTextActions::parallelsPasteWarningMT()
{
    // Brings the application to the front first, so the modal alert does not open behind the
    // virtual machine's window.
    pvl::desktop().activateIgnoringOtherApps();
    pvl::AlertRequest alert;
    alert.messageText = QStringLiteral("Paste Text Not Working In VM's");
    alert.informativeText = QStringLiteral(
        "Hi,\nunfortunately PVL currently can't paste text correctly into virtual machines. I hope to find a fix "
        "for this soon.");
    alert.buttons = {QStringLiteral("Ok")};
    alert.style = pvl::AlertStyle::Informational;
    pvl::desktop().runModalAlert(alert);
}
