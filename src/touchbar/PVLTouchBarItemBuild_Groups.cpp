// Taps on the bar's items, the ESC button, and the groups that replace the bar's items
// until they are closed, with their slides.

#include "touchbar/PVLTouchBarItemBuild.h"

#include "model/Gesture.h"
#include "model/Trait.h"
#include "platform/core/UserDefaults.h"
#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarCenter.h"
#include "touchbar/PVLTouchBarContainerView.h"
#include "touchbar/PVLTouchBarHaptics.h"
#include "touchbar/PVLTouchBarHost.h"
#include "touchbar/PVLTouchBarItemSettings.h"

namespace {

// Rows of this type open a group when tapped; rows of other types are handed to the host to run
// their action.
constexpr qint64 kGroupType = 630;

bool defaultsBool(const char* key)
{
    return pvl::UserDefaults::standard().boolForKey(QLatin1String(key));
}

} // namespace

void PVLTouchBarItemBuild::hapticTap()
{
    auto& defaults = pvl::UserDefaults::standard();
    if (defaults.boolForKey(QStringLiteral("PVLTouchBarHapticGlobal")))
        return;
    PVLTouchBarHaptics::actuatey(int(defaults.integerForKey(QStringLiteral("PVLTouchBarHapticFeedbackRelease"))), false,
                                 true);
}

// The haptic step comes before the row check, so a button without a row, or a null sender, still
// reaches it. A group row opens its group with a forced refresh and shows its HUD only when it has
// a trait that asks for one.
void PVLTouchBarItemBuild::triggerAction(PVLTouchBarButton* sender)
{
    hapticTap();
    Gesture* row = sender ? sender->representedObject() : nullptr;
    if (!row)
        return;
    if (row->gestureType() == kGroupType) {
        showGroupForGesture(row, true);
        if (const Trait* trait = row->trait(); trait && trait->showHud())
            m_host.showHUDForGesture(row);
        return;
    }
    m_host.performActionForGesture(row);
}

// Codes are prepended, so the last flag matched ends up first: 0x120000 matches 0x100000 and gives
// "55,53", then matches 0x20000 and gives "56,55,53".
QString PVLTouchBarItemBuild::escBinding(qint64 held)
{
    // Each held modifier goes in front of the string so far, in this order of checks.
    static const std::pair<qint64, const char*> kOrder[] = {
        {0x100000, "55,"}, {0x20000, "56,"}, {0x80000, "58,"}, {0x40000, "59,"}, {0x800000, "63,"}};
    QString binding = QStringLiteral("53");
    // As a mask, -1 has every bit set, so without this return "nothing held" would match the whole
    // table and put all five modifiers in front.
    if (held == -1)
        return binding;
    for (const auto& [flag, code] : kOrder) {
        if (held & flag)
            binding.prepend(QLatin1String(code));
    }
    return binding;
}

void PVLTouchBarItemBuild::esc()
{
    hapticTap();
    m_host.performShortcutForBinding(escBinding(m_host.currentEventModifiers()));
}

// Does nothing without a centre or a group. The group's name is made active before the activation
// groups are evaluated, and the top-level rows are read only after that, so they follow the
// evaluation. The delayed slide needs a forced refresh, the user default and no group on show;
// otherwise, as when going from one group to another, the items are built at once.
void PVLTouchBarItemBuild::showGroupForGesture(Gesture* group, bool forceRefresh)
{
    if (!m_center || !group)
        return;
    PVLTouchBarCenter& c = *m_center;
    m_host.setActiveTouchBarGroupName(group->desc());
    if (c.touchbarVisible())
        m_host.evaluateActivationGroupsAndUpdateTriggersIfChangedButDoNotHide();
    else
        m_host.evaluateActivationGroupsAndUpdateTriggersIfChanged();
    const QList<Gesture*> topLevel = currentButtonGestures();
    const QList<Gesture*> items = groupItems(group->children(), topLevel, m_host.currentEventModifiers());

    if (forceRefresh && defaultsBool("PVLTouchBarAnimateGroups") && !c.currentlyShowingGroup()) {
        // The old items slide out to the right; the group's come when they are gone.
        PVLTouchBarContainerView* container = c.touchBarContainerView();
        container->show();
        const QString uuid = group->uniqueIdentifier();
        // The group travels as its identifier and is looked up again, because it may be gone 0.2
        // seconds later. The items were chosen with the modifiers held at the call, so keys
        // pressed or released during the delay do not change them.
        later(kSlideSeconds, [uuid, items](PVLTouchBarItemBuild& b) {
            if (!b.m_center)
                return;
            PVLTouchBarContainerView* container = b.m_center->touchBarContainerView();
            container->move(int(kSlideOutX), container->y());
            Gesture* g = b.m_host.findGestureWithUUID(uuid);
            if (!g)
                return;
            // Rows deleted while the slide ran are left out.
            QList<Gesture*> alive;
            for (Gesture* row : items) {
                if (!row->isDeleted())
                    alive << row;
            }
            b.setupTouchBarForCurrentApplication(true, alive, g);
        });
        return;
    }
    setupTouchBarForCurrentApplication(forceRefresh, items, group);
}

// The caller must have checked m_center, as only the delayed step tests it here. m_groupClosing
// stays set until that step has put the container back at 0,0.
void PVLTouchBarItemBuild::animateClosing()
{
    PVLTouchBarContainerView* container = m_center->touchBarContainerView();
    // Out at once, then back in from the right.
    container->move(int(kSlideOutX), container->y());
    container->hide();
    container->show();
    later(kSlideSeconds, [](PVLTouchBarItemBuild& b) {
        if (!b.m_center)
            return;
        PVLTouchBarContainerView* container = b.m_center->touchBarContainerView();
        container->move(0, 0);
        container->show();
        b.m_groupClosing = false;
    });
}

void PVLTouchBarItemBuild::showGroupWithName(const QString& name)
{
    const QList<Gesture*> globalRows = m_host.findTouchBarRows({kGroupType}, 1);
    const QList<Gesture*> appRows = m_host.findTouchBarRows({kGroupType}, 2);
    // The app rows are searched first, so when both lists hold a group of this name the one in
    // appRows opens. Without a match the bar stays as it is.
    for (const QList<Gesture*>* rows : {&appRows, &globalRows}) {
        for (Gesture* row : *rows) {
            if (row->desc() == name) {
                showGroupForGesture(row, true);
                return;
            }
        }
    }
}

void PVLTouchBarItemBuild::closeGroup()
{
    if (!m_center)
        return;
    PVLTouchBarCenter& c = *m_center;
    m_groupClosing = true;
    m_host.setActiveTouchBarGroupName(QString());
    // Built while the group is still recorded, so the build slides the top level in.
    setupTouchBarForCurrentApplication(true, currentButtonGestures(), c.currentlyShowingGroup());
    // The evaluation on the next line must run with no group recorded, so the record is cleared
    // between the build and that call.
    c.setCurrentlyShowingGroup(nullptr, {});
    m_host.evaluateActivationGroupsAndUpdateTriggersIfChanged();
    // A nonzero mode is handed back to the centre for another show, then set to 0 so that the next
    // close does not repeat it.
    if (const qint64 mode = c.didNotUpdateBecauseShowingGroup(); mode != 0) {
        m_groupClosing = true;
        c.showTouchbarForCurrentAppForceUpdate(mode, false);
        c.setDidNotUpdateBecauseShowingGroup(0);
    }
}
