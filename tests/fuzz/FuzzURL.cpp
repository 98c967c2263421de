// The URL scheme: any program or page can open a "pvl" URL. The parameter parser and the
// command lookup take every text; handleURL sorts and runs it over the scripting fixture
// of the suite (the command table on the delegate's store, URL scripting allowed). Links
// that import from the web are left out: their download would leave the machine.

#include "FuzzSupport.h"

#include "../scripting/ScriptingTestSupport.h"
#include "PvlWaitUntil.h"

#include "scripting/PVLScriptingSecrets.h"
#include "scripting/PVLURLScheme.h"

#include <QThreadPool>

namespace {

class Env : public ScriptingTest
{
    PVL_FUZZ_FIXTURE_BODY
public:
    void prepare()
    {
        keychain.writeGenericPassword(PVLScriptingSecrets::kURLScriptingPermissionService,
                                      PVLScriptingSecrets::kAccount, "GRN5");
        m_desktop = std::make_unique<pvl::SimDesktop>();
        pvl::setDesktop(m_desktop.get());
    }
    void run(const QString& url)
    {
        PVLURLScheme::percentDecoded(url);
        PVLURLScheme::parseParams(url);
        PVLURLScheme::paramtersFromURL(url);
        PVLURLScheme::scriptingCommandForURL(url);
        PVLURLScheme::urlsFromArguments({url});
        if (url.startsWith(QLatin1String("pvl://importviaurl/")))
            return;
        PVLURLScheme::handleURL(url);
        // Work on the pool's threads may wait for the main thread: events are handled
        // while waiting for it. Still busy after ten seconds is a hang.
        for (int i = 0; i < 4; ++i) {
            if (!pvlWaitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 10000))
                pvlFuzzFinding("the URL's work did not end: " + url);
            advance(0.5);
        }
        // A fresh store and desktop now and then: commands add rows, refusals alerts.
        if (++m_runs % 200 == 0) {
            TearDown();
            const QString home = homePath();
            QDir(home).removeRecursively();
            QDir().mkpath(home);
            SetUp();
            prepare();
        }
    }

private:
    std::unique_ptr<pvl::SimDesktop> m_desktop;
    int m_runs = 0;
};

} // namespace

PVL_FUZZ_INITIALIZE(pvlFuzzEnvironment<Env>().prepare())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    pvlFuzzEnvironment<Env>().run(QString::fromUtf8(pvlFuzzBytes(data, size)));
    return 0;
}
