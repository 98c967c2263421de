#pragma once

#include "../e2e/ScriptRunnerBus.h"
#include "../forms/FormsTestSupport.h"

#include "actions/PVLRunnerScripts.h"
#include "preferences/forms/PVLFormScriptCells.h"

// A forms test whose script editors run through the real runner services the private
// session bus starts (run under dbus-run-session), the test program standing in for the
// program.
class ScriptRunnerFormsTest : public FormsTest
{
protected:
    static void SetUpTestSuite() { scriptrunnerbus::installServicesAndBecomeTheProgram(); }

    void SetUp() override
    {
        FormsTest::SetUp();
        runners = std::make_unique<PVLRunnerScripts>();
        PVLFormScriptRunners::setScripts(runners.get());
    }
    void TearDown() override
    {
        PVLFormScriptRunners::setScripts(nullptr);
        runners.reset();
        FormsTest::TearDown();
    }

    std::unique_ptr<PVLRunnerScripts> runners;
};
