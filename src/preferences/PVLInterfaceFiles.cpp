/*
 * Keeps tables of builder functions, one set for each file name, and makes controllers and cells
 * from them on request. Registration fills the tables; afterwards a segue or an initial scene is
 * turned into a scene identifier, and instantiateControllerWithIdentifier() does the building for
 * both. A failed lookup is logged and gives null. The tables live in one process-wide object, so a
 * registration has to come before the first request for it.
 */
#include "preferences/PVLInterfaceFiles.h"

#include "app/PVLLog.h"

#include <QObject>
#include <QWidget>

PVLInterfaceFiles& PVLInterfaceFiles::shared()
{
    static PVLInterfaceFiles files;
    return files;
}

void PVLInterfaceFiles::registerScene(const QString& file, const PVLInterfaceScene& scene)
{
    // The file's entry is made by the first registration of whatever kind, so scenes, segues,
    // cells and the initial scene can come in any order.
    m_files[file].scenes.insert(scene.identifier, scene);
}

void PVLInterfaceFiles::setInitialScene(const QString& file, const QString& identifier)
{
    m_files[file].initial = identifier;
}

void PVLInterfaceFiles::registerSegue(const QString& file, const PVLInterfaceSegue& segue)
{
    m_files[file].segues.insert(segue.identifier, segue);
}

void PVLInterfaceFiles::registerCell(const QString& file, const QString& identifier,
                                     std::function<QWidget*(QWidget*)> build)
{
    m_files[file].cells.insert(identifier, std::move(build));
}

bool PVLInterfaceFiles::hasScene(const QString& file, const QString& identifier) const
{
    return scene(file, identifier) != nullptr;
}

const PVLInterfaceScene* PVLInterfaceFiles::scene(const QString& file, const QString& identifier) const
{
    const auto f = m_files.constFind(file);
    if (f == m_files.constEnd())
        return nullptr;
    const auto s = f->scenes.constFind(identifier);
    // The pointer refers into the table itself, so don't keep it across a later registration or
    // clear().
    return s == f->scenes.constEnd() ? nullptr : &*s;
}

const PVLInterfaceSegue* PVLInterfaceFiles::segue(const QString& file, const QString& identifier) const
{
    const auto f = m_files.constFind(file);
    if (f == m_files.constEnd())
        return nullptr;
    const auto s = f->segues.constFind(identifier);
    return s == f->segues.constEnd() ? nullptr : &*s;
}

QStringList PVLInterfaceFiles::cellIdentifiers(const QString& file) const
{
    // An unknown file yields an empty list. The keys are sorted because a QHash has no stable
    // order.
    QStringList out = m_files.value(file).cells.keys();
    out.sort();
    return out;
}

QObject* PVLInterfaceFiles::instantiateControllerWithIdentifier(const QString& file, const QString& identifier,
                                                                QWidget* parent) const
{
    const PVLInterfaceScene* s = scene(file, identifier);
    if (!s || !s->build) {
        PVLLog("UI", "no scene %1 in %2", identifier, file);
        return nullptr;
    }
    QObject* controller = s->build(parent);
    if (!controller)
        return nullptr;
    // A missing outlet is only logged; the controller is still returned.
    for (const QString& name : s->outlets)
        if (!outlet(controller, name))
            PVLLog("UI", "scene %1 of %2 lacks its outlet %3", identifier, file, name);
    return controller;
}

QObject* PVLInterfaceFiles::instantiateInitialController(const QString& file, QWidget* parent) const
{
    // For an unknown file the identifier is empty, and the scene lookup reports the failure.
    return instantiateControllerWithIdentifier(file, m_files.value(file).initial, parent);
}

QObject* PVLInterfaceFiles::performSegue(const QString& file, const QString& identifier, QWidget* parent) const
{
    const PVLInterfaceSegue* s = segue(file, identifier);
    if (!s) {
        PVLLog("UI", "no segue %1 in %2", identifier, file);
        return nullptr;
    }
    // Only the destination counts here; the segue's source is not checked.
    return instantiateControllerWithIdentifier(file, s->destination, parent);
}

QWidget* PVLInterfaceFiles::makeCell(const QString& file, const QString& identifier, QWidget* parent) const
{
    const auto f = m_files.constFind(file);
    if (f == m_files.constEnd() || !f->cells.contains(identifier)) {
        PVLLog("UI", "no cell %1 in %2", identifier, file);
        return nullptr;
    }
    return f->cells.value(identifier)(parent);
}

QObject* PVLInterfaceFiles::outlet(QObject* controller, const QString& name)
{
    if (!controller)
        return nullptr;
    // The controller is tested by itself first because findChild() looks only at descendants, at
    // any depth.
    if (controller->objectName() == name)
        return controller;
    return controller->findChild<QObject*>(name);
}

void PVLInterfaceFiles::clear()
{
    m_files.clear();
}
