#pragma once

#include "PvlTest.h"
#include "StoreRows.h"

#include "app/PivolanAppDelegate.h"
#include "model/PivolanDataModel.h"
#include "platform/store/ObjectContext.h"
#include "preferences/PVLInterfaceFiles.h"
#include "preferences/PVLPreferencesInstall.h"
#include "preferences/PVLRootPreferencesWC.h"

#include <QStringList>

#include <memory>

// A test with the window's interface files registered, a delegate and a store of its own;
// the windows it opens are closed and gone before the next test.
class PreferencesTest : public PvlTest
{
protected:
    void SetUp() override
    {
        PvlTest::SetUp();
        PVLInterfaceFiles::shared().clear();
        PVLRegisterPreferencesInterfaces();
        delegate = std::make_unique<PivolanAppDelegate>();
        store = std::make_unique<pvl::ObjectContext>(PivolanDataModel::model(), nullptr);
    }
    void TearDown() override
    {
        windows.clear();
        processEvents();
        store.reset();
        delegate.reset();
        PVLInterfaceFiles::shared().clear();
        PvlTest::TearDown();
    }

    // A new window, loaded: its mode chosen and its column sizes restored.
    PVLRootPreferencesWC& openWindow()
    {
        windows.push_back(std::make_unique<PVLRootPreferencesWC>());
        PVLRootPreferencesWC& root = *windows.back();
        root.createMainMenu();
        root.showWindow();
        advance(1.5);
        return root;
    }

    // Names of the window notifications posted while fn runs, in order.
    QStringList postedDuring(const QStringList& names, const std::function<void()>& fn)
    {
        QStringList posted;
        std::vector<pvl::ScopedObserver> observers;
        for (const QString& name : names)
            observers.emplace_back(center, center.addObserver(name, nullptr, [&posted, name](const pvl::Notification&) {
                posted << name;
            }));
        fn();
        return posted;
    }

    std::unique_ptr<PivolanAppDelegate> delegate;
    std::unique_ptr<pvl::ObjectContext> store;
    std::vector<std::unique_ptr<PVLRootPreferencesWC>> windows;
};
