#pragma once

#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "scripting/PVLTouchBarPlugin.h"
#include "touchbar/PVLTouchBarBuild.h"
#include "touchbar/PVLTouchBarButton.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

#include <memory>

class PVLTouchBarHost;
class PVLTouchBarWidgetController;
class PVLTouchBarWidgetFactory;
class QWidget;

// The bar's items made from the stored Touch Bar triggers: which rows show for the
// frontmost app and the keys held now, one view per row (a button, a widget's view, a
// plug-in's view) cached by the trigger's uniqueIdentifier, laid out by hand in the left,
// scroll and right areas of the controller's container; taps on the items, the ESC
// button, and the groups that replace the bar's items until they are closed.
// Main thread; delayed steps run on the program's clock.
class PVLTouchBarItemBuild : public PVLTouchBarBuild, private PVLTouchBarPluginDelegate
{
public:
    // Tags of the views the build places.
    static constexpr qint64 kLeftAreaTag = 1234;
    static constexpr qint64 kScrollAreaTag = 1111;
    static constexpr qint64 kRightAreaTag = 3333;
    static constexpr qint64 kControlStripTag = 12345;
    static constexpr double kAreaHeight = 30;
    // Where the container slides to while a group opens or closes.
    static constexpr double kSlideOutX = 1085;
    static constexpr double kSlideSeconds = 0.2;

    PVLTouchBarItemBuild(PVLTouchBarHost& host, PVLTouchBarWidgetFactory& widgets);
    ~PVLTouchBarItemBuild() override;

    // ---- PVLTouchBarBuild
    void attach(PVLTouchBarCenter* center) override;
    void resetTouchBar() override;
    void appChanged() override;
    void setupTouchBarForCurrentApplication(bool reset) override;
    void setupTouchBarForCurrentApplicationWithGestures(const QList<Gesture*>& rows, bool reset) override;
    QList<Gesture*> currentButtonGestures() override;
    QList<Gesture*> currentControlStripButtons() override;
    void showGroupForGesture(Gesture* group, bool forceRefresh) override;
    void updateFramesAfterWidgetChange() override;
    QImage resizedIconForGesture(Gesture* row, const QVariantMap& settings) override;
    void configureTouchBarButton(PVLTouchBarButton* button, Gesture* row, const QVariantMap& settings) override;

    // The build itself, for the rows (or, with a group, the group's items).
    void setupTouchBarForCurrentApplication(bool reset, const QList<Gesture*>& rows, Gesture* group);
    // The modifier-key visibility filter with the keys held now.
    QList<Gesture*> enabledAndModifiedGestures(const QList<Gesture*>& rows);

    // ---- the rules as data
    // The visibility filter for a held mask (-1: nothing held).
    static QList<Gesture*> enabledAndModifiedGestures(const QList<Gesture*>& rows, qint64 held);
    // A group's items for a held mask, with the top-level rows merged into every group.
    static QList<Gesture*> groupItems(const QList<Gesture*>& children, const QList<Gesture*>& topLevel, qint64 held);
    // The ESC key's binding with the held modifiers in front ("58,56,53").
    static QString escBinding(qint64 held);
    // Whether an item of the type with placement 0 goes to the left area.
    static bool placedLeftByType(qint64 type);
    // Whether an item of the type is shown without a name.
    static bool shownWithoutName(qint64 type);
    // The rows in bar order: by displayOrder, then order.
    static QList<Gesture*> sortedForBar(QList<Gesture*> rows);

    // ---- taps
    void triggerAction(PVLTouchBarButton* sender) override;
    void esc();
    void showGroupWithName(const QString& name);
    void closeGroup();

    // ---- state, for the controller's views and tests
    PVLTouchBarButton* escButton() const { return m_escButton.data(); }
    PVLTouchBarButton* globalButton() const { return m_globalButton.data(); }
    PVLTouchBarButton* noGesturesButton() const { return m_noGesturesButton.data(); }
    PVLTouchBarButton* pvlButton() const { return m_pvlButton.data(); }
    double lastXStartPosition() const { return m_lastXStartPosition; }
    double lastXStart() const { return m_lastXStart; }
    double lastXStartPositionStaticRight() const { return m_lastXStartPositionStaticRight; }
    bool groupClosing() const { return m_groupClosing; }
    // Whether the view is on the bar (in one of its areas).
    bool isOnBar(const QWidget* view) const;
    // The tag a placed view carries.
    static qint64 tagOf(const QWidget* view);

private:
    struct Areas
    {
        double left = 0;
        double scroll = 0;
        double right = 0;
    };

    // PVLTouchBarPluginDelegate
    void executeAssignedPVLActions(PVLTouchBarPlugin* sender) override;
    void updateWithString(const QString& text, PVLTouchBarPlugin* sender) override;

    // One row's view: cached, or made now (null when none can be made).
    QWidget* viewForRow(Gesture* row, const QVariantMap& settings);
    QWidget* makeView(Gesture* row, const QVariantMap& settings, const QImage& icon);
    QWidget* makePluginView(Gesture* row, const QImage& icon);
    PVLTouchBarButton* makePlainButton(Gesture* row, const QVariantMap& settings, const QImage& icon);
    // Places the view in its area and grows the area's offset.
    void place(Gesture* row, QWidget* view, const QVariantMap& settings, Areas& areas);
    // The fixed buttons; the left offset after them.
    double placeFixedButtons(bool showNotice);
    void frameAreas(const Areas& areas);
    void reframeFromLastLayout();
    void scheduleRightAreaPlacement();
    void runRelayout();
    // Takes a view off the bar (it stays cached).
    void takeOffBar(QWidget* view);
    void putInto(QWidget* view, QWidget* parent);
    // Keeps an object the build made for the row until the row's settings change.
    void own(const QString& uuid, QObject* object);
    void dropOwned(const QString& uuid);
    void deleteRetired();
    PVLTouchBarButton* fixedButton(QPointer<PVLTouchBarButton>& slot, const QString& title,
                                   std::function<void()> action);
    void hapticTap();
    void later(double seconds, std::function<void(PVLTouchBarItemBuild&)> fn);
    pvl::Timer laterTimer(double seconds, std::function<void(PVLTouchBarItemBuild&)> fn);
    void animateClosing();

    PVLTouchBarHost& m_host;
    PVLTouchBarWidgetFactory& m_widgets;
    PVLTouchBarCenter* m_center = nullptr;

    // Views taken off the bar wait here (hidden), so they keep an owner. The fixed buttons
    // live wherever they are put and go with the build.
    std::unique_ptr<QWidget> m_parking;
    QHash<QString, QList<QPointer<QObject>>> m_owned;
    // What was made for rows whose settings changed, deleted when the bar is built anew.
    QList<QPointer<QObject>> m_retired;
    // Plug-in instances by their trigger's uniqueIdentifier.
    QHash<QString, std::shared_ptr<PVLTouchBarPlugin>> m_plugins;
    // Views a plug-in made and keeps: never deleted here.
    QList<QPointer<QWidget>> m_foreignViews;

    QPointer<PVLTouchBarButton> m_escButton;
    QPointer<PVLTouchBarButton> m_globalButton;
    QPointer<PVLTouchBarButton> m_noGesturesButton;
    QPointer<PVLTouchBarButton> m_pvlButton;

    double m_lastXStartPosition = 0;
    double m_lastXStart = 0;
    double m_lastXStartPositionStaticRight = 0;
    double m_lastFrameUpdate = -1e9;
    pvl::Timer m_updateFramesBlock;
    pvl::Timer m_rightAreaTimer;
    pvl::Timer m_resetTimer;
    bool m_groupClosing = false;

    pvl::ScopedObserver m_itemObserver;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
