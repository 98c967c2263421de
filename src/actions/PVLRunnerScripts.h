#pragma once

#include "actions/PVLActionTopics.h"

#include <memory>

class PVLScriptRunnerClients;

// The script actions as the program runs them: through its clients of the runner
// services. Replies come on the clients' own thread, as the services' answers do. The
// clients connect when they are made, so they are made at the set-up's first connection
// request (or the first script) rather than connecting twice at start. Made and used on
// the main thread.
class PVLRunnerScripts : public PVLScriptActions
{
public:
    PVLRunnerScripts();
    ~PVLRunnerScripts() override;

    void initHelperConnection() override;
    void runAppleScriptOnMainThread(const QString& source, bool useJS, const PVLReply& reply) override;
    void runAppleScriptInBackground(const QString& source, bool useJS, const PVLReply& reply) override;
    void runAppleScriptInBackgroundFunction(const QString& source, const QString& function,
                                            const QVariantList& arguments, bool useJS, const PVLReply& reply) override;
    void runAppleScripWithPathOnMainThread(const QString& path, const PVLReply& reply) override;
    void runAppleScripWithPathInBackground(const QString& path, const PVLReply& reply) override;
    void runShellTaskWithLaunchPath(const QString& launchPath, const QString& parameters, const QString& script,
                                    const QString& environmentVars, const PVLReply& reply) override;

private:
    PVLScriptRunnerClients& clients();
    std::unique_ptr<PVLScriptRunnerClients> m_clients;
};
