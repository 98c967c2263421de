#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QtGlobal>

// One node of the selector catalogues the pickers show: a category root (tag -2) with
// its nodes as children, or a node that stands for a number (an action number or a
// trigger type; 657 with an identifier for a Touch Bar plug-in). The pickers search the
// display name, the English name and the alternative name.
struct PVLSelectorItem
{
    static constexpr qint64 kCategoryRootTag = -2;

    qint64 tag = kCategoryRootTag;
    // Empty for the nodes; a category's nodes for a root.
    QList<PVLSelectorItem> children;
    QString actionName; // the localized name shown
    QString englishOriginal; // the English name (empty for roots)
    QString alternativeActionName; // another name the search matches (may be empty)
    QString selector; // the legacy window's operation for the node (may be empty)
    QString iconName; // an image name (may be empty)
    QString itemIdentifier; // the plug-in identifier of a Touch Bar plug-in node
    QImage icon; // a ready image that takes precedence over iconName
    QString details; // a help sentence shown under the name (may be empty)
    bool separateNext = false; // a separator line below this node

    bool isCategoryRoot() const { return tag == kCategoryRootTag; }
    bool operator==(const PVLSelectorItem&) const = default;
};
