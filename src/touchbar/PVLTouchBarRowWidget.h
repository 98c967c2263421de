#pragma once

#include "platform/core/NotificationCenter.h"
#include "touchbar/PVLTagView.h"
#include "touchbar/PVLTouchBarWidgetFactory.h"

#include <QPointer>
#include <QVariantMap>

#include <array>

class Gesture;
class QScrollArea;

// The common part of the bar's application rows (the Dock and the app switcher): the
// trigger and its item settings (read again when they change), the widget width taken
// once from "PVLTBWidgetWidth", a tag view of that width and 32 high holding a
// horizontally scrolling content view (500 by 32 until the first rebuild), and a rebuild
// (updateApps) whenever the view enters a parent, the frontmost application changes
// ("PVLAppChanged"), another window takes the focus, or an application launches or
// quits. Main thread.
class PVLTouchBarRowWidget : public PVLTouchBarWidgetController, public PVLTagViewDelegate
{
    Q_OBJECT
public:
    static constexpr double kHeight = 32;

    explicit PVLTouchBarRowWidget(Gesture* row);
    ~PVLTouchBarRowWidget() override;

    QVariantMap json() const { return m_json; }
    void setJson(const QVariantMap& json) { m_json = json; }
    Gesture* gesture() const { return m_gesture; }
    int width() const { return m_width; }
    // Made with the view.
    QScrollArea* scrollView() const { return m_scrollView; }
    QWidget* scrollViewContent() const { return m_scrollViewContent; }

    QWidget* view() override;
    void didMoveToSuperview(PVLTagView* view) override;
    bool updateJSON(const QString& uniqueIdentifier);

protected:
    // After the view is made.
    virtual void viewDidLoad() { }
    virtual void appLaunched() { updateApps(); }
    virtual void appQuit() { updateApps(); }
    // The view is on the bar (in a parent).
    bool inSuperview() const;
    // The boolean reading of an item setting.
    bool settingIsTrue(const QString& key) const;
    // Removes the content's children, deleting those the keep test refuses.
    template <typename Keep> void clearContent(Keep keep);
    void setContentWidth(double width);

private:
    QVariantMap m_json;
    Gesture* m_gesture = nullptr;
    int m_width = 0;
    QPointer<PVLTagView> m_view;
    QScrollArea* m_scrollView = nullptr;
    QWidget* m_scrollViewContent = nullptr;
    std::array<pvl::ScopedObserver, 5> m_observers;
};

template <typename Keep> void PVLTouchBarRowWidget::clearContent(Keep keep)
{
    if (!m_scrollViewContent)
        return;
    for (QWidget* child : m_scrollViewContent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        child->hide();
        child->setParent(nullptr);
        if (!keep(child))
            delete child;
    }
}
