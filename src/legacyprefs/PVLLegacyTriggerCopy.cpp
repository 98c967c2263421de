/*
 * Copies a trigger row together with its children, keys, files and trait, and makes an app row
 * from a dropped application file. copyGesture checks the source and hands it to copyRow, which
 * calls itself for each child with the same target apps. Copies are inserted into the source's own
 * context, and nothing here saves it.
 */
#include "legacyprefs/PVLLegacyTriggerCopy.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "model/APP.h"
#include "model/Gesture.h"
#include "model/Key.h"
#include "model/KeySequence.h"
#include "model/PVLFile.h"
#include "model/Preset.h"
#include "model/Trait.h"
#include "platform/core/Paths.h"
#include "platform/store/ObjectContext.h"
#include "preferences/PVLAppListVC.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>

namespace {

// Every stored attribute of the source but its unique identifier (the copy has its own).
void copyAttributes(const pvl::ManagedObject& from, pvl::ManagedObject& to)
{
    const auto& attributes = from.entity().attributes();
    // Attributes are matched by index, so both objects must be of the same entity. Relationships
    // aren't covered; copyRow sets those itself.
    for (int i = 0; i < int(attributes.size()); ++i) {
        if (i == PVLBaseEntity::Attr_uniqueIdentifier || attributes[size_t(i)].transient)
            continue;
        to.setAttributeValue(i, from.attributeValue(i));
    }
}

QList<Key*> copyKeys(pvl::ObjectContext& context, const QList<Key*>& keys)
{
    QList<Key*> out;
    for (const Key* key : keys) {
        Key* copy = context.insert<Key>();
        copyAttributes(*key, *copy);
        out.append(copy);
    }
    return out;
}

// A file attached to the copy: a file kept on disk is copied to a new name (the source's
// file is removed when the source's row goes); bytes kept in the row are copied along.
PVLFile* duplicateFile(pvl::ObjectContext& context, const PVLFile* source)
{
    PVLFile* copy = context.insert<PVLFile>();
    copyAttributes(*source, *copy);
    const QString from = source->persistentFilePath();
    if (from.isEmpty())
        return copy;
    // The new name is set before the path is asked for again, so that it leads to the copy's own
    // file.
    copy->setName(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    const QString to = copy->persistentFilePath();
    // A failed copy is only logged, and a source file that doesn't exist is passed over silently;
    // the new row is returned in both cases.
    if (QFileInfo::exists(from) && !QFile::copy(from, to))
        PVLLog("PREFS", "could not duplicate the attached file %1", source->name());
    return copy;
}

Gesture* copyRow(pvl::ObjectContext& context, PivolanAppDelegate* delegate, Gesture* source, const QList<APP*>& toApps,
                 Gesture* parent)
{
    auto* copy = context.insert<Gesture>();
    copyAttributes(*source, *copy);
    copy->setBelongsToPreset(source->belongsToPreset());
    copy->setGestures(toApps);
    QList<PVLFile*> files;
    for (const PVLFile* f : source->files())
        files.append(duplicateFile(context, f));
    copy->setFiles(files);
    if (parent)
        copy->setParent(parent);
    // The row takes its number before its children take theirs.
    if (delegate)
        copy->setOrder(delegate->nextGestureID(context));

    // Sorted first because each copy draws a new number as it is made: children with orders 7, 3
    // and 5 are copied as 3, 5, 7 and so keep their sequence.
    QList<Gesture*> children = source->children();
    std::stable_sort(children.begin(), children.end(), [](Gesture* a, Gesture* b) { return a->order() < b->order(); });
    QList<Gesture*> copies;
    for (Gesture* child : children)
        copies.append(copyRow(context, delegate, child, toApps, copy));
    copy->setChildren(copies);

    // The copy gets a key sequence even when the source has none; it is then left empty.
    auto* sequence = context.insert<KeySequence>();
    if (const KeySequence* from = source->keySequence()) {
        copyAttributes(*from, *sequence);
        sequence->setDownKeys(copyKeys(context, from->downKeys()));
        sequence->setUpKeys(copyKeys(context, from->upKeys()));
        sequence->setMixedKeys(copyKeys(context, from->mixedKeys()));
    }
    copy->setKeySequence(sequence);

    // A trait several rows point to (a Bluetooth device's) stays one object.
    Trait* trait = source->trait();
    // A trait used by this row alone is duplicated, and a missing one is replaced by a blank one.
    // If three rows share a trait, the copy becomes the fourth.
    if (!trait || trait->assignedTo().size() <= 1) {
        Trait* own = context.insert<Trait>();
        if (trait)
            copyAttributes(*trait, *own);
        trait = own;
    }
    copy->setTrait(trait);
    return copy;
}

} // namespace

namespace PVLLegacyTriggerCopy {

// Returns null for a source that is null, deleted or no longer in a context.
Gesture* copyGesture(Gesture* source, const QList<APP*>& toApps, Gesture* parent)
{
    if (!source || source->isDeleted() || !source->managedObjectContext())
        return nullptr;
    return copyRow(*source->managedObjectContext(), PivolanAppDelegate::shared(), source, toApps, parent);
}

bool isApplicationFile(const QString& path)
{
    // Cleaning the path drops a trailing slash; with it, "Foo.app/" would have no file name and so
    // no suffix.
    const QFileInfo info(QDir::cleanPath(path));
    if (info.suffix() == QLatin1String("app"))
        return info.isDir();
    return info.suffix() == QLatin1String("desktop") && info.isFile() &&
        PVLAppListVC::bundleIdentifierAtPath(info.filePath()) != QLatin1String(PVLAppListVC::kNoBundleIdentifier);
}

APP* insertAppForDroppedFile(pvl::ObjectContext& context, const QString& path)
{
    if (!isApplicationFile(path))
        return nullptr;
    // Only the last suffix is cut off, and the remaining dots are replaced: "my.tool.desktop"
    // becomes "my_tool".
    QString name = QFileInfo(QDir::cleanPath(path)).completeBaseName();
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    auto* app = context.insert<APP>();
    app->setName(name);
    app->setBundleIdentifier(PVLAppListVC::bundleIdentifierAtPath(path));
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared(); d && d->masterPreset())
        app->addBelongsToPresetsObject(d->masterPreset());
    return app;
}

} // namespace PVLLegacyTriggerCopy
