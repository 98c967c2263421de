#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QWidget;

// The interface files of the preferences window: the windows, columns, cells and sheets
// that the code loads by name. Each file is a table of builders: a scene (a controller
// with its view) made by its identifier, the names of the outlets the code finds in it
// (child objects by object name), the segues between scenes and the cells made by their
// identifiers. Subsystems register their own scenes; a scene registered again replaces
// the earlier builder, so a column that is built later takes the place of a stand-in.
struct PVLInterfaceScene
{
    QString identifier;
    // The class the builder makes (for the log and for checks).
    QString className;
    // Makes the controller; its view goes into parent when one is given.
    std::function<QObject*(QWidget* parent)> build;
    // Object names the code looks up in the made controller.
    QStringList outlets;
};

struct PVLInterfaceSegue
{
    QString identifier;
    QString source; // scene identifier
    QString destination; // scene identifier
};

class PVLInterfaceFiles
{
public:
    // The program's files (never null); tests may reset it.
    static PVLInterfaceFiles& shared();

    void registerScene(const QString& file, const PVLInterfaceScene& scene);
    // The scene a file starts with ("initial controller").
    void setInitialScene(const QString& file, const QString& identifier);
    void registerSegue(const QString& file, const PVLInterfaceSegue& segue);
    void registerCell(const QString& file, const QString& identifier, std::function<QWidget*(QWidget* parent)> build);

    bool hasScene(const QString& file, const QString& identifier) const;
    const PVLInterfaceScene* scene(const QString& file, const QString& identifier) const;
    const PVLInterfaceSegue* segue(const QString& file, const QString& identifier) const;
    QStringList cellIdentifiers(const QString& file) const;

    // Makes the controller of the scene; null (and a log line) when the file has no such
    // scene. Outlets the scene names but the made object lacks are logged.
    QObject* instantiateControllerWithIdentifier(const QString& file, const QString& identifier,
                                                 QWidget* parent = nullptr) const;
    QObject* instantiateInitialController(const QString& file, QWidget* parent = nullptr) const;
    // Makes the destination scene of a segue; null when the file has no such segue.
    QObject* performSegue(const QString& file, const QString& identifier, QWidget* parent = nullptr) const;
    QWidget* makeCell(const QString& file, const QString& identifier, QWidget* parent = nullptr) const;

    // An outlet of a made controller: its child object of that name (or itself).
    static QObject* outlet(QObject* controller, const QString& name);

    // Forgets every registration (tests).
    void clear();

private:
    struct File
    {
        QString initial;
        QHash<QString, PVLInterfaceScene> scenes;
        QHash<QString, PVLInterfaceSegue> segues;
        QHash<QString, std::function<QWidget*(QWidget*)>> cells;
    };
    QHash<QString, File> m_files;
};
