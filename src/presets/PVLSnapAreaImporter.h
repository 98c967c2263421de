#pragma once

#include "model/HLVDisplay.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

class HLVCDisplay;
class QXmlStreamReader;

// The snap-area controller's display matching: the stored display record that matches a
// description (updated from it), or a new one made from it. The controller installs
// itself beside its store-engine slot; while none is installed (snap areas off), no
// display is matched.
class PVLSnapAreaDisplayMatching
{
public:
    virtual ~PVLSnapAreaDisplayMatching() = default;
    virtual HLVCDisplay* findCoreDataDisplayForDisplay(const HLVDisplay& display) = 0;

    static PVLSnapAreaDisplayMatching* installed();
    static void install(PVLSnapAreaDisplayMatching* matching);
};

// Reads the snap areas of Halvora (the separate window-snapping application) from its
// store in the XML store format, once, on the user's request: its areas, the apps they
// are limited to and the displays they sit on and snap to become this program's snap
// areas in the master preset; an area that Halvora triggers by a hot key also gets a
// keyboard-shortcut trigger that runs "Trigger Snap Area". The import ends with a message
// and a restart of the program.
//
// The file is read as untrusted input: a file that is not well-formed XML inserts
// nothing and shows "Import Error"; unreadable numbers and frames read as zero.
class PVLSnapAreaImporter
{
public:
    PVLSnapAreaImporter();

    // $XDG_DATA_HOME/Halvora/storedata and Halvora's defaults file
    // $XDG_CONFIG_HOME/Halvora/com.diduzuro.Halvora.plist.
    static QString sourcePath();
    static QString halvoraDefaultsPath();
    void setSourcePath(const QString& path) { m_source = path; }
    void setHalvoraDefaultsPath(const QString& path) { m_defaultsPath = path; }
    // How the program restarts after the message (the application delegate's unless set).
    void setRestartHandler(std::function<void()> restart) { m_restart = std::move(restart); }

    // Parses the file and, when it was read to its end, stores what it held. Returns when
    // parsing has ended; the message follows on the main queue.
    void parseHalvoraXML();
    // Halvora's hot key for the object id ("p11" -> the first key ending in "11"), or none.
    std::optional<QVariantMap> comboForImportID(const QString& importID) const;
    // The number of areas the last import stored (-1 before or after a failed parse).
    int importedCount() const { return m_imported; }

private:
    enum class Kind
    {
        Display,
        SnapArea,
        App
    };
    struct Parsed
    {
        QString importID;
        QVariantMap values; // attribute name of the entity -> value
    };

    void startElement(const QXmlStreamReader& xml);
    void characters(const QString& text);
    void endElement(const QString& name);
    void endDocument();
    void parseError(const QString& reason);

    QString m_source;
    QString m_defaultsPath;
    std::function<void()> m_restart;
    int m_imported = -1;

    bool m_reading = false;
    QList<HLVDisplay> m_displays;
    QList<Parsed> m_snapAreas;
    QList<Parsed> m_apps;
    QHash<QString, int> m_appDragpoints; // snap-area id -> index in m_apps
    QHash<QString, QList<int>> m_dragpointSitsOn; // display id -> indexes in m_snapAreas
    QHash<QString, QList<int>> m_dragpointSnapsTo; // display id -> indexes in m_snapAreas
    std::optional<HLVDisplay> m_currentDisplay;
    std::optional<Parsed> m_currentDragPoint;
    std::optional<Parsed> m_currentApp;
    QSet<QString> m_pendingDisplay;
    QSet<QString> m_pendingDragPoint;
    QSet<QString> m_pendingApp;
};
