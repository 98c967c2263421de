#pragma once

#include "actions/PVLActions.h"
#include "actions/PVLTextPlaceholders.h"
#include "app/ui/PVLAttributedString.h"
#include "platform/core/Clock.h"
#include "platform/pasteboard/Pasteboard.h"

#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <mutex>
#include <optional>

class Gesture;
class PVLActionTopicRouter;

// Text output of the action engine: key names and characters, typing, pasting custom
// text with its placeholders (saving the user's clipboard before the first paste of an
// action sequence and putting it back half a second after the sequence), the selected
// text, URLs and web searches, and the hand-over of custom moves and floating web views.
//
// Threads: actions call it on the main thread; the remote control calls the typing and
// the remote modifiers from its own. The saved clipboard, its text and the pending
// restore are one state under one lock.
class PVLTextActions
{
public:
    // Seconds after the end of a sequence at which the clipboard is put back. Where the
    // clipboard tells when another application fetched the pasted data, it is put back
    // only once that happened (asked again every kRestoreDelay), or at the latest
    // kRestoreLimit seconds after the sequence.
    static constexpr double kRestoreDelay = 0.5;
    static constexpr double kRestoreLimit = 5.0;
    static constexpr double kBeforePastePause = 0.05;
    static constexpr double kAfterPastePause = 0.1;
    static constexpr qint64 kMaxMoveLeft = 999;
    // The defaults key of the host web searches go to, and its value when unset.
    static constexpr const char* kSearchHostKey = "PVLWebSearchHost";
    static constexpr const char* kDefaultSearchHost = "www.google.com";

    PVLTextActions(PVLActions& actions, const PVLActionsNeighbours& neighbours);
    ~PVLTextActions();
    PVLTextActions(const PVLTextActions&) = delete;
    PVLTextActions& operator=(const PVLTextActions&) = delete;

    // Answers the text topic's operations of the action table and the dispatcher.
    void addOperationsTo(PVLActionTopicRouter& text);

    // ---- key names and typing (PVLTextActions.cpp)
    QString characterForKey(quint16 keyCode) const;
    quint16 keyCodeForCharacter(const QString& character) const;
    QString createStringForKey(quint16 keyCode) const;
    // Types the text key by key (zero-width spaces left out), one key-down and key-up per
    // character (a character outside the basic plane is one character), pausing `delay`
    // microseconds after each.
    void typeString(const QString& text, qint64 delayMicroseconds = 0);
    // The modifiers the phone remote holds (flag bits).
    enum class RemoteModifier
    {
        Cmd,
        Shift,
        Ctrl,
        Opt,
        Fn
    };
    void enableRemoteModifier(RemoteModifier modifier);
    void disableRemoteModifier(RemoteModifier modifier);
    quint64 remoteFlags() const { return m_remoteFlags.load(); }
    void resetModifierState();

    // ---- pasting (PVLTextActions_Paste.cpp)
    void customTypePaste(Gesture* row);
    void pasteString(const QString& text, qint64 moveLeft = 0, bool typeInsteadOfPaste = false);
    void pasteAttributedString(const PVLAttributedString& text, qint64 moveLeft);
    QString replacePVLPlaceholdersInString(const QString& text, const QString& clipboardText);
    // Puts the saved clipboard back kRestoreDelay seconds from now, unless a paste comes
    // first.
    void resetState();
    void parallelsPasteWarningMT();
    std::optional<pvl::PasteboardItems> clipboardDump() const;
    QString clipboardString() const;

    // ---- selection, URLs and web views (PVLTextActions_Web.cpp)
    // The selected text, copied through the clipboard, which is then put back; empty
    // when the copy did not change the clipboard in time.
    QString selectionToClipBoard();
    void openURL(const QString& text);
    void oneFingerSearch();
    void customResizeAndMove(Gesture* row);
    void showFloatingWebViewWithConfig(Gesture* row);
    // The URL of a text in which every "%@" stands for the selection (encoded as one
    // query component); invalid when none can be made.
    static QUrl urlWithSelection(const QString& text, const QString& selection);
    static QUrl searchURL(const QString& host, const QString& query);
    static QVariantMap floatingWebViewSettings(const Gesture* row);

private:
    PVLTextPlaceholders::Sources placeholderSources();
    void cancelPendingRestore();
    // Arms the restore of the saved clipboard (under m_clipMutex).
    void scheduleRestore(quint64 generation, double waited);
    // Saves the clipboard when nothing is saved; the saved clipboard's text.
    QString saveClipboardOnce();
    void sendPasteKeystrokeAndMoveLeft(qint64 moveLeft);
    void moveLeft(qint64 count);
    // The binding of cmd with the key that types the character (the ANSI key when the
    // layout has none).
    QString commandBinding(const QString& character, int ansiKey) const;

    PVLActions& m_actions;
    PVLActionsNeighbours m_n;
    std::atomic<quint64> m_remoteFlags{0};

    mutable std::mutex m_clipMutex;
    std::optional<pvl::PasteboardItems> m_clipboardDump;
    QString m_clipboardString;
    pvl::Timer m_restore;
    quint64 m_restoreGeneration = 0;
    // The count of served clipboard requests when the last paste was posted.
    qint64 m_servedBeforePaste = -1;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
