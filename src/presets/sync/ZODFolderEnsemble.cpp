#include "presets/sync/ZODFolderEnsemble.h"

#include "app/PVLLog.h"
#include "model/PVLBaseEntity.h"
#include "model/PVLDuplicateDefaults.h"
#include "model/PVLFile.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/PersistentStore.h"
#include "platform/store/UndoManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonArray>
#include <QSaveFile>
#include <QSet>
#include <QUuid>

#include <algorithm>

namespace {

const QString kIdKey = QStringLiteral("uniqueIdentifier");

ZODSyncError failure(qint64 code, const QString& text)
{
    return ZODSync::error(code, text);
}

qint64 nowMs()
{
    return qint64(pvl::clock().now() * 1000.0);
}

QJsonValue encodeAttribute(pvl::AttributeType type, const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QJsonValue::Null;
    switch (type) {
    case pvl::AttributeType::Integer:
        return double(v.toLongLong());
    case pvl::AttributeType::Boolean:
        return v.toBool();
    case pvl::AttributeType::Double:
        return v.toDouble();
    case pvl::AttributeType::Number:
        return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float ? v.toDouble()
                                                                                 : double(v.toLongLong());
    case pvl::AttributeType::String:
        return v.toString();
    case pvl::AttributeType::Data:
        return QString::fromLatin1(v.toByteArray().toBase64());
    case pvl::AttributeType::Date:
        return double(v.toDateTime().toMSecsSinceEpoch());
    }
    return QJsonValue::Null;
}

// False for a value of the wrong kind.
bool decodeAttribute(pvl::AttributeType type, const QJsonValue& json, QVariant* out)
{
    if (json.isNull()) {
        *out = QVariant();
        return true;
    }
    const auto whole = [&](qint64* n) {
        const double d = json.toDouble();
        if (!json.isDouble() || d != double(qint64(d)))
            return false;
        *n = qint64(d);
        return true;
    };
    qint64 n = 0;
    switch (type) {
    case pvl::AttributeType::Integer:
        if (!whole(&n))
            return false;
        *out = n;
        return true;
    case pvl::AttributeType::Boolean:
        if (!json.isBool())
            return false;
        *out = json.toBool();
        return true;
    case pvl::AttributeType::Double:
        if (!json.isDouble())
            return false;
        *out = json.toDouble();
        return true;
    case pvl::AttributeType::Number:
        if (!json.isDouble())
            return false;
        *out = whole(&n) ? QVariant(n) : QVariant(json.toDouble());
        return true;
    case pvl::AttributeType::String:
        if (!json.isString())
            return false;
        *out = json.toString();
        return true;
    case pvl::AttributeType::Data: {
        const auto decoded =
            QByteArray::fromBase64Encoding(json.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!json.isString() || !decoded)
            return false;
        *out = *decoded;
        return true;
    }
    case pvl::AttributeType::Date:
        if (!whole(&n))
            return false;
        *out = QDateTime::fromMSecsSinceEpoch(n, Qt::UTC);
        return true;
    }
    return false;
}

QString idOf(const QHash<pvl::ManagedObject*, QString>& ids, pvl::ManagedObject* o)
{
    return o ? ids.value(o) : QString();
}

} // namespace

// ---- Ensemble

ZODFolderEnsemble::ZODFolderEnsemble(const QString& ensembleIdentifier, const QString& storePath,
                                     pvl::ObjectContext* context, const QString& folder)
    : m_identifier(ensembleIdentifier),
      m_storePath(storePath),
      m_root(QDir::cleanPath(folder + QLatin1Char('/') + ensembleIdentifier)),
      m_filesFolder(QFileInfo(storePath).absolutePath() + QStringLiteral("/Files")),
      m_context(context)
{
    m_saveObserver = m_context->addSaveObserver([this](const pvl::SaveChanges& changes) {
        if (m_applying) {
            // Deleted objects are named now: once the save is over they hold no values.
            m_mergeSave = changes;
            m_mergeDeleted = deletedIdentifiers(changes);
            return;
        }
        if (!m_dismantled && isLeeched())
            captureSave(changes, deletedIdentifiers(changes));
    });
}

ZODFolderEnsemble::~ZODFolderEnsemble()
{
    dismantle();
}

void ZODFolderEnsemble::dismantle()
{
    m_watcher.reset();
    if (m_saveObserver) {
        m_context->removeSaveObserver(m_saveObserver);
        m_saveObserver = 0;
    }
    m_dismantled = true;
    m_delegate = nullptr;
}

void ZODFolderEnsemble::later(std::function<void(ZODFolderEnsemble&)> fn)
{
    std::weak_ptr<ZODFolderEnsemble> weak = weak_from_this();
    pvl::clock().callAfter(0, [weak, fn = std::move(fn)] {
        if (auto self = weak.lock())
            fn(*self);
    });
}

QString ZODFolderEnsemble::installationId() const
{
    pvl::PersistentStore* store = m_context->persistentStore();
    return store ? store->metadataValue(QString::fromLatin1(installationIdKey)).toString() : QString();
}

bool ZODFolderEnsemble::isLeeched() const
{
    pvl::PersistentStore* store = m_context->persistentStore();
    return !m_dismantled && store && !installationId().isEmpty() &&
        store->metadataValue(QString::fromLatin1(leechedFolderKey)).toString() == m_root;
}

void ZODFolderEnsemble::leechPersistentStore(ZODErrorCompletion completion)
{
    m_leeching = true;
    later([completion](ZODFolderEnsemble& self) {
        const ZODSyncError error = self.doLeech();
        self.m_leeching = false;
        if (completion)
            completion(error);
    });
}

void ZODFolderEnsemble::merge(ZODErrorCompletion completion)
{
    m_merging = true;
    later([completion](ZODFolderEnsemble& self) {
        const ZODSyncError error = self.doMerge();
        self.m_merging = false;
        if (completion)
            completion(error);
    });
}

void ZODFolderEnsemble::mergeWithOptions(int options, ZODErrorCompletion completion)
{
    Q_UNUSED(options); // every merge of a folder reads all that is there
    merge(std::move(completion));
}

void ZODFolderEnsemble::deleechPersistentStore(ZODErrorCompletion completion)
{
    later([completion](ZODFolderEnsemble& self) {
        ZODSyncError error;
        if (!self.isLeeched())
            error = failure(ZODSync::NotLeechedError, QStringLiteral("the store is not leeched"));
        else
            self.forgetLeech();
        if (completion)
            completion(error);
    });
}

void ZODFolderEnsemble::processPendingChanges(ZODErrorCompletion completion)
{
    // Saves are recorded as they happen: nothing waits to be written.
    later([completion](ZODFolderEnsemble&) {
        if (completion)
            completion(std::nullopt);
    });
}

void ZODFolderEnsemble::forgetLeech()
{
    pvl::PersistentStore* store = m_context->persistentStore();
    for (const char* key : {installationIdKey, leechedFolderKey, appliedKey})
        store->setMetadataValue(QString::fromLatin1(key), QVariant());
    QString error;
    if (!m_context->save(&error))
        PVLLog("sync", "could not save the store after leaving the sync folder: %1", error);
    m_table.clear();
    m_historyLoaded = false;
    m_watcher.reset();
}

ZODSyncError ZODFolderEnsemble::saveContextFirst()
{
    // Unsaved edits are saved (and recorded) first, so that a merge neither sweeps them
    // into its own save nor loses them when it has to roll back.
    if (!m_context->hasChanges())
        return std::nullopt;
    QString error;
    if (!m_context->save(&error))
        return failure(ZODSync::SaveError, error);
    return std::nullopt;
}

// ---- Reading the store

QList<pvl::ManagedObject*> ZODFolderEnsemble::liveObjects() const
{
    QList<pvl::ManagedObject*> all;
    for (const auto& entity : m_context->model().entities())
        if (!entity->parent() && entity->attributeIndex(kIdKey) >= 0)
            all += m_context->executeFetchRequest(pvl::FetchRequest(entity->name()));
    return all;
}

ZODFolderEnsemble::IdMap ZODFolderEnsemble::identifiers(const QList<pvl::ManagedObject*>& objects)
{
    IdMap ids;
    QStringList names;
    if (m_delegate)
        names = m_delegate->globalIdentifiersForManagedObjects(objects);
    for (qsizetype i = 0; i < objects.size(); ++i) {
        const QString id = i < names.size() ? names[i] : objects[i]->valueForKey(kIdKey).toString();
        if (!id.isEmpty())
            ids.insert(objects[i], id);
    }
    return ids;
}

QJsonObject ZODFolderEnsemble::encodeObject(pvl::ManagedObject* o, const IdMap& ids) const
{
    const pvl::EntityDescription& e = o->entity();
    QJsonObject values;
    for (int i = 0; i < int(e.attributes().size()); ++i) {
        const auto& a = e.attribute(i);
        if (!a.transient)
            values.insert(a.name, encodeAttribute(a.type, o->attributeValue(i)));
    }
    for (int i = 0; i < int(e.relationships().size()); ++i) {
        const auto& r = e.relationship(i);
        if (!ZODRegisters::isRecordedSide(r))
            continue;
        if (!r.isToMany()) {
            const QString target = idOf(ids, o->toOne(i));
            values.insert(r.name, target.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(target));
        } else if (r.isOrdered()) {
            QJsonArray list;
            for (pvl::ManagedObject* t : o->toMany(i))
                if (const QString id = idOf(ids, t); !id.isEmpty())
                    list.append(id);
            values.insert(r.name, list);
        } else {
            for (pvl::ManagedObject* t : o->toMany(i))
                if (const QString id = idOf(ids, t); !id.isEmpty())
                    values.insert(ZODRegisters::memberKey(r.name, id), true);
        }
    }
    return values;
}

QList<ZODObjectChange> ZODFolderEnsemble::diff(const QList<pvl::ManagedObject*>& objects, const IdMap& ids,
                                               const QStringList& deleted) const
{
    QList<ZODObjectChange> changes;
    for (pvl::ManagedObject* o : objects) {
        const QString id = ids.value(o);
        if (id.isEmpty() || o->isDeleted() || m_table.isDeleted(id))
            continue;
        const ZODRegisterTable::Object* known = m_table.object(id);
        ZODObjectChange c;
        c.entity = o->entity().name();
        c.id = id;
        c.values = encodeObject(o, ids);
        if (!known) {
            c.kind = ZODObjectChange::Kind::Insert;
            changes.append(c);
            continue;
        }
        c.kind = ZODObjectChange::Kind::Update;
        QJsonObject changed;
        for (auto it = c.values.begin(); it != c.values.end(); ++it) {
            auto reg = known->registers.constFind(it.key());
            const QJsonValue before = reg == known->registers.constEnd() ? QJsonValue(QJsonValue::Null) : reg->value;
            if (before != it.value())
                changed.insert(it.key(), it.value());
        }
        // Members that left an unordered relationship.
        QString rel, member;
        for (auto reg = known->registers.begin(); reg != known->registers.end(); ++reg)
            if (ZODRegisters::splitMemberKey(reg.key(), &rel, &member) && reg->value.toBool() &&
                !c.values.contains(reg.key()))
                changed.insert(reg.key(), false);
        if (!changed.isEmpty()) {
            c.values = changed;
            changes.append(c);
        }
    }
    for (const QString& id : deleted) {
        if (const ZODRegisterTable::Object* known = m_table.object(id))
            changes.append(ZODObjectChange{ZODObjectChange::Kind::Delete, known->entity, id, {}});
    }
    return changes;
}

void ZODFolderEnsemble::addAttachedFiles(ZODChangeSet& set, const QList<pvl::ManagedObject*>& objects,
                                         const IdMap& ids) const
{
    QSet<QString> changedIds;
    for (const ZODObjectChange& c : set.changes)
        if (c.kind != ZODObjectChange::Kind::Delete)
            changedIds.insert(c.id);
    for (pvl::ManagedObject* o : objects) {
        auto* file = dynamic_cast<PVLFile*>(o);
        if (!file || file->isDeleted() || !changedIds.contains(ids.value(o)))
            continue;
        // A name that is not a plain file name in "Files" has no file to carry.
        const QString path = file->persistentFilePath();
        if (path.isEmpty())
            continue;
        QFile f(m_filesFolder + QLatin1Char('/') + QFileInfo(path).fileName());
        if (f.open(QIODevice::ReadOnly))
            set.files.insert(file->name(), f.readAll());
    }
}

bool ZODFolderEnsemble::writeChangeSet(ZODChangeSet& set)
{
    set.installation = installationId();
    set.time = std::max(nowMs(), m_table.latestTime() + 1);
    const QString folder = m_root + QLatin1Char('/') + set.installation;
    // Written to a temporary name in the same folder and renamed when whole, so that a
    // sync client never sends a half-written change set.
    QSaveFile file(folder + QLatin1Char('/') + set.fileName());
    if (!QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(set.toJson()) < 0 || !file.commit()) {
        PVLLog("sync", "could not write the change set %1: %2", file.fileName(), file.errorString());
        m_needsFullCapture = true; // recorded again from the store at the next merge
        return false;
    }
    m_table.fold(set);
    return true;
}

QStringList ZODFolderEnsemble::deletedIdentifiers(const pvl::SaveChanges& changes)
{
    QStringList deleted;
    for (pvl::ManagedObject* o : changes.deleted)
        if (const QString id = o->valueForKey(kIdKey).toString(); !id.isEmpty())
            deleted.append(id);
    return deleted;
}

void ZODFolderEnsemble::captureSave(const pvl::SaveChanges& changes, const QStringList& deleted)
{
    if (!ensureHistoryLoaded())
        return;
    const QList<pvl::ManagedObject*> saved = changes.inserted + changes.updated;
    // Names for the saved objects and the objects they point at; a save costs what it
    // changed, not the size of the store.
    QSet<pvl::ManagedObject*> named(saved.begin(), saved.end());
    for (pvl::ManagedObject* o : saved) {
        const auto& relationships = o->entity().relationships();
        for (int i = 0; i < int(relationships.size()); ++i) {
            if (!ZODRegisters::isRecordedSide(relationships[size_t(i)]))
                continue;
            if (relationships[size_t(i)].isToMany())
                named.unite(QSet<pvl::ManagedObject*>(o->toMany(i).begin(), o->toMany(i).end()));
            else if (o->toOne(i))
                named.insert(o->toOne(i));
        }
    }
    const IdMap ids = identifiers(named.values());
    ZODChangeSet set;
    set.changes = diff(saved, ids, deleted);
    if (set.changes.isEmpty())
        return;
    set.sequence = m_nextSequence;
    addAttachedFiles(set, saved, ids);
    if (writeChangeSet(set)) {
        ++m_nextSequence;
        pvl::NotificationCenter::defaultCenter().post(
            QString::fromLatin1(ZODSync::monitoredContextDidSaveNotification));
    }
}

bool ZODFolderEnsemble::captureAll()
{
    // Edits made while the program was not running, or saves whose change set could not
    // be written: whatever differs between the store and its history.
    const QList<pvl::ManagedObject*> all = liveObjects();
    const IdMap ids = identifiers(all);
    QSet<QString> present;
    for (const QString& id : ids)
        present.insert(id);
    QStringList gone;
    for (auto it = m_table.objects().begin(); it != m_table.objects().end(); ++it)
        if (!present.contains(it.key()))
            gone.append(it.key());
    ZODChangeSet set;
    set.changes = diff(all, ids, gone);
    m_needsFullCapture = false;
    if (set.changes.isEmpty())
        return true;
    set.sequence = m_nextSequence;
    addAttachedFiles(set, all, ids);
    if (!writeChangeSet(set))
        return false;
    ++m_nextSequence;
    return true;
}

// ---- The history in the folder

QHash<QString, ZODFolderEnsemble::Applied> ZODFolderEnsemble::appliedSets() const
{
    QHash<QString, Applied> applied;
    const QVariantMap map = m_context->persistentStore()->metadataValue(QString::fromLatin1(appliedKey)).toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QVariantList pair = it.value().toList();
        if (pair.size() == 2)
            applied.insert(it.key(), Applied{pair[0].toLongLong(), pair[1].toLongLong()});
    }
    return applied;
}

namespace {

// The change sets of one installation folder by sequence number: (time, file path).
QMap<qint64, std::pair<qint64, QString>> listChangeSets(const QString& folder)
{
    QMap<qint64, std::pair<qint64, QString>> sets;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        qint64 sequence = 0, time = 0;
        if (ZODChangeSet::parseFileName(name, &sequence, &time))
            sets.insert(sequence, {time, folder + QLatin1Char('/') + name});
    }
    return sets;
}

// The set in the file, when it is whole and is what its name and folder say.
std::optional<ZODChangeSet> readChangeSet(const QString& path, const QString& installation, qint64 sequence,
                                          qint64 time)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    auto set = ZODChangeSet::fromJson(file.readAll());
    if (!set || set->installation != installation || set->sequence != sequence || set->time != time)
        return std::nullopt;
    return set;
}

} // namespace

bool ZODFolderEnsemble::ensureHistoryLoaded()
{
    if (m_historyLoaded)
        return true;
    const QString own = installationId();
    if (!QDir(m_root + QLatin1Char('/') + own).exists())
        return false;
    m_table.clear();
    m_nextSequence = 1;
    const auto ownSets = listChangeSets(m_root + QLatin1Char('/') + own);
    for (auto it = ownSets.begin(); it != ownSets.end(); ++it) {
        if (auto set = readChangeSet(it->second, own, it.key(), it->first))
            m_table.fold(*set);
        m_nextSequence = std::max(m_nextSequence, it.key() + 1);
    }
    const auto applied = appliedSets();
    for (auto inst = applied.begin(); inst != applied.end(); ++inst) {
        const auto sets = listChangeSets(m_root + QLatin1Char('/') + inst.key());
        for (auto it = sets.begin(); it != sets.end() && it.key() <= inst->sequence; ++it)
            if (auto set = readChangeSet(it->second, inst.key(), it.key(), it->first))
                m_table.fold(*set);
    }
    m_historyLoaded = true;
    m_needsFullCapture = true;
    watchFolders();
    return true;
}

void ZODFolderEnsemble::watchFolders()
{
    if (m_dismantled)
        return;
    if (!m_watcher) {
        m_watcher = std::make_unique<QFileSystemWatcher>();
        QObject::connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, m_watcher.get(),
                         [this](const QString& path) {
                             if (path == m_root)
                                 watchFolders(); // a new installation
                             pvl::NotificationCenter::defaultCenter().post(
                                 QString::fromLatin1(ZODSync::filesDidDownloadNotification));
                         });
    }
    QStringList folders{m_root};
    const QString own = installationId();
    for (const QString& inst : QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (inst != own)
            folders << m_root + QLatin1Char('/') + inst;
    const QStringList watched = m_watcher->directories();
    for (const QString& folder : folders)
        if (!watched.contains(folder))
            m_watcher->addPath(folder);
}

QList<ZODChangeSet> ZODFolderEnsemble::pendingSets() const
{
    const QString own = installationId();
    const auto applied = appliedSets();
    QList<ZODChangeSet> sets;
    // Sets later than this wait for one that could not be read yet.
    qint64 limit = std::numeric_limits<qint64>::max();
    for (const QString& inst : QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (inst == own || QUuid::fromString(inst).isNull())
            continue; // only installation folders hold change sets
        const Applied done = applied.value(inst);
        const auto files = listChangeSets(m_root + QLatin1Char('/') + inst);
        qint64 expected = done.sequence + 1;
        qint64 lastTime = done.time;
        for (auto it = files.lowerBound(expected); it != files.end(); ++it) {
            if (it.key() != expected) {
                limit = std::min(limit, lastTime); // a missing set comes after lastTime
                break;
            }
            auto set = readChangeSet(it->second, inst, it.key(), it->first);
            if (!set) {
                limit = std::min(limit, it->first - 1);
                break;
            }
            lastTime = set->time;
            ++expected;
            sets.append(std::move(*set));
        }
    }
    sets.erase(std::remove_if(sets.begin(), sets.end(), [limit](const ZODChangeSet& s) { return s.time > limit; }),
               sets.end());
    std::sort(sets.begin(), sets.end(), [](const ZODChangeSet& a, const ZODChangeSet& b) {
        return a.version() < b.version() || (a.version() == b.version() && a.sequence < b.sequence);
    });
    return sets;
}

// ---- Leech and merge

ZODSyncError ZODFolderEnsemble::doLeech()
{
    if (m_dismantled)
        return failure(ZODSync::CancelledError, QStringLiteral("the ensemble was dismantled"));
    if (isLeeched())
        return failure(ZODSync::AlreadyLeechedError, QStringLiteral("the store is already leeched"));
    if (auto error = saveContextFirst())
        return error;
    pvl::PersistentStore* store = m_context->persistentStore();
    if (!store)
        return failure(ZODSync::FileAccessError, QStringLiteral("the store has no file"));
    // A new installation each time: change sets of an earlier leech are history that the
    // others have applied or will apply.
    const QString installation = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    store->setMetadataValue(QString::fromLatin1(installationIdKey), installation);
    m_table.clear();
    const QList<pvl::ManagedObject*> all = liveObjects();
    const IdMap ids = identifiers(all);
    ZODChangeSet baseline;
    baseline.sequence = 0;
    baseline.changes = diff(all, ids, {});
    addAttachedFiles(baseline, all, ids);
    if (!writeChangeSet(baseline)) {
        store->setMetadataValue(QString::fromLatin1(installationIdKey), QVariant());
        m_table.clear();
        return failure(ZODSync::FileAccessError, QStringLiteral("could not write to the sync folder %1").arg(m_root));
    }
    store->setMetadataValue(QString::fromLatin1(leechedFolderKey), m_root);
    store->setMetadataValue(QString::fromLatin1(appliedKey), QVariantMap());
    QString error;
    if (!m_context->save(&error)) {
        for (const char* key : {installationIdKey, leechedFolderKey, appliedKey})
            store->setMetadataValue(QString::fromLatin1(key), QVariant());
        m_table.clear();
        return failure(ZODSync::SaveError, error);
    }
    m_historyLoaded = true;
    m_needsFullCapture = false;
    m_nextSequence = 1;
    watchFolders();
    PVLLog("sync", "leeched the store to %1 as installation %2 (%3 objects)", m_root, installation, all.size());
    return std::nullopt;
}

ZODSyncError ZODFolderEnsemble::doMerge()
{
    if (m_dismantled)
        return failure(ZODSync::CancelledError, QStringLiteral("the ensemble was dismantled"));
    if (!isLeeched())
        return failure(ZODSync::NotLeechedError, QStringLiteral("the store is not leeched"));
    if (auto error = saveContextFirst())
        return error;
    if (!QDir(QFileInfo(m_root).absolutePath()).exists())
        return failure(ZODSync::FileAccessError, QStringLiteral("the sync folder %1 is not there").arg(m_root));
    if (!QDir(m_root + QLatin1Char('/') + installationId()).exists() || !ensureHistoryLoaded()) {
        // The sync folder is there but this installation's data is gone: the cloud data
        // was removed.
        const ZODSyncError error = failure(ZODSync::CloudDataRemovedError,
                                           QStringLiteral("the sync folder no longer holds this store's data"));
        ZODPersistentStoreEnsembleDelegate* delegate = m_delegate;
        forgetLeech();
        if (delegate)
            delegate->persistentStoreEnsembleDidDeleech(error);
        return error;
    }
    if (m_needsFullCapture && !captureAll())
        return failure(ZODSync::FileAccessError, QStringLiteral("could not write to the sync folder %1").arg(m_root));
    const QList<ZODChangeSet> sets = pendingSets();
    if (sets.isEmpty())
        return std::nullopt;
    return apply(sets);
}

bool ZODFolderEnsemble::applyValue(pvl::ManagedObject* o, const QString& key, const QJsonValue& value,
                                   const QHash<QString, pvl::ManagedObject*>& byId) const
{
    const pvl::EntityDescription& e = o->entity();
    QString relName, member;
    if (ZODRegisters::splitMemberKey(key, &relName, &member)) {
        const int rel = e.relationshipIndex(relName);
        if (rel < 0 || !value.isBool())
            return false;
        const auto& r = e.relationship(rel);
        if (!r.isToMany() || r.isOrdered() || !ZODRegisters::isRecordedSide(r))
            return false;
        pvl::ManagedObject* target = byId.value(member);
        if (!target)
            return !value.toBool(); // leaving: nothing to remove
        if (!target->entity().isKindOf(r.destination))
            return false;
        if (value.toBool())
            o->addToMany(rel, target);
        else
            o->removeFromToMany(rel, target);
        return true;
    }
    if (const int a = e.attributeIndex(key); a >= 0) {
        const auto& attribute = e.attribute(a);
        QVariant decoded;
        if (attribute.transient || !decodeAttribute(attribute.type, value, &decoded))
            return false;
        if (key == kIdKey)
            return decoded.toString() == o->valueForKey(kIdKey).toString(); // the name never changes
        return o->setAttributeValue(a, decoded);
    }
    const int rel = e.relationshipIndex(key);
    if (rel < 0)
        return false;
    const auto& r = e.relationship(rel);
    if (!ZODRegisters::isRecordedSide(r))
        return false;
    const auto targetOf = [&](const QJsonValue& v) -> pvl::ManagedObject* {
        pvl::ManagedObject* t = v.isString() ? byId.value(v.toString()) : nullptr;
        return t && !t->isDeleted() && t->entity().isKindOf(r.destination) ? t : nullptr;
    };
    if (!r.isToMany()) {
        if (value.isNull()) {
            o->setToOne(rel, nullptr);
            return true;
        }
        pvl::ManagedObject* target = targetOf(value);
        if (!target)
            return false;
        o->setToOne(rel, target);
        return true;
    }
    if (!r.isOrdered() || !value.isArray())
        return false;
    QList<pvl::ManagedObject*> targets;
    for (const QJsonValue& v : value.toArray())
        if (pvl::ManagedObject* t = targetOf(v); t && !targets.contains(t))
            targets.append(t);
    o->setToMany(rel, targets);
    return true;
}

void ZODFolderEnsemble::writeAttachedFiles(const ZODChangeSet& set, const QList<pvl::ManagedObject*>& touched) const
{
    for (pvl::ManagedObject* o : touched) {
        auto* file = dynamic_cast<PVLFile*>(o);
        if (!file || file->isDeleted() || !set.files.contains(file->name()))
            continue;
        // Only a plain name inside "Files": the name comes from another computer.
        const QString path = file->persistentFilePath();
        if (path.isEmpty())
            continue;
        QDir().mkpath(m_filesFolder);
        QSaveFile out(m_filesFolder + QLatin1Char('/') + QFileInfo(path).fileName());
        if (!out.open(QIODevice::WriteOnly) || out.write(set.files.value(file->name())) < 0 || !out.commit())
            PVLLog("sync", "could not write the attached file %1: %2", out.fileName(), out.errorString());
    }
}

ZODSyncError ZODFolderEnsemble::apply(const QList<ZODChangeSet>& sets)
{
    const pvl::ObjectModel& model = m_context->model();
    const QList<pvl::ManagedObject*> all = liveObjects();
    const IdMap ids = identifiers(all);
    QHash<QString, pvl::ManagedObject*> byId;
    for (auto it = ids.begin(); it != ids.end(); ++it)
        byId.insert(it.value(), it.key());

    ZODRegisterTable table = m_table;
    // Of two copies of a default row (the master preset, a built-in app), the one that
    // entered the sync folder first is kept, on every installation alike.
    const PVLDuplicateDefaults::Precedence enteredFirst = [&table](const PVLBaseEntity* a, const PVLBaseEntity* b) {
        const ZODVersion va = table.registerVersion(a->uniqueIdentifier(), kIdKey);
        const ZODVersion vb = table.registerVersion(b->uniqueIdentifier(), kIdKey);
        if (va.isNull() != vb.isNull())
            return !va.isNull();
        if (!(va == vb))
            return va < vb;
        return PVLDuplicateDefaults::byIdentifier(a, b);
    };
    pvl::PersistentStore* store = m_context->persistentStore();
    const QVariant appliedBefore = store->metadataValue(QString::fromLatin1(appliedKey));
    QVariantMap appliedMap = appliedBefore.toMap();
    pvl::UndoManager* undo = m_context->undoManager();
    if (undo)
        undo->disableUndoRegistration();
    m_applying = true;
    m_mergeSave.reset();

    for (const ZODChangeSet& set : sets) {
        const ZODVersion version = set.version();
        QList<pvl::ManagedObject*> touched;
        // First deletions and new objects, so that values can point at objects of the
        // same set whatever their order.
        for (const ZODObjectChange& c : set.changes) {
            if (c.kind == ZODObjectChange::Kind::Delete) {
                table.markDeleted(c.id, version);
                if (pvl::ManagedObject* o = byId.take(c.id); o && !o->isDeleted()) {
                    // A copy of a default row that another installation folded into its
                    // twin: what this store has hung on it since moves to the twin first.
                    if (auto* row = dynamic_cast<PVLBaseEntity*>(o))
                        PVLDuplicateDefaults::absorb(row, PVLDuplicateDefaults::survivorOf(row, enteredFirst));
                    m_context->deleteObject(o);
                }
                continue;
            }
            if (c.kind != ZODObjectChange::Kind::Insert || table.isDeleted(c.id) || byId.contains(c.id))
                continue;
            const pvl::EntityDescription* entity = model.entity(c.entity);
            if (!entity || entity->attributeIndex(kIdKey) < 0)
                continue; // an entity this program does not know
            pvl::ManagedObject* o = m_context->insertNewObject(c.entity);
            if (!o)
                continue;
            o->setValueForKey(kIdKey, c.id);
            byId.insert(c.id, o);
        }
        for (const ZODObjectChange& c : set.changes) {
            if (c.kind == ZODObjectChange::Kind::Delete || table.isDeleted(c.id))
                continue;
            pvl::ManagedObject* o = byId.value(c.id);
            if (!o || o->isDeleted() || o->entity().name() != c.entity)
                continue;
            touched.append(o);
            for (auto it = c.values.begin(); it != c.values.end(); ++it) {
                if (!(table.registerVersion(c.id, it.key()) < version))
                    continue; // a later change of this value is in the store already
                if (applyValue(o, it.key(), it.value(), byId))
                    table.setRegister(c.id, c.entity, it.key(), version, it.value());
            }
        }
        writeAttachedFiles(set, touched);
        appliedMap.insert(set.installation, QVariantList{set.sequence, set.time});
    }
    // Two installations that each began with their own master preset and built-in apps
    // now have both copies: they become one in this same save.
    PVLDuplicateDefaults::repair(*m_context, enteredFirst, true);
    store->setMetadataValue(QString::fromLatin1(appliedKey), appliedMap);
    QString error;
    const bool saved = m_context->save(&error);
    m_applying = false;
    if (undo)
        undo->enableUndoRegistration();
    if (!saved) {
        // Nothing of these sets is kept; the next merge tries them again.
        m_context->rollback();
        store->setMetadataValue(QString::fromLatin1(appliedKey), appliedBefore);
        PVLLog("sync", "could not save the merged changes: %1", error);
        return failure(ZODSync::SaveError, error);
    }
    m_table = std::move(table);
    PVLLog("sync", "merged %1 change sets", sets.size());
    const std::optional<pvl::SaveChanges> changes = std::move(m_mergeSave);
    m_mergeSave.reset();
    if (changes) {
        // What the merge changed beyond the sets themselves (objects that deletion rules
        // removed with a deleted one) is this installation's own change.
        captureSave(*changes, m_mergeDeleted);
        if (m_delegate)
            m_delegate->persistentStoreEnsembleDidSaveMergeChanges(*changes);
    }
    return std::nullopt;
}
