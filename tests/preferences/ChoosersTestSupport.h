#pragma once

#include "PreferencesTestSupport.h"

#include "model/APP.h"
#include "model/Gesture.h"
#include "model/Preset.h"
#include "platform/pasteboard/Pasteboard.h"
#include "platform/sim/SimPasteboard.h"
#include "preferences/PVLPreferencesEnvironment.h"
#include "preferences/PVLTopMenuVC.h"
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
    QList<Preset*> presets() const
    {
        return context->fetch<Preset>(pvl::FetchRequest("Preset", {}, {{"order", true}}));
    }

    pvl::ObjectContext* context = nullptr;
    Preset* master = nullptr;
    APP* global = nullptr;
};

// Keyboard triggers edited in the window's lists, with a simulated general pasteboard: the
// window opens on the keyboard type the first time a test asks for it.
class KeyboardListsTest : public ChoosersTest
{
protected:
    static constexpr qint64 kKeyboard = 9;

    void SetUp() override
    {
        ChoosersTest::SetUp();
        pvl::setGeneralPasteboard(&pasteboard);
    }
    void TearDown() override
    {
        PVLPreferencesEnvironment::shared().sendAppsAndActionsDictionary = {};
        pvl::setGeneralPasteboard(nullptr);
        ChoosersTest::TearDown();
    }

    // A keyboard trigger with key code and order `order`, on the global app unless `app`.
    Gesture* trigger(const QString& desc, int order, qint64 type = 0, APP* app = nullptr)
    {
        Gesture* g = PvlRows::addTrigger(*context, app ? app : global, master, type, kKeyboard, 1);
        g->setKeycode(order);
        g->setOrder(order);
        g->setDesc(desc);
        return g;
    }
    PVLRootPreferencesWC& keyboardWindow()
    {
        if (!root) {
            root = &openWindow();
            top()->selectedTriggerTypeChanged(kKeyboard);
            settle();
        }
        return *root;
    }
    PVLTopMenuVC* top() { return qobject_cast<PVLTopMenuVC*>(root->columnController("PVLTopMenuVC")); }
    // Lets the window's debounced reloads run.
    void settle()
    {
        processEvents();
        advance(0.5);
        processEvents();
    }

    pvl::SimPasteboard pasteboard;
    PVLRootPreferencesWC* root = nullptr;
};
