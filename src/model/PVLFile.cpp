#include "model/PVLFile.h"

#include "model/Gesture.h"

#include "platform/core/Paths.h"
#include "platform/predicate/Predicate.h"
#include "platform/store/ObjectContext.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

PVL_DEFINE_ENTITY_ACCESSORS(PVLFile, PVL_PVLFILE_ATTRIBUTES, PVL_PVLFILE_RELATIONSHIPS)

namespace {

// A name that stays inside the folder it is joined to: one path component, not "." or
// "..". The name may come from an imported preset, so it is checked before use.
bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
        !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

QString PVLFile::persistentFilePath() const
{
    const QString n = name();
    if (other() != persistentSavedFileMarker() || !isPlainFileName(n))
        return QString();
    return pvl::Paths::applicationSupportDirectory() + QStringLiteral("/Files/") + n;
}

QByteArray PVLFile::persistentFileContents() const
{
    const QString path = persistentFilePath();
    if (path.isEmpty())
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void PVLFile::didSave()
{
    PVLBaseEntity::didSave();
    if (!isDeleted())
        return;
    const QString n = name();
    if (n.isEmpty() || other() != persistentSavedFileMarker())
        return;
    const QString path = persistentFilePath();
    if (path.isEmpty()) {
        qWarning().noquote() << "deleting error"
                             << QStringLiteral("refusing to delete \"%1\": not a file name in the Files folder").arg(n);
        return;
    }
    // Another attached file of the same name still uses it (a file replaced by a new
    // object before the save).
    pvl::FetchRequest others(
        entityName(),
        pvl::Predicate::fromFormat(QStringLiteral("name == %@ AND other == %@"), {n, persistentSavedFileMarker()}));
    if (!managedObjectContext()->executeFetchRequest(others).isEmpty())
        return;
    QFile file(path);
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
        return; // a missing file is skipped silently
    if (!file.remove())
        qWarning().noquote() << "deleting error" << file.errorString();
}
