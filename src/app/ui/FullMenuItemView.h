#pragma once

#include <QWidget>

// The view of a disabled title item in the trigger picker menus: the title in white on
// a dark grey gradient that lightens upwards.
class FullMenuItemView : public QWidget
{
    Q_OBJECT
public:
    explicit FullMenuItemView(const QString& title = {}, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};
