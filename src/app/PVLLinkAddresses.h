#pragma once

#include <QString>
#include <QUrl>

// The web addresses of the program's link actions ("openWebsite:", "showDocumentation:",
// ..., and "triggerInformationService", the site of the trigger descriptions).
namespace PVLLinkAddresses {

// The address of a link by its action name; empty for an unknown name.
QUrl address(const QString& name);
// Replaces a link's address (an empty one restores the program's own).
void setAddress(const QString& name, const QUrl& address);

} // namespace PVLLinkAddresses
