// The selector popover of a real configuration column on an X display, for the
// real-desktop test: a form with one selector row on an action row without action is
// shown in a preferences window; the program tells on standard output what the test may
// do next:
//   "button <window> <x> <y> <w> <h>"
//                             the selector button is shown there, in the X window's
//                             coordinates: click it
//   "popover <x> <y> <w> <h>" the popover is open with the search field focused: type
//   "chosen <value>"          the form service received the choice; the run ends

#include "PvlActivateWindow.h"
#include "../forms/FormCellHarness.h"
#include "FormProbeOutput.h"
#include "PvlWaitUntil.h"

#include "preferences/forms/PVLActionSelectorViewController.h"
#include "preferences/forms/PVLSelectorPopoverCell.h"

#include <QApplication>
#include <QPushButton>

#include <gmock/gmock.h>

#include <cstdio>

class SelectorPopoverOnDisplay : public FormCellHarness
{ };

TEST_F(SelectorPopoverOnDisplay, ClickTypeAndReturn)
{
    showForm(
        [] {
            PVLFormItemPtr item = field("SelectedAction", "action", PVLFormTypeSelectorPopover);
            item->formOption = QVariantMap{{"SelectorType", 0}};
            return QList<PVLFormItemPtr>{item};
        },
        [](Gesture* g) { g->setAction(-1); });
    advance(PVLSelectorPopoverCell::kWiringDelay);
    auto* cell = qobject_cast<PVLSelectorPopoverCell*>(cellFor("SelectedAction"));
    ASSERT_NE(cell, nullptr);
    QWidget* window = cell->window();
    window->resize(1000, 640);
    window->move(0, 0);
    ASSERT_TRUE(pvlActivateWindow(window, 60000, [&] { return cell->popupButton()->isVisible(); }));
    // Told in the window's own coordinates: where the window stands on the screen is the
    // server's to say, which the window manager may still be moving it on.
    const QPoint at = cell->popupButton()->mapTo(window, QPoint(0, 0));
    tell(QStringLiteral("button %1 %2 %3 %4 %5")
             .arg(window->winId())
             .arg(at.x())
             .arg(at.y())
             .arg(cell->popupButton()->width())
             .arg(cell->popupButton()->height()));

    auto* popover = qobject_cast<PVLSelectorPopover*>(root->actionSelectorPopover());
    ASSERT_NE(popover, nullptr);
    auto* selector = popover->selector();
    ASSERT_TRUE(pvlWaitUntil([&] { return popover->isVisible() && selector->searchField()->hasFocus(); }, 60000));
    // The first category opens 0.1 s after the opening.
    advance(PVLActionSelectorViewController::kInitialSelectionDelay);
    tell(QStringLiteral("popover ") + place(popover));

    QVariant chosen;
    ASSERT_TRUE(pvlWaitUntil(
        [&] {
            advance(0); // the cell's report runs on the main queue
            chosen = bridge->service().currentFormValues().value("SelectedAction");
            return chosen.isValid() && chosen.toLongLong() != -1;
        },
        60000));
    tell(QStringLiteral("chosen ") + chosen.toString());
}

// On the display the environment names (no offscreen platform here).
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Pivolan");
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
