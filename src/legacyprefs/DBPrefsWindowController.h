#pragma once

#include "platform/desktop/Desktop.h"

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QStringList>

#include <optional>

class PVLPreferencesWindow;
class QAction;
class QToolBar;
class QVBoxLayout;

// The window of toolbar pages: each toolbar item shows one page (a view) in the window's
// content; switching pages resizes the window to the page (or to the size last used with
// it) and keeps the window's top edge in place. Subclasses add the pages.
class DBPrefsWindowController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kContentWidth = 1015;
    static constexpr int kContentHeight = 500;
    static constexpr int kMinimumHeight = 400;
    static constexpr const char* kToolbarIdentifier = "DBPreferencesToolbar";
    static constexpr const char* kTriggersPage = "Gestures/Triggers";
    static constexpr const char* kFlexibleSpace = "NSToolbarFlexibleSpaceItemIdentifier";
    static constexpr const char* kAdvancedToggle = "AdvancedToggle";

    DBPrefsWindowController();
    ~DBPrefsWindowController() override;

    // "Preferences" on the systems the program presents as (10.10 and later).
    static QString nibName(bool runningOnYosemite = true);

    // The window frame for a page, in desktop coordinates with the origin at the top
    // left: the size last used with the page when there is one, else the page's size plus
    // the window's toolbar height; the left and top edges stay where they are.
    static QRect frameForPage(const QRect& windowFrame, int chromeHeight, const QSize& pageSize,
                              const std::optional<QSize>& rememberedSize);
    // The triggers page's height when it is shown first: 600 on a screen whose visible
    // frame is taller than 700, else (also without screens) 450.
    static int firstTriggersPageHeight(const QList<pvl::Screen>& screens);

    PVLPreferencesWindow* window();
    bool isWindowLoaded() const;
    virtual void showWindow();

    // ---- for subclasses
    virtual void setupToolbarSimple() { }
    virtual void setupToolbarAdvanced() { }
    void addView(QWidget* view, const QString& label, const QIcon& image);
    void addView(QWidget* view, const QString& label);
    void addSpace(int width);
    void addAdvancedToggle(QWidget* view);
    void reset();
    // Empties the identifier, view and item lists before a layout is built.
    void clearToolbarItems();
    virtual void closeAttachedWindow() { }
    // Switches to the page on the next turn of the main queue.
    virtual void displayViewForIdentifier(const QString& identifier, bool animate = false);
    void toggleActivePreferenceView(QAction* item);
    QRect frameForView(QWidget* view, const QString& identifier) const;

    const QStringList& toolbarIdentifiers() const { return m_toolbarIdentifiers; }
    QWidget* viewForIdentifier(const QString& identifier) const { return m_toolbarViews.value(identifier); }
    QString currentIdentifier() const { return m_currentIdentifier; }
    QWidget* contentSubview() const { return m_contentSubview; }
    QToolBar* toolbar() const { return m_toolbar; }
    const QHash<QString, QRect>& viewSizes() const { return m_viewSizes; }
    bool crossFade = true;
    bool shiftSlowsAnimation = true;
    bool didAlreadyShow() const { return m_didAlreadyShow; }

protected:
    // Makes the window (once); subclasses add their set-up after calling it.
    virtual void windowDidLoad();
    // Forgets the window (the controller's end).
    void releaseWindow();

private:
    void switchPage(const QString& identifier);
    void buildToolbar();

    QPointer<PVLPreferencesWindow> m_window;
    QWidget* m_contentSubview = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
    QToolBar* m_toolbar = nullptr;
    QStringList m_toolbarIdentifiers;
    QHash<QString, QWidget*> m_toolbarViews;
    QHash<QString, QAction*> m_toolbarItems;
    QHash<QString, QRect> m_viewSizes;
    QString m_currentIdentifier;
    QPointer<QWidget> m_currentView;
    bool m_didAlreadyShow = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
