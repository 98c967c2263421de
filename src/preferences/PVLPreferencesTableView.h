#pragma once

#include <QPointF>
#include <QPointer>
#include <QTableView>

#include <QMenu>

#include <functional>

// The table of the trigger, group and action lists: an optional divider line at its
// right edge, Return and Space as the double-click action, a refresh hook after the
// arrow keys, click bookkeeping and a right click that selects the clicked row first.
//
// The list controller is the table's delegate object: the table performs its double
// action (a slot without arguments, named by setDoubleAction) and, when the delegate has
// one, its forceUpdateOnKeyUp() slot after an up or down arrow key is released.
class PVLPreferencesTableView : public QTableView
{
    Q_OBJECT
public:
    explicit PVLPreferencesTableView(QWidget* parent = nullptr);

    bool drawDivider() const { return m_drawDivider; }
    void setDrawDivider(bool on);
    // Absolute time (seconds) of the last mouse down or key up.
    double lastClickTime() const { return m_lastClickTime; }
    void setLastClickTime(double t) { m_lastClickTime = t; }
    // Where the last mouse down happened, in window coordinates.
    QPointF lastClickPosition() const { return m_lastClickPosition; }
    void setLastClickPosition(const QPointF& p) { m_lastClickPosition = p; }

    void setListDelegate(QObject* delegate) { m_listDelegate = delegate; }
    QObject* listDelegate() const { return m_listDelegate; }
    void setDoubleAction(const QByteArray& slotName) { m_doubleAction = slotName; }
    QByteArray doubleAction() const { return m_doubleAction; }

    // The selected rows, ascending.
    QList<int> selectedRowNumbers() const;
    // Selects exactly these rows (rows out of range, or refused by selectable, are left
    // out); the last one selected becomes the current row.
    void selectRowNumbers(const QList<int>& rows, const std::function<bool(int)>& selectable = {});

    // The context menu (the lists set the root window's).
    void setContextMenu(QMenu* menu) { m_menu = menu; }
    QMenu* contextMenu() const { return m_menu; }
    // The menu for a right click at pos (viewport coordinates): none outside every row;
    // a row outside the selection becomes the only selected row first.
    QMenu* menuForEvent(const QPoint& pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool performDoubleAction();

    bool m_drawDivider = false;
    double m_lastClickTime = 0;
    QPointF m_lastClickPosition;
    QPointer<QObject> m_listDelegate;
    QByteArray m_doubleAction;
    QPointer<QMenu> m_menu;
};
