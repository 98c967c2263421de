/*
 * Forwards five of the environment's questions and requests to the platform's permissions,
 * notification centre and desktop, keeping no state. The header declares these methods pure
 * virtual, so a concrete subclass must still override each one and can reach these bodies by a
 * qualified call.
 */
#include "input/mouse/PVLEventHandlerEnvironment.h"

#include "platform/notify/UserNotificationCenter.h"
#include "platform/permissions/Permissions.h"

bool PVLEventHandlerEnvironment::processTrusted() const
{
    return pvl::permissions().isProcessTrusted();
}

bool PVLEventHandlerEnvironment::accessibilityApiEnabled() const
{
    return pvl::permissions().isAccessibilityApiEnabled();
}

void PVLEventHandlerEnvironment::deliverUserNotification(const pvl::UserNotification& notification)
{
    pvl::UserNotificationCenter::defaultCenter().deliverNotification(notification);
}

pvl::AlertResponse PVLEventHandlerEnvironment::runModalAlert(const pvl::AlertRequest& alert)
{
    return pvl::desktop().runModalAlert(alert);
}

double PVLEventHandlerEnvironment::secondsSinceLastInputEvent() const
{
    return pvl::desktop().secondsSinceLastInputEvent();
}
