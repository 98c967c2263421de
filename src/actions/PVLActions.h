#pragma once

#include "actions/PVLActionNumbers.h"
#include "actions/PVLActionTopics.h"
#include "app/PVLSystemVersion.h"
#include "dispatch/PVLActionEngine.h"
#include "dispatch/PVLKeyCombo.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/events/SyntheticEvent.h"

#include <QHash>
#include <QPointF>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class PivolanAppDelegate;
class PVLShortcutter;
namespace pvl {
class ObjectContext;
}

// What the action primitives reach (none owned). A missing topic or neighbour makes the
// operations that need it do nothing; the common tail still runs.
struct PVLActionsNeighbours
{
    std::array<PVLActionTopic*, kPVLActionTopicCount> topics{};
    PVLScriptActions* scripts = nullptr;
    PVLEventTapSwitches* taps = nullptr;
    PVLShortcutContext* context = nullptr;
    PVLTrackpadActions* trackpad = nullptr;
    const PVLTrackpadPreferences* trackpadPreferences = nullptr;
    // The dispatcher (named triggers, running a row) and the application delegate
    // (version flags, status item, variables, the store).
    PVLShortcutter* dispatcher = nullptr;
    PivolanAppDelegate* delegate = nullptr;

    PVLActionTopic* topic(PVLActionTopicId id) const { return topics[size_t(id)]; }
    void setTopic(PVLActionTopicId id, PVLActionTopic* t) { topics[size_t(id)] = t; }
};

// The settings the primitives mirror from the user defaults; published as a whole, so
// a reader on any thread sees one consistent set.
struct PVLActionSettings
{
    qint64 hideAllBehavior = -1;
    bool alternateCMDClick = false;
    bool autoDismiss = false;
    qint64 zoomAmount = 0;
    double pvrMouseSpeed = 0;
    double pvrScrollSpeed = 0;
    double siriMouseSpeed = 0;
    double siriScrollSpeed = 0;
};

// The action primitives (the dispatcher's `perform`): turns an action number into its
// one operation, posts keyboard shortcuts and plain clicks, and keeps the system-version
// flags and the settings the actions read. Created and used on the main thread;
// performActionReal and the settings may be used from any thread.
class PVLActions : public PVLActionEngine
{
public:
    // Sets the object up (the order is that of the program's start; see
    // PVLActions_Setup.cpp).
    explicit PVLActions(const PVLActionsNeighbours& neighbours);
    ~PVLActions() override;
    PVLActions(const PVLActions&) = delete;
    PVLActions& operator=(const PVLActions&) = delete;

    // ---- PVLActionEngine
    void setupWithSource(PVLEventSource* source) override;
    void performActionReal(qint64 action, Gesture* info, const QList<Gesture*>& remaining,
                           const PVLReply& reply) override;
    void performShortcutForBinding(const QString& binding, bool upThemNot) override;
    quint16 keyCodeForCharacter(const QString& character) override;
    void tabletMoveToX(double x, double y) override;
    void showHUDForGesture(Gesture* row) override;
    void clicked() override;

    // ---- action dispatch (PVLActions.cpp)
    // A point written "{x, y}" (as the action rows and the defaults keep points);
    // nothing for any other text.
    static std::optional<QPointF> pointFromString(const QString& text);
    // Action 49 for a plain path: opens it, or writes the attached content first.
    void openPath(const QString& pathText, const QByteArray* content);

    // ---- keyboard shortcuts and clicks (PVLActions_Shortcuts.cpp)
    static PVLKeyCombo hotkeyForBinding(const QString& binding);
    void performShortcutForBinding(const QString& binding) { performShortcutForBinding(binding, false); }
    void performShortcutForBinding(const QString& binding, bool upThemNot, bool noDelay);
    void performShortcutForBindingParallels(const QString& binding, bool upThemNot);
    void performNewStyleShortcutForBinding(const QString& binding);
    bool upThemAll(quint64 flags);
    void downThemAgain(quint64 flags);
    void leftMouseDown();
    void leftMouseUp();
    void leftMouseDownForSpaceSwitch();
    void middleMouseDown() override;
    void middleMouseUp() override;
    void rightMouseDown() override;
    void rightMouseUp() override;
    void releaseSyntheticModifiers(quint64 mask) override;
    void toggleClicking() { }

    // ---- set-up, version and settings (PVLActions_Setup.cpp)
    static pvl::SystemVersion getSystemVersion();
    static QString deviceInfo();
    QString getSerialNumber() const;
    const PVLSystemVersion::Rule& versionRule() const { return m_versionRule; }
    // The recorded gesture events loaded for this system (none where the application
    // carries no recordings).
    const QHash<int, pvl::SyntheticEvent>& gestureTemplates() const { return m_templates; }
    void userDefaultsChanged();
    void initHideAllScript();
    QString hideAllScript() const;
    std::shared_ptr<const PVLActionSettings> settings() const;
    void getTrackpadSettings();
    void disableAppleGestureWithNames(const QStringList& names);
    void enableAppleGestureWithNames(const QStringList& names);
    void resetPinch();
    // Calls a handler of a script through the runner services (see PVLScriptActions).
    void runAppleScriptInBackgroundFunction(const QString& source, const QString& function,
                                            const QVariantList& arguments, bool useJS, const PVLReply& reply)
    {
        if (m_n.scripts)
            m_n.scripts->runAppleScriptInBackgroundFunction(source, function, arguments, useJS, reply);
        else if (reply)
            reply(QVariant());
    }
    // The script runners (null when none are installed).
    PVLScriptActions* scripts() const { return m_n.scripts; }
    void triggerActionForMachineWithSerialNumber(const QString& serialNumber);
    qint64 lastPerformedAction() const { return m_lastPerformedAction; }
    void setLastPerformedAction(qint64 action) { m_lastPerformedAction = action; }
    qint64 oldPanningMode() const { return m_oldPanningMode; }
    double clickTimeD() const { return m_clickTimeD; }

private:
    // ---- dispatch
    QVariant topicPerform(PVLActionTopicId topic, const QString& name, const QVariantList& args = {},
                          Gesture* row = nullptr);
    void runEntry(const PVLActionNumbers::Entry& entry, qint64 action, Gesture* row, const PVLReply& reply,
                  bool& replyLater);
    void runInline(qint64 action, Gesture* row, const PVLReply& reply, bool& replyLater);
    void runScript(qint64 action, Gesture* row, const PVLReply& reply, bool& replyLater);
    void runShellTask(Gesture* row, const PVLReply& reply, bool& replyLater);
    void sendShortcutToSpecificApp(Gesture* row);
    void showHideSpecificApp(Gesture* row);
    void showHudFromJSON(const QString& json);
    void toggleMenubarIconsHidden();

    // ---- posting
    void pauseTaps();
    void resumeTaps();
    void post(pvl::SyntheticEvent event);
    void postMouse(pvl::SyntheticEvent::Type type, int button, int clickState, bool flagsAsCreated, pvl::EventTap tap);

    // ---- settings
    void applySettingsWhenActive();
    void setAppleGestures(const QStringList& names, int value);
    void readTrackpadDictionaries(PVLTrackpadPreferences::Source source, bool logDrag,
                                  const QString& storeUnderKey = QString());

    PVLActionsNeighbours m_n;
    PVLEventSource* m_source = nullptr;

    PVLSystemVersion::Rule m_versionRule;
    QHash<int, pvl::SyntheticEvent> m_templates;
    double m_clickTimeD = 0.5;
    double m_lastLeftClick = 0;
    quint64 m_pvlRemoteFlags = 0;
    qint64 m_oldPanningMode = 0;
    std::atomic<qint64> m_lastPerformedAction{0};

    mutable std::mutex m_settingsMutex;
    std::shared_ptr<const PVLActionSettings> m_settings;
    QString m_hideAllScript;
    bool m_hasHideAllScript = false;
    std::atomic<bool> m_settingsRead{false};
    // A settings change that came while the user was idle; applied once input resumes.
    std::atomic<bool> m_settingsPending{false};
    std::mutex m_pendingMutex;
    pvl::Timer m_pendingSettingsCheck;
    bool m_trackpadSettingsRead = false;

    pvl::ScopedObserver m_defaultsObserver;
    pvl::Timer m_serialTrigger;
    // Closures queued for later check it, so none runs after the object is gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
