/*
 * Builds a bar of checkable buttons from a fixed table and keeps their visibility in step with
 * boolean user defaults. The constructor creates the buttons, applies the stored values and
 * subscribes to default changes. A notification only schedules a pass on the clock; that pass
 * compares the defaults with m_flags and sends differences through configureTab, which hides or
 * shows the button and lays the row out again. Table rows, m_buttons and m_flags share one index,
 * CategoryIndex, so their order has to agree.
 */
#include "legacyprefs/PVLScrollableMenuVC.h"

#include "app/ui/PVLMenuHoverButton.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/Clock.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"

const std::array<PVLScrollableMenuVC::Category, PVLScrollableMenuVC::kCategoryCount>& PVLScrollableMenuVC::categories()
{
    // Row order has to follow the CategoryIndex enum, because categories()[c] and
    // m_buttons.value(c) look entries up by it. The tab numbers are independent of that order:
    // Drawings is index 4 here but carries tab 8.
    static const std::array<Category, kCategoryCount> rows{{
        {"showPVLRemoteTab", "pvlRemoteButton", 5, "Remote"},
        {"showMagicMouseTab", "mmbutton", 0, "Magic Mouse"},
        {"showTrackpadTab", "tpbutton", 1, "Trackpads"},
        {"showKeyboardTab", "keyboardButton", 2, "Keyboard"},
        {"showDrawingsTab", "drawingsButton", 8, "Drawings"},
        {"showNormalMiceTab", "normalMiceButton", 3, "Normal Mice"},
        {"showSiriRemoteTab", "siriRemoteButton", 9, "Siri Remote"},
        // The systems the program presents as read "showTouchBarTab" for this button.
        {"showTouchBarTab", "touchbarButton", 10, "Touch Bar"},
        {"showOtherTriggersTab", "otherTriggersButton", 7, "Other"},
    }};
    return rows;
}

const std::array<PVLScrollableMenuVC::CategoryIndex, PVLScrollableMenuVC::kCategoryCount>& PVLScrollableMenuVC::
    applyOrder()
{
    // Names each category once; one left out would not have its default applied.
    static const std::array<CategoryIndex, kCategoryCount> order{
        Drawings, Trackpad, MagicMouse, Keyboard, TouchBar, PVLRemote, NormalMice, OtherTriggers, SiriRemote};
    return order;
}

PVLScrollableMenuVC::PVLScrollableMenuVC(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PVLScrollableMenuVC"));
    setFocusPolicy(Qt::StrongFocus); // accepts first responder
    int x = 0;
    for (const Category& c : categories()) {
        auto* b = new PVLMenuHoverButton(QIcon(), QIcon(), this);
        b->setObjectName(QLatin1String(c.button));
        b->setText(pvl::localizedString(c.title));
        b->setCheckable(true);
        b->setProperty("tag", c.tab);
        b->adjustSize();
        b->resize(b->sizeHint().width(), std::max(b->height(), 32));
        b->move(x, 0);
        x += b->width();
        m_buttons << b;
    }
    setMinimumHeight(m_buttons.first()->height());
    const pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    for (CategoryIndex c : applyOrder())
        configureTab(c, defaults.boolForKey(QLatin1String(categories()[c].defaultsKey)));
    userDefaultsChanged();
    pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
    m_observers.emplace_back(center,
                             center.addObserver(QLatin1String(pvl::UserDefaults::didChangeNotification), nullptr,
                                                [this](const pvl::Notification&) { userDefaultsChanged(); }));
}

PVLScrollableMenuVC::~PVLScrollableMenuVC()
{
    *m_alive = false;
}

void PVLScrollableMenuVC::configureTab(CategoryIndex c, bool shown)
{
    m_flags[size_t(c)] = shown;
    if (PVLMenuHoverButton* b = m_buttons.value(c))
        b->setHidden(!shown);
    arrangeButtons();
}

void PVLScrollableMenuVC::arrangeButtons()
{
    // Each shown button at its natural width; where the bar on screen is narrower than all
    // of them, each gives up the same share, so that the last one still ends inside it.
    int natural = 0;
    for (const PVLMenuHoverButton* b : std::as_const(m_buttons))
        if (!b->isHidden()) // the flag, not the visibility: the bar may not be on screen yet
            natural += b->sizeHint().width();
    // A bar that is hidden or has no width yet keeps natural widths. Otherwise, with 1000 wanted
    // and 500 available, the share is 0.5 and a button of 91 gets int(45.5) = 45; rounding down
    // keeps the sum within the bar.
    const double share = isVisible() && width() > 0 && natural > width() ? double(width()) / natural : 1.0;
    int x = 0;
    for (PVLMenuHoverButton* b : std::as_const(m_buttons)) {
        b->move(x, 0);
        if (b->isHidden())
            continue;
        b->resize(int(b->sizeHint().width() * share), b->height());
        x += b->width();
    }
}

void PVLScrollableMenuVC::userDefaultsChanged()
{
    // The callback may run after this widget is gone, so it tests the flag the destructor clears
    // before it touches a member.
    pvl::clock().callAfter(0, [alive = std::weak_ptr<bool>(m_alive), this] {
        if (const auto a = alive.lock(); a && *a)
            applyChangedDefaults();
    });
}

void PVLScrollableMenuVC::applyChangedDefaults()
{
    // Nothing is queued for later: a skipped change remains a mismatch with m_flags, and the next
    // call made during activity picks it up.
    if (pvl::desktop().secondsSinceLastInputEvent() > kIdleSeconds)
        return;
    const pvl::UserDefaults& defaults = pvl::UserDefaults::standard();
    for (CategoryIndex c : applyOrder()) {
        const bool value = defaults.boolForKey(QLatin1String(categories()[c].defaultsKey));
        if (value != m_flags[size_t(c)])
            configureTab(c, !m_flags[size_t(c)]);
    }
}

void PVLScrollableMenuVC::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // While the bar was hidden, arrangeButtons left the widths unsqueezed, so it has to run again
    // now that isVisible() holds.
    arrangeButtons();
}

void PVLScrollableMenuVC::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrangeButtons();
}
