#pragma once

#include <QPointer>
#include <QWidget>

class PVLTagView;

// What a tag view tells its delegate (the widget controller that owns it), when the
// delegate implements it.
class PVLTagViewDelegate
{
public:
    virtual ~PVLTagViewDelegate() = default;
    virtual void didMoveToSuperview(PVLTagView* view) = 0;
};

// The wrapper view of a widget controller on the bar: a settable tag and a weakly held
// delegate, told whenever the view is put into (or taken out of) a parent, so that the
// widget rebuilds its content when the bar puts it on screen.
class PVLTagView : public QWidget
{
    Q_OBJECT
public:
    explicit PVLTagView(QWidget* parent = nullptr);

    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag) { m_tag = tag; }
    // Any QObject; it is called only when it implements PVLTagViewDelegate.
    QObject* delegate() const { return m_delegate; }
    void setDelegate(QObject* delegate) { m_delegate = delegate; }

protected:
    bool event(QEvent* event) override;

private:
    qint64 m_tag = 0;
    QPointer<QObject> m_delegate;
};
