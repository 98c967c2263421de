#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

// The status-bar menu as data: what the menu shows in a given state, built anew for
// every click, and the three disable items that persist between menus. Nothing here
// touches widgets; PVLStatusMenu turns the rows into a QMenu.

// Who receives a row's action.
enum class PVLStatusMenuTarget
{
    Delegate,
    DragPointWC
};

// One row of the menu or of one of its submenus.
struct PVLStatusMenuRow
{
    bool separator = false;
    QString title;
    QString action; // the selector sent to the target; empty for rows that only hold a submenu
    PVLStatusMenuTarget target = PVLStatusMenuTarget::Delegate;
    QString imageName; // empty: no image
    QSize imageSize; // in points; empty: the image's own size
    bool imageIsTemplate = false;
    QString toolTip;
    bool enabled = true;
    bool hidden = false;
    bool checkable = false;
    bool checked = false;
    QString submenuTitle; // set when the row opens a submenu
    QList<PVLStatusMenuRow> submenu;

    bool operator==(const PVLStatusMenuRow&) const = default;
};

// One of the three disable items: created once, re-used in every menu, so their titles,
// images and hidden states persist between menus.
struct PVLDisableMenuItem
{
    QString title;
    QString imageName;
    bool hidden = false;
    QString action;

    bool operator==(const PVLDisableMenuItem&) const = default;
};

struct PVLDisableMenuItems
{
    PVLDisableMenuItem pvlDisabler; // all apps
    PVLDisableMenuItem pvlDisablerPerApp; // the frontmost app
    PVLDisableMenuItem pvlDisablerClipboard; // clipboard recording in the frontmost app

    // The items as the early set-up creates them.
    static PVLDisableMenuItems initial();

    bool operator==(const PVLDisableMenuItems&) const = default;
};

// The image of the status item.
struct PVLStatusIconImage
{
    QString name;
    bool isTemplate = false;

    bool operator==(const PVLStatusIconImage&) const = default;

    static PVLStatusIconImage normal(); // "PVL-icon6", template
    static PVLStatusIconImage disabled(); // "PVL-icon7_disabled"
    // "PVL-icon-note" or, in dark appearance, "PVL-icon-note-dark": an update is waiting.
    static PVLStatusIconImage updateNote(bool darkMode);
};

// The application that holds secure keyboard input.
struct PVLSecureInputHolder
{
    QString appName;
    qint64 pid = 0;
};

// Everything the menu depends on.
struct PVLStatusMenuState
{
    std::optional<PVLSecureInputHolder> secureInput;
    bool runningOnMojave = true;
    bool runningOnHighSierra = true;
    bool useNewUI = true; // "PVLUseNewUI"
    QString shortVersion; // the bundle's short version
    QString bundleVersion; // the bundle's build version
    bool dragPointsEnabled = false;
    bool pvlCurrentlyDisabled = false;
    bool clipboardManagerUsed = false;
    // The on-screen Touch Bar strip can be switched (its action is answered), and is on.
    bool touchBarStripAvailable = false;
    bool touchBarStripOn = false;
    PVLDisableMenuItems disableItems = PVLDisableMenuItems::initial();
    // Whether the target answers the action; null: every action is answered.
    std::function<bool(PVLStatusMenuTarget, const QString& action)> answers;
};

// The menu's rows, in order, for that state. Titles are localised and filled in.
QList<PVLStatusMenuRow> PVLStatusMenuRows(const PVLStatusMenuState& state);

// Updates the three disable items for the disabled states (clipboard manager off for the
// frontmost app, program off for the frontmost app, program off for all apps) and
// returns the icon image the status item then shows.
PVLStatusIconImage PVLReflectDisabledState(PVLDisableMenuItems& items, bool clipboardDisabled, bool perAppDisabled,
                                           bool globalDisabled, bool clipboardManagerUsed,
                                           const QString& frontmostAppName);
