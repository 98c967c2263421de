/*
 * Forwards each script or shell request, together with its reply handler, to one
 * PVLScriptRunnerClients object that clients() makes on first use and this class owns. Making that
 * object already connects it to the runner services, so whichever call comes first also sets up
 * the connections.
 */
#include "actions/PVLRunnerScripts.h"

#include "actions/PVLScriptRunnerClients.h"

PVLRunnerScripts::PVLRunnerScripts() = default;

PVLRunnerScripts::~PVLRunnerScripts() = default;

PVLScriptRunnerClients& PVLRunnerScripts::clients()
{
    if (!m_clients)
        m_clients = std::make_unique<PVLScriptRunnerClients>();
    return *m_clients;
}

void PVLRunnerScripts::initHelperConnection()
{
    // Existing clients drop their connections and make new ones. Without clients, making them is
    // enough: their constructor connects, and a further initHelperConnection() here would throw
    // those fresh connections away and build them a second time.
    if (m_clients)
        m_clients->initHelperConnection();
    else
        clients();
}

void PVLRunnerScripts::runAppleScriptOnMainThread(const QString& source, bool useJS, const PVLReply& reply)
{
    clients().runAppleScriptOnMainThread(source, useJS, reply);
}

void PVLRunnerScripts::runAppleScriptInBackground(const QString& source, bool useJS, const PVLReply& reply)
{
    clients().runAppleScriptInBackground(source, useJS, reply);
}

void PVLRunnerScripts::runAppleScriptInBackgroundFunction(const QString& source, const QString& function,
                                                          const QVariantList& arguments, bool useJS,
                                                          const PVLReply& reply)
{
    clients().runAppleScriptInBackground(source, function, arguments, useJS, reply);
}

void PVLRunnerScripts::runAppleScripWithPathOnMainThread(const QString& path, const PVLReply& reply)
{
    clients().runAppleScripWithPathOnMainThread(path, reply);
}

void PVLRunnerScripts::runAppleScripWithPathInBackground(const QString& path, const PVLReply& reply)
{
    clients().runAppleScripWithPathInBackground(path, reply);
}

void PVLRunnerScripts::runShellTaskWithLaunchPath(const QString& launchPath, const QString& parameters,
                                                  const QString& script, const QString& environmentVars,
                                                  const PVLReply& reply)
{
    clients().runShellTaskWithLaunchPath(launchPath, parameters, script, environmentVars, reply);
}
