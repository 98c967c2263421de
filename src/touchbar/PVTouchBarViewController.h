#pragma once

#include <QObject>
#include <QPointer>

class PVLCustomTouchBarView;
class QWidget;

// What the bar's view controller tells its delegate (the Touch Bar controller).
class PVTouchBarViewControllerDelegate
{
public:
    virtual ~PVTouchBarViewControllerDelegate() = default;
    virtual void touchBarDidAppear() = 0;
    virtual void touchBarDidDisappear() = 0;
};

// The controller of the view that hosts everything the bar shows. Its view is made on
// first use. When the view is about to appear or disappear, the delegate hears of it
// later on the main queue (after the current pass of the run loop, never inside the
// platform's own appearance callback). Main thread only.
class PVTouchBarViewController : public QObject
{
    Q_OBJECT
public:
    explicit PVTouchBarViewController(QObject* parent = nullptr);
    ~PVTouchBarViewController() override;

    // The view (a PVLCustomTouchBarView with a zero frame), made on first use; owned here.
    QWidget* view();
    bool isViewLoaded() const { return m_view != nullptr; }

    // The delegate is held weakly: it must be a QObject that implements
    // PVTouchBarViewControllerDelegate; without one nothing is called.
    QObject* delegate() const { return m_delegate; }
    void setDelegate(QObject* delegate) { m_delegate = delegate; }

    // Called when the view is shown or hidden.
    void viewWillAppear();
    void viewWillDisappear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadView();
    void tellDelegateLater(void (PVTouchBarViewControllerDelegate::*call)());

    QPointer<QObject> m_delegate;
    PVLCustomTouchBarView* m_view = nullptr;
};
