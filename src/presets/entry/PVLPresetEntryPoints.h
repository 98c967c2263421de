#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

class APP;
class PivolanAppDelegate;

// The ways preset JSON enters the program from outside the preferences window: JSON data
// from scripting, URLs and paste; files opened with the program (preset files and Touch
// Bar plug-in bundles); the auto-load preset at launch; and the default rows every
// configuration needs. Main thread; the application delegate's store. Every import uses
// an importer of its own.
namespace PVLPresetEntryPoints {

// Imports JSON data of any accepted shape: the identifier of the trigger when the data
// was one trigger record, otherwise empty. A preset object is imported later on the main
// queue, after the user agreed to it unless the caller already asked them (confirmed).
// Data that is no JSON, too large or of no known shape is ignored (and logged). The
// updateExisting flag is accepted for the callers' sake and changes nothing. A trigger
// record that was refused for its values leaves the reason in refusal.
QString importJSONData(const QByteArray& data, APP* forApp, bool updateExisting = false, bool confirmed = false,
                       QString* refusal = nullptr);

// Whether importJSONData imports something from the data: a preset object or trigger,
// app or activation-group records within the size limit.
bool isImportableJSONData(const QByteArray& data);

// A file opened with the program: true when it is of a kind the program handles ("*.pvlpreset",
// "*.pvlpresetcompressed", "*.pvltouchbarplugin"; case-sensitive), which is then imported
// or installed after the user's yes.
bool openFile(const QString& path);

// An empty store gets the master preset "Default"; a master preset without any app gets
// the rows "Global" and "Finder". Nothing is saved here.
void addDefaultApps();

// Imports "~/.pvl_autoload_preset.json" (or the file named by "PVLAutoLoadPath") on the
// main queue, replacing the copy an earlier start imported from it.
void autoloadConfig();

// Plug-in bundles: the folder they are installed into and how the plug-in host is asked
// to load them again (installed by the plug-in host; nothing happens without one).
QString pluginsFolder();
void setPluginReloader(std::function<void()> reload);
// The Info file ("Info.json") of a plug-in bundle, read as untrusted input: the JSON
// object when it is a real file of bounded size whose "PVLPluginName" and
// "PVLPluginIdentifier" are plain names; otherwise nothing, with the reason in why.
std::optional<QJsonObject> readPluginBundleInfo(const QString& bundle, QString* why);

} // namespace PVLPresetEntryPoints

// Fills the delegate's start-up services (auto-load, default rows, opened files).
void PVLInstallPresetEntryPoints(PivolanAppDelegate& delegate);
