/*
 * Builds two placeholder cells from one template, which makes a "+" button and, when asked, a
 * title that passes its clicks on to that button. Only PVLFormNoActionCell styles its button, once
 * at the end of construction and again when its palette changes.
 */
#include "preferences/PVLBasicFormElements.h"

#include "model/PVLData.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

namespace {

// The normal background of the add button in dark appearance.
const QColor kDarkAddBackground = QColor::fromRgbF(0.423f, 0.424f, 0.42f, 1.0f);

// A click on the title does what a click on the add button does: the title is the
// larger target, and reads as the invitation to click.
class PVLTitleClickForwarder : public QObject
{
public:
    PVLTitleClickForwarder(QLabel* title, QPushButton* button) : QObject(title), m_button(button)
    {
        title->installEventFilter(this);
        title->setCursor(Qt::PointingHandCursor);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && m_button && m_button->isEnabled()) {
            auto* release = static_cast<QMouseEvent*>(event);
            auto* title = static_cast<QWidget*>(watched);
            // Both the rectangle and the position are in the title's own coordinates. A release
            // dragged off the title does not count: on a 100 by 20 title, one at (120, 5) goes to
            // the base filter.
            if (release->button() == Qt::LeftButton && title->rect().contains(release->position().toPoint())) {
                m_button->click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Turns null once the button is deleted. The cell made the button before the title, so its
    // child cleanup reaches the button first.
    QPointer<QPushButton> m_button;
};

// A template because the two cells share member names but no base class that declares them.
template <class Cell> void build(Cell& cell, bool withTitle)
{
    auto* layout = new QHBoxLayout(&cell);
    cell.addActionButton = new QPushButton(QStringLiteral("+"), &cell);
    cell.addActionButton->setObjectName(QStringLiteral("addActionButton"));
    cell.addActionButton->setProperty("tag", 2);
    layout->addWidget(cell.addActionButton);
    if (withTitle) {
        cell.addTitleLabel = new QLabel(&cell);
        cell.addTitleLabel->setObjectName(QStringLiteral("addTitleLabel"));
        cell.addTitleLabel->setProperty("tag", 1);
        layout->addWidget(cell.addTitleLabel, 1);
        // Owned by the title, so no pointer to it is kept.
        new PVLTitleClickForwarder(cell.addTitleLabel, cell.addActionButton);
    }
}

} // namespace

PVLFormNoActionCell::PVLFormNoActionCell(bool withTitle, QWidget* parent) : QWidget(parent)
{
    // Must come before colorAddButton(), which uses the button without a null test.
    build(*this, withTitle);
    colorAddButton();
}

void PVLFormNoActionCell::colorAddButton()
{
    // While this is set, changeEvent skips palette changes, so one arriving during the styling
    // cannot start it again.
    m_coloring = true;
    const QPalette& p = palette();
    const QString accent = p.color(QPalette::Highlight).name();
    if (pvl::PVLData::isDarkMode(&p)) {
        addActionButton->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid white; color: white; background: %1; }")
                .arg(kDarkAddBackground.name()));
    } else {
        // One arg() call fills every %1, so the accent colours the border, the text and the
        // pressed background.
        addActionButton->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid %1; color: %1; background: white; }"
                           "QPushButton:pressed { background: %1; color: white; }")
                .arg(accent));
    }
    m_coloring = false;
}

void PVLFormNoActionCell::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The appearance (or the accent colour) changed: recolour at once.
    if (event->type() == QEvent::PaletteChange && !m_coloring && addActionButton)
        colorAddButton();
}

PVLFormNoTriggerCell::PVLFormNoTriggerCell(QWidget* parent) : QWidget(parent)
{
    build(*this, true);
}
