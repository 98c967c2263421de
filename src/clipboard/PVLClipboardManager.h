#pragma once

#include "clipboard/PVLClipboardItem.h"
#include "platform/core/Clock.h"
#include "platform/desktop/Accessibility.h"
#include "platform/pasteboard/Pasteboard.h"

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PVLClipboardCoreData;
class PVLClipboardManagerWC;

// What the clipboard manager asks of the rest of the program. An empty function answers
// no, zero or nothing.
struct PVLClipboardManagerNeighbours
{
    // ---- the context tracker
    // Whether a trigger of the configuration uses the clipboard manager.
    std::function<bool()> clipboardManagerUsed;
    // The program is switched off for the frontmost app or for all apps.
    std::function<bool()> pvlDisabled;
    // The frontmost app's settings switch the clipboard manager off.
    std::function<bool()> clipboardManagerDisabled;
    std::function<QString()> frontmostApp;
    std::function<qint64()> currentPid;
    // ---- window management: screen frames in top-left coordinates (a null rectangle
    // when there is no such screen)
    std::function<QRectF()> screenRectForMonitorThatContainsActiveWindow;
    std::function<QRectF()> screenRectForMonitorThatContainsMouse;
    std::function<QRectF()> screenRectForMainMonitor;
    // The focused window of an application element.
    std::function<std::optional<pvl::AXElement>(const std::optional<pvl::AXElement>&)> getCurrentlyFocusedWindowForApp;
    // ---- the action engine
    // Posts a binding ("55,9": command+V) as synthetic key events.
    std::function<void(const QString& binding)> performShortcutForBinding;
    // The key code of a character in the current layout; 0xFFFF when no key makes it.
    std::function<quint16(const QString& character)> keyCodeForCharacter;
    // Types the text as key events, line by line, without the pasteboard.
    std::function<void(const QString& text)> typeText;
    // ---- the desktop
    // Puts the items into the PRIMARY selection (the mouse selection), for the
    // applications that paste only that.
    std::function<void(const pvl::PasteboardItems& items)> setPrimarySelection;
    // ---- the application
    // A menu of the program is open: the poll timer does not fire while it is.
    std::function<bool()> menuTracking;
};

// The clipboard manager: records every new content of the general pasteboard (polled
// every 1.4 s on the program's clock) into the clipboard history, shows the clipboard
// window over the app the user works in and pastes clips back into it. Main thread only.
class PVLClipboardManager
{
public:
    static constexpr double kPollInterval = 1.4;
    static constexpr double kPauseBetweenItems = 0.34;
    static constexpr double kForwardDelay = 0.3;
    // How long an application has to read a pasted content before the clipboard gets its
    // earlier content back.
    static constexpr double kRestoreDelay = 0.5;
    // The key code of the "v" key of the ANSI layout: the paste key where the layout has
    // no key for "v".
    static constexpr quint16 kANSIVKeyCode = 9;
    // Contents larger than this many bytes are not recorded (default 32 MiB).
    static constexpr const char* kMaxClipBytesKey = "PVLClipboardMaxClipBytes";
    static constexpr qint64 kDefaultMaxClipBytes = qint64(32) << 20;
    static constexpr const char* kRecordConcealedTypesKey = "PVLRecordConcealedTypes";
    // A digest of the last content copied in an app whose copies are kept out of the
    // history: the same content found later (after a restart) is not recorded either.
    static constexpr const char* kExcludedContentKey = "PVLClipboardExcludedContent";
    static constexpr const char* kMonitorKey = "PVLClipboardManagerMonitor";
    static constexpr const char* kOnTopKey = "PVLCMOnTop";
    static constexpr const char* kPasteWhenTriggeringAgainKey = "PVLPasteWhenTriggeringClipboardAgain";
    static constexpr const char* kDisableNewlinePasteKey = "PVLDisableNewlinePaste";
    // Password managers of the desktop mark their copies with this target and value.
    static constexpr const char* kPasswordManagerHintType = "x-kde-passwordManagerHint";
    static constexpr const char* kPasswordManagerHintSecret = "secret";

    // The one manager of the program, made on first use with the neighbours installed
    // by setSharedNeighbours (none: it records nothing).
    static PVLClipboardManager& sharedInstance();
    static PVLClipboardManager* existingInstance();
    static void setSharedNeighbours(PVLClipboardManagerNeighbours neighbours);

    // Starts the poll timer; the store is the program's one unless another is given.
    explicit PVLClipboardManager(PVLClipboardManagerNeighbours neighbours, PVLClipboardCoreData* store = nullptr);
    ~PVLClipboardManager();
    PVLClipboardManager(const PVLClipboardManager&) = delete;
    PVLClipboardManager& operator=(const PVLClipboardManager&) = delete;

    // ---- polling
    void checkForPasteboardChanges() { checkForPasteboardChanges(false); }
    // One poll; forced, a copy made inside the clipboard window is recorded too.
    void checkForPasteboardChanges(bool force);
    // Treats the pasteboard's present content as handled.
    void increaseChangeCount();
    bool refreshDisabled() const { return m_refreshDisabled; }
    void setRefreshDisabled(bool disabled) { m_refreshDisabled = disabled; }
    qint64 lastChangeCount() const { return m_lastChangeCount; }

    // ---- the window
    // Shows the window; when it is already the key window, pastes its selection or hides
    // it (by the user default kPasteWhenTriggeringAgainKey).
    void showClipboardManagerWindow();
    // Closes the window and gives the focus back to the app and window it was shown over.
    void hideClipboardManagerWindow();
    // Remembers the frontmost app and its focused window (not this program's own).
    void savePid();
    void instantiateOverviewVC();
    PVLClipboardManagerWC* clipboardWC() const { return m_clipboardWC.get(); }
    bool clipboardWindowVisible() const;
    qint64 previousPid() const { return m_previousPid; }
    QRectF previousScreenFrame() const { return m_previousScreenFrame; }

    // ---- pasting
    // After delay seconds: runs copyBlock (it fills the general pasteboard), then sends
    // command+V or types the pasteboard's text, Return when newLine asks for it, and runs
    // finishBlock; when count > 1, finishBlock and every further paste wait for a pause
    // of kPauseBetweenItems first. Returns at once.
    void paste(qint64 count, double delay, std::function<void()> copyBlock, bool newLine, bool type,
               std::function<void()> finishBlock = {});
    // The same paste of one item, after which the clipboard gets back what it held before
    // (once the application had kRestoreDelay to read the pasted content, and unless
    // something else was copied meanwhile). Pastes that follow each other before the
    // restore keep the first content to give back; neither the pasted content nor the
    // restore enter the history.
    void pasteRestoringClipboard(double delay, std::function<void()> copyBlock, bool type,
                                 std::function<void()> finishBlock = {});
    // Pastes the text into the frontmost application with its paste chord, leaving the
    // user's clipboard as it was (the strip's emoji).
    void pasteString(const QString& text);
    bool restorePending() const { return m_clipboardToRestore.has_value(); }
    // Pastes rows of the list ("1,3": counted from 1) by option (1 paste, 2 plain text,
    // 3 type, 4 one line, 5 file, 6 copy only) through the window's list; without a
    // window yet, makes it and forwards kForwardDelay seconds later.
    void pasteItems(const QString& rows, qint64 option);
    // Pastes what the clipboard holds into the frontmost application with the chord it
    // takes (terminals differ from the rest; see PVLPasteShortcut).
    void pasteIntoFrontApplication();

    // ---- history
    void clearAllHistory();
    void removeLastObjectNotFavorite();
    // Stores an in-memory record as a clip.
    void addPVLClipboardItemToDumps(const PVLClipboardItem& item);
    // Kept for callers of the history kept in memory, which the store replaced: they
    // write a log line or do nothing.
    void persistClipboardHistory();
    QList<PVLClipboardItem> getPasteboardDumpsCopy() const { return {}; }
    void deleteItem(const PVLClipboardItem&) { }
    void moveItemToTop(const PVLClipboardItem&) { }
    void addCompositionItem(const PVLClipboardItem&) { }

    PVLClipboardCoreData& store() const { return *m_store; }
    const PVLClipboardManagerNeighbours& neighbours() const { return m_n; }

private:
    struct PasteJob
    {
        qint64 count = 0;
        std::function<void()> copyBlock;
        bool newLine = false;
        bool type = false;
        std::function<void()> finishBlock;
        bool restore = false;
    };
    void schedulePaste(double delay, std::shared_ptr<PasteJob> job);
    void runPaste(const std::shared_ptr<PasteJob>& job);
    void scheduleRestore();
    // Whether the first item of what the pasteboard offers is marked as another
    // program's secret, generated or transient content.
    static bool isConcealed(const pvl::PasteboardItems& live);
    QRectF referenceRect() const;
    void placeWindow(const QRectF& screen);
    // The rules of the history for what a poll read at the change count: recorded, or
    // noted as handled.
    void recordCopy(const pvl::PasteboardItems& live, qint64 count, bool force, const QString& front,
                    const QDateTime& now);
    qint64 maxClipBytes() const;
    quint16 pasteKeyCode();

    PVLClipboardManagerNeighbours m_n;
    PVLClipboardCoreData* m_store;
    // No count was handled yet, so the first poll records what the pasteboard holds
    // (the desktop's count starts at 0 with a content already there).
    qint64 m_lastChangeCount = -1;
    qint64 m_previousPid = 0;
    QRectF m_previousScreenFrame{0, 0, 0, 0};
    std::optional<pvl::AXElement> m_lastActiveWindow;
    bool m_refreshDisabled = false;
    bool m_toldMissingPasteKey = false;
    // Until then the pause after an item of a multi-item paste holds further pastes back.
    double m_pasteFreeAt = 0;
    // What the clipboard held before a paste that gives it back, until it is back.
    std::optional<pvl::PasteboardItems> m_clipboardToRestore;
    pvl::Timer m_restoreTimer;
    qint64 m_pastedChangeCount = -1;
    std::unique_ptr<PVLClipboardManagerWC> m_clipboardWC;
    pvl::Timer m_pasteboardWatchTimer;
    pvl::Pasteboard* m_observedPasteboard = nullptr;
    int m_changeObserver = 0;
    bool m_pollPending = false;
    // A read of the pasteboard is on its way; a change seen meanwhile is looked at after.
    bool m_reading = false;
    bool m_changedWhileReading = false;
    bool m_forceAfterRead = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
