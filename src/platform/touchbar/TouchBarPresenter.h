#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>

namespace pvl {

// The program's bar as it is handed to the presentation: its identifier and the view
// that carries everything it shows (a widget where one exists; null in tests).
struct TouchBarContent
{
    QString identifier;
    QPointer<QObject> view;
};

// An item of the system tray (the control strip): its identifier and its view.
struct TouchBarTrayItem
{
    QString identifier;
    QPointer<QObject> view;
};

// The system side of the Touch Bar: presenting the program's bar system-modally beside
// or instead of the control strip, minimising it, the program's item in the control
// strip and its presence, mouse activity posted to the bar, the bar's screen size and
// the enabling calls. No call reports a failure: the requests are fire-and-forget.
// Placement 0 shows the bar beside the control strip, 1 at full width without it.
// Main thread only.
class TouchBarPresenter
{
public:
    // The Touch Bar screen, in points.
    static constexpr double kScreenWidth = 1085;
    static constexpr double kScreenHeight = 30;
    // Width of the control strip at the left end of the screen with placement 0.
    static constexpr double kControlStripWidth = 80;

    virtual ~TouchBarPresenter() = default;

    virtual QSizeF screenSize() const = 0;

    // ---- enabling
    virtual void setAllowsTouchesDuringTrackingLoops(bool allow) = 0;
    virtual void enableSystemAppModal(int enable) = 0;
    virtual void setSystemModalShowsCloseBoxWhenFrontMost(int show) = 0;
    virtual void setTouchBarLayoutDirection(const TouchBarContent& bar, int direction) = 0;

    // ---- presentation (the function-bar pair serves earlier systems)
    virtual void presentSystemModalTouchBar(const TouchBarContent& bar, qint64 placement,
                                            const QString& systemTrayItemIdentifier) = 0;
    virtual void minimizeSystemModalTouchBar(const TouchBarContent& bar) = 0;
    virtual void presentSystemModalFunctionBar(const TouchBarContent& bar, qint64 placement,
                                               const QString& systemTrayItemIdentifier) = 0;
    virtual void minimizeSystemModalFunctionBar(const TouchBarContent& bar) = 0;

    // ---- the control strip
    virtual void addSystemTrayItem(const TouchBarTrayItem& item) = 0;
    virtual void removeSystemTrayItem(const TouchBarTrayItem& item) = 0;
    virtual void setControlStripPresenceForIdentifier(const QString& identifier, bool present) = 0;

    // ---- input: a mouse press (1), release (2) or drag (6) at a point of the bar
    virtual void postEventWithMouseActivity(int activity, double x, double y) = 0;
};

// Keeps the state that the calls leave behind and a line for every call, in order, so
// that tests (and a machine without a display) see what the program asked for.
class RecordingTouchBarPresenter : public TouchBarPresenter
{
public:
    QSizeF screenSize() const override { return {kScreenWidth, kScreenHeight}; }

    void setAllowsTouchesDuringTrackingLoops(bool allow) override;
    void enableSystemAppModal(int enable) override;
    void setSystemModalShowsCloseBoxWhenFrontMost(int show) override;
    void setTouchBarLayoutDirection(const TouchBarContent& bar, int direction) override;
    void presentSystemModalTouchBar(const TouchBarContent& bar, qint64 placement,
                                    const QString& systemTrayItemIdentifier) override;
    void minimizeSystemModalTouchBar(const TouchBarContent& bar) override;
    void presentSystemModalFunctionBar(const TouchBarContent& bar, qint64 placement,
                                       const QString& systemTrayItemIdentifier) override;
    void minimizeSystemModalFunctionBar(const TouchBarContent& bar) override;
    void addSystemTrayItem(const TouchBarTrayItem& item) override;
    void removeSystemTrayItem(const TouchBarTrayItem& item) override;
    void setControlStripPresenceForIdentifier(const QString& identifier, bool present) override;
    void postEventWithMouseActivity(int activity, double x, double y) override;

    // Every call so far, one line each ("present 0 com.x", "minimize", "addTray id", ...).
    const QStringList& calls() const { return m_calls; }
    // The calls since the last take, which empties the list.
    QStringList takeCalls();

    // ---- the state the calls left
    // The program's bar is presented and not minimised.
    bool barPresented() const { return m_presented; }
    qint64 placement() const { return m_placement; }
    const TouchBarContent& bar() const { return m_bar; }
    // The item of the control strip, while one is added.
    bool hasTrayItem() const { return !m_trayItem.identifier.isEmpty(); }
    const TouchBarTrayItem& trayItem() const { return m_trayItem; }
    // The last presence set per identifier.
    const QMap<QString, bool>& presences() const { return m_presences; }

protected:
    // Called after every call that changed what is on screen.
    virtual void stateChanged() { }

private:
    void record(const QString& line) { m_calls << line; }
    void present(const TouchBarContent& bar, qint64 placement, const QString& tray, const char* kind);
    void minimize(const TouchBarContent& bar, const char* kind);

    QStringList m_calls;
    bool m_presented = false;
    qint64 m_placement = 0;
    TouchBarContent m_bar;
    TouchBarTrayItem m_trayItem;
    QMap<QString, bool> m_presences;
};

} // namespace pvl
