#pragma once

#include "actions/PVLSelectorItem.h"

#include <QHash>
#include <QList>
#include <QString>

class Gesture;
class PivolanAppDelegate;

// The catalogue of predefined actions from which the user picks a trigger's action: a
// list of categories, each holding action nodes (number, name, icon, the legacy
// window's configuration operation, an alternative search name). It depends on the
// edited trigger (its type and class), on the system version and on which preferences
// window asks. The categories and their members are data (PVLPredefinedAction.cpp);
// every call builds new nodes.
class PVLPredefinedAction : public PVLSelectorItem
{
public:
    // The version flags the catalogue's variants depend on.
    struct System
    {
        bool atLeast1010 = true;
        bool atLeast1011 = true;
        bool atLeast1012 = true;
        bool atLeast1014 = true;
        // From the application delegate's flags (all on without one).
        static System fromDelegate(const PivolanAppDelegate* delegate);
    };

    // What the legacy window performs, with the node's action number, for a node
    // without an operation of its own.
    static QString standardSelector() { return QStringLiteral("setActionWithTag:"); }

    // The catalogue for the trigger row (none: type and class 0) on the running system;
    // usingNewUI is true when the current preferences window asks, false for the legacy
    // window.
    static QList<PVLSelectorItem> configuredArrayForGesture(const Gesture* row, bool usingNewUI);
    // The same for a trigger type and class on the given system.
    static QList<PVLSelectorItem> configuredArray(qint64 triggerType, qint64 triggerClass, bool usingNewUI,
                                                  const System& system);

    static PVLSelectorItem predefinedActionRootWithName(const QString& name, const QList<PVLSelectorItem>& children,
                                                        const QString& iconName);
    static PVLSelectorItem predefinedActionWithID(qint64 action, const QString& selector, const QString& iconName,
                                                  const QString& alternativeActionName);
    static PVLSelectorItem predefinedActionWithID(qint64 action, const QString& selector, const QString& iconName)
    {
        return predefinedActionWithID(action, selector, iconName, QString());
    }
    static PVLSelectorItem predefinedActionWithID(qint64 action, const QString& selector)
    {
        return predefinedActionWithID(action, selector, QString());
    }
    static PVLSelectorItem predefinedActionWithIDAndIcon(qint64 action, const QString& iconName)
    {
        return predefinedActionWithID(action, QString(), iconName);
    }
    static PVLSelectorItem predefinedActionWithID(qint64 action) { return predefinedActionWithID(action, QString()); }

    // The node of an action number as every category shows it (its operation, icon and
    // alternative name from the tables).
    static PVLSelectorItem nodeForAction(qint64 action);
    // The tables themselves, for the pickers that show one action outside the tree.
    static QString selectorForAction(qint64 action);
    static QString iconNameForAction(qint64 action);
    static QString alternativeNameForAction(qint64 action);

    // Icon name by action number, as the preferences windows collect it once from the
    // catalogue of the current window without a trigger.
    static QHash<qint64, QString> actionIconNames();
};
