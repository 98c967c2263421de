#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

class APP;
class Gesture;
class PVLActionTable;
class PVLWindowEngine;
class QColor;
class QObject;
class QWidget;
class WindowController;
namespace pvl {
class ManagedObject;
class ObjectContext;
} // namespace pvl

// The legacy window's one-thing buttons, menu items and fields: adding apps and startup
// applications, snap areas, colours, sync, the login item and update feed, the Live View,
// the store chooser, the remote switch and password, trigger links, documentation pages,
// and the commands that do nothing. The window owns one; everything runs on the main
// thread.
class PVLLegacySmallCommands
{
public:
    // Sender tags of the colour wells.
    enum ColorTag
    {
        kPreviewBackground = 1,
        kPreviewBorder = 2,
        kDrawingStroke = 3,
        kDrawingBackground = 4
    };
    // Sender tags of the trigger-link menu items (any other tag: the trigger's link).
    enum LinkTag
    {
        kWidgetRefreshLink = 1,
        kUniqueIdentifier = 2,
        kCopyTriggers = 3,
        kPasteTriggers = 4,
        kTriggerLink = 0
    };

    static constexpr const char* kNoBundleIdentifier = "error_no_bundle_identifier";
    // What marks a startup application's row.
    static constexpr const char* kStartupApplicationMark = "Plugin";
    static constexpr const char* kClickedOnNowAvailableImageKey = "clickedOnNowAvailableImage";
    // The remote app's web page and its store page; a click on either sets the key above.
    static constexpr const char* kRemoteAppPageURL = "https://pivolan.app/pivolan-remote/";
    static constexpr const char* kRemoteAppStoreURL = "https://pivolan.app/pivolan-remote/store/";
    static constexpr const char* kCommunityURL = "https://pivolan.example/community";

    explicit PVLLegacySmallCommands(WindowController& window);
    ~PVLLegacySmallCommands();

    // Registers the commands that take no sender value in the window's operations.
    void registerOperations(PVLActionTable& table);

    // ---- apps
    // A menu item's represented object: a pvl::RunningApplication; nothing without one.
    APP* chooseAppFromRunningApps(const QVariant& representedObject);
    // The open panel of one application; on OK the chosen application is added.
    void chooseNewApp();
    // The same open panel; the chosen application becomes a startup application.
    void selectStartupApplication();
    // Adds the application at the path as a startup application, saves and starts it.
    APP* addStartupApplication(const QString& path);
    // The startup applications (the startup-application array controller's content).
    QList<APP*> startupController() const;

    // ---- snap areas
    void selectSnapArea();
    void saveSelectedDragPoint(pvl::ManagedObject* dragPoint);
    void importSnapAreas();
    void resetSnapAreas();

    // ---- drawings and colours
    void setColor(int tag, const QColor& color);
    void enableDrawing();

    // ---- cloud sync
    void enableSync(bool on);
    void deleteCloudData();
    void resetSyncState();

    // ---- program and system
    void synchronizeLoginItem();
    void setlaunchOnStartup();
    void setUpdateURL();
    void disableAutoUpdates(bool automaticChecks);
    void openKeyboardPrefpane();
    void installPrefPane();
    void showTouchWindow();
    PVLWindowEngine* touchViewWC() const { return m_touchViewWC.get(); }
    // The store chooser's new selection (empty: none).
    void comboBoxSelectionDidChange(const QString& selectedValue);
    void changeStore();
    void showCMDClickWarning();
    static QString stringByGeneratingUUID();
    // Clears the delegate, target and data source of every view below the view, depth
    // first, so that none calls a controller that is going away.
    static void listSubviewsOfView(QWidget* view);

    // ---- remote app
    void disablePVLRemote(bool on);
    void changedPassword(const QString& password);

    // ---- trigger links: runs later on the main queue, for the selected row
    void copyLinkToTrigger(int tag);
    // The text a link tag puts on the pasteboard for the row; empty for the copy and
    // paste tags and without a row.
    static QString linkTextForTag(int tag, const Gesture* row);

    // ---- web pages
    void showDrawingInstructions();
    void showMouseButtonInstructions();
    void openSiriRemoteDocumentation();
    void showSnapAreaHelpy();
    void openCommunity();
    void reportBug();
    void donate();
    void clickedOnNowAvailableImage();
    // Opens the address in the sender's alternate title; only web addresses (http and
    // https) are opened. Whether one was opened.
    bool openButtonURL(const QObject* sender);

    // ---- commands without effect
    static bool importPresetFromFolder() { return false; }

private:
    pvl::ObjectContext* context() const;
    void save() const;
    APP* insertApp(const QString& name, const QString& bundleIdentifier);

    WindowController& m_window;
    std::shared_ptr<PVLWindowEngine> m_touchViewWC;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
