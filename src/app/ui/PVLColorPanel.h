#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>

#include <functional>

class QColorDialog;

// The application's one shared colour panel (a non-modal colour dialog). Whoever set
// the target last receives the colours the user picks in it; setting the colour from
// code sends nothing.
class PVLColorPanel : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<void(const QColor&)>;

    static PVLColorPanel& sharedColorPanel();

    // The object the picked colours go to, and what is called with them. The target is
    // watched: when it is destroyed, the panel has no target.
    void setTarget(QObject* target, Action action);
    // Clears the target and its action.
    void clearTarget();
    QObject* target() const { return m_target; }

    QColor color() const;
    void setColor(const QColor& color);
    void setShowsAlpha(bool shows);
    bool isVisible() const;
    // Shows the panel and brings it to the front.
    void orderFront();
    void close();

    // The dialog itself (made on first use).
    QColorDialog* dialog();

private:
    PVLColorPanel() = default;
    void userPicked(const QColor& color);

    QPointer<QColorDialog> m_dialog;
    QPointer<QObject> m_target;
    Action m_action;
    bool m_settingFromCode = false;
};
