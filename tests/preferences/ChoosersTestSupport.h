#pragma once

#include "PreferencesTestSupport.h"

#include "model/APP.h"
#include "model/Preset.h"
#include "presets/PVLMasterPresetSelection.h"

// A preferences test on the delegate's own store: a master preset "Default" with the
// global pseudo-app, kept by the master-preset selection as the program keeps it.
class ChoosersTest : public PreferencesTest
{
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        context = delegate->managedObjectContext();
        ASSERT_TRUE(context);
        PVLInstallMasterPresetSelection(*delegate);
        master = PvlRows::addPreset(*context, "Default", 2);
        global = PvlRows::addApp(*context, "PV.G", {master}, "Global");
        delegate->setMasterPreset(master);
        ASSERT_TRUE(context->save());
    }

    APP* appNamed(const QString& name) const
    {
        for (APP* a : context->fetch<APP>(pvl::FetchRequest("APP")))
            if (a->name() == name)
                return a;
        return nullptr;
    }
    QList<Preset*> presets() const { return context->fetch<Preset>(pvl::FetchRequest("Preset", {}, {{"order", true}})); }

    pvl::ObjectContext* context = nullptr;
    Preset* master = nullptr;
    APP* global = nullptr;
};
