#pragma once

#include "FormsTestSupport.h"

#include "platform/keychain/Keychain.h"
#include "platform/permissions/Permissions.h"
#include "platform/sim/SimPermissions.h"
#include "preferences/ConfigDicts/PVLFormDefaultAction.h"
#include "windows/VXMacWinHandler.h"

// The program's window manager over the test's simulated desktop, trusted, for as long
// as the object lives.
class PvlSimWindowManager
{
public:
    explicit PvlSimWindowManager(pvl::SimDesktop& desktop)
    {
        m_permissions.setProcessTrusted(true);
        pvl::setPermissions(&m_permissions);
        VXMacWinHandler::setSharedInstance(&m_windows);
        desktop.setScreens({pvl::Screen{{0, 0, 1920, 1080}, {0, 22, 1920, 1058}, QString()}});
    }
    ~PvlSimWindowManager()
    {
        // Both shared pointers are cleared here because the members they point to are destroyed
        // right after this body.
        VXMacWinHandler::setSharedInstance(nullptr);
        pvl::setPermissions(nullptr);
    }

private:
    // Declared before the handler, so it is built first and destroyed last.
    pvl::SimPermissions m_permissions;
    VXMacWinHandler m_windows;
};

// Keeps the order of the items and drops those without an ID and the kSelectedAction field.
inline QVariantList fieldIDs(const QList<PVLFormItemPtr>& items)
{
    QVariantList out;
    for (const PVLFormItemPtr& i : items)
        if (!i->formFieldID.isEmpty() && i->formFieldID != PVLFormDefaultAction::kSelectedAction)
            out << i->formFieldID;
    return out;
}

// The action form shown for action rows of one trigger, with one of the groups other
// forms describe (one field) and an in-memory keychain.
class ActionFormTest : public FormsTest
{
protected:
    void SetUp() override
    {
        FormsTest::SetUp();
        // A copy, taken before the reference below empties the shared object; TearDown assigns it
        // back.
        savedParts = PVLActionFormParts::shared();
        PVLActionFormParts& parts = PVLActionFormParts::shared();
        parts = PVLActionFormParts();
        // One of the groups other forms describe, with one field.
        for (const char* name : {"runAppleScriptInBackground:YES"}) {
            const QString id = QString::fromLatin1(name).section(':', 0, 0);
            // The closure holds its own copy of the ID, as it runs after this loop has ended.
            parts.groups.insert(name, [id] {
                PVLFormItemPtr g = PVLFormItem::groupItem();
                g->setFormOptions({PVLFormItem::option(field(id))});
                return g;
            });
        }
        pvl::Keychain::setShared(&keychain);
        useForm(&PVLFormDefaultAction::configForTrigger);
        trigger = addTrigger();
    }
    void TearDown() override
    {
        pvl::Keychain::setShared(nullptr);
        PVLActionFormParts::shared() = savedParts;
        FormsTest::TearDown();
    }

    Gesture* addAction(qint64 action, const QString& shortcut = {})
    {
        auto* g = store->insert<Gesture>();
        g->setParent(trigger);
        g->setAction(action);
        // A null shortcut leaves the row's shortcut unset, while an empty one is still stored.
        if (!shortcut.isNull())
            g->setShortcut(shortcut);
        return g;
    }
    void select(Gesture* row)
    {
        window.level = 3;
        window.trigger = trigger;
        window.actionRow = row;
        // Forced, so that a row selected again is read anew from its stored values.
        service->loadConfigurationForCurrentSelectionForceReload(true);
        advance(PVLFormService::kLoadDelay);
    }
    PVLFormItemPtr itemWithID(const QString& id) const
    {
        // A missing ID fails the test but does not stop it, so callers check for null.
        PVLFormItemPtr item = service->formItemWithID(id);
        EXPECT_TRUE(item) << id.toStdString();
        return item;
    }
    void change(const QString& id, const QVariant& value)
    {
        if (PVLFormItemPtr item = itemWithID(id))
            service->changeValueForFormElement(item, value);
    }
    // A button pressed: its closure's answer reported as the button's value.
    void press(const QString& id)
    {
        if (PVLFormItemPtr item = itemWithID(id))
            service->changeValueForFormElement(item,
                                               item->actionBlock(service.get(), service->currentlyEditingGesture()));
    }
    QVariant value(const QString& id) const { return service->currentFormValues().value(id); }
    QVariantList visible() const { return fieldIDs(service->currentlyVisibleFormElements()); }

    PVLActionFormParts savedParts;
    pvl::InMemoryKeychain keychain;
    Gesture* trigger = nullptr;
};
