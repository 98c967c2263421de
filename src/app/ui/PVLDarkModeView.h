#pragma once

#include <QWidget>

// A view that announces changes of the appearance (light or dark palette): the in-process
// notification "PVLAppearanceChanged" with the view as object. The first change it sees,
// the one that comes when it enters a window, only marks it initialised.
class PVLDarkModeView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

    bool initializedView() const { return m_initializedView; }
    void viewDidChangeEffectiveAppearance();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool m_initializedView = false;
};
