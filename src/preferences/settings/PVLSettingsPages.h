#pragma once

#include <QString>
#include <QWidget>

// The settings pages by their sidebar identifiers.
namespace PVLSettingsPages {

// A new page for the identifier; null when no page has it.
QWidget* makePage(const QString& identifier);
bool hasPage(const QString& identifier);

} // namespace PVLSettingsPages
