#pragma once

// A fixed-seed source of configuration edits of the kinds users and imports make: rows
// come and go, change type, action, class, app or preset; apps change identifier or
// vanish; presets are switched on and off or deleted; key sequences are attached and
// removed. Tests compare what is kept up to date along the edits (summaries, indexes)
// with what a full recomputation gives.

#include "model/APP.h"
#include "model/Gesture.h"
#include "model/KeySequence.h"
#include "model/Preset.h"
#include "platform/store/ObjectContext.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <random>
#include <vector>

// The object ids of rows, in order: what two lookups along the edits are compared by.
inline QStringList rowIds(const QList<Gesture*>& rows)
{
    QStringList out;
    for (const Gesture* g : rows)
        out << QString::number(g->objectID());
    return out;
}

class RandomTriggerEdits
{
public:
    RandomTriggerEdits(pvl::ObjectContext& context, unsigned seed) : m_context(context), m_random(seed) { }

    // A first configuration: presets, apps (the global pseudo-app, a process-name app
    // without identifier and an activation group among them) and rows.
    void seed(int rows)
    {
        for (int p = 0; p < 3; ++p)
            insertPreset();
        for (int a = 0; a < 6; ++a)
            insertApp();
        for (int r = 0; r < rows; ++r)
            insertRow();
    }

    // One random edit.
    void edit()
    {
        const std::function<void()> edits[] = {
            [&] { insertRow(); },
            [&] { insertRow(); },
            [&] {
                if (Gesture* g = anyRow())
                    m_context.deleteObject(g);
            },
            [&] {
                if (Gesture* g = anyRow())
                    g->setGestureType(type());
            },
            [&] {
                if (Gesture* g = anyRow())
                    g->setAction(action());
            },
            [&] {
                if (Gesture* g = anyRow())
                    g->setIsTouchpad(triggerClass());
            },
            [&] {
                if (Gesture* g = anyRow()) {
                    if (g->keySequence() && pick(2) == 0)
                        m_context.deleteObject(g->keySequence());
                    else if (!g->keySequence())
                        g->setKeySequence(m_context.insert<KeySequence>());
                    g->setKeycode(pick(2) ? -1 : 40);
                }
            },
            [&] {
                Gesture* g = anyRow();
                APP* a = anyApp();
                if (g && a)
                    g->addGesturesObject(a);
            },
            [&] {
                Gesture* g = anyRow();
                if (g && !g->gestures().isEmpty())
                    g->removeGesturesObject(g->gestures().value(pick(int(g->gestures().size()))));
            },
            [&] {
                if (APP* a = anyApp())
                    a->setBundleIdentifier(bundle());
            },
            [&] {
                if (APP* a = anyApp(); a && pick(3) == 0)
                    m_context.deleteObject(a);
            },
            [&] { insertApp(); },
            [&] {
                if (Preset* p = anyPreset())
                    p->setActivated(activation());
            },
            [&] {
                if (Preset* p = anyPreset(); p && pick(4) == 0)
                    m_context.deleteObject(p);
                else
                    insertPreset();
            },
            [&] {
                if (Gesture* g = anyRow())
                    g->setBelongsToPreset(pick(6) ? anyPreset() : nullptr);
            },
        };
        edits[pick(int(std::size(edits)))]();
    }

    int pick(int n) { return n > 0 ? int(m_random() % unsigned(n)) : 0; }

    static constexpr qint64 kFirstType = 100;
    static constexpr int kTypes = 8;

    qint64 type() { return kFirstType + pick(kTypes); }
    QStringList bundles() const { return {"org.example.a", "org.example.b", "org.example.c", "PV.G", "Group", ""}; }

private:
    template <class T> T* any()
    {
        const QList<T*> all = m_context.fetch<T>(pvl::FetchRequest(T::entityName()));
        return all.isEmpty() ? nullptr : all.value(pick(int(all.size())));
    }
    Gesture* anyRow() { return any<Gesture>(); }
    APP* anyApp() { return any<APP>(); }
    Preset* anyPreset() { return any<Preset>(); }

    std::optional<qint64> action()
    {
        const int n = pick(8);
        return n == 0 ? std::nullopt : std::optional<qint64>(n - 2); // nil, -1, 0, 1 ... 5
    }
    std::optional<qint64> triggerClass()
    {
        const int n = pick(6);
        return n == 0 ? std::nullopt : std::optional<qint64>(n);
    }
    std::optional<qint64> activation()
    {
        const int n = pick(4);
        return n == 3 ? std::nullopt : std::optional<qint64>(n);
    }
    QString bundle()
    {
        const int n = pick(int(bundles().size()) + 1);
        return n == bundles().size() ? QString() : bundles().value(n);
    }

    void insertPreset() { m_context.insert<Preset>()->setActivated(activation()); }
    void insertApp()
    {
        APP* a = m_context.insert<APP>();
        a->setBundleIdentifier(bundle());
        a->setProcessMatchMode(pick(4) == 0 ? std::optional<qint64>(pick(4)) : std::nullopt);
    }
    void insertRow()
    {
        Gesture* g = m_context.insert<Gesture>();
        if (pick(8))
            g->setGestureType(type());
        g->setAction(action());
        g->setIsTouchpad(triggerClass());
        g->setBelongsToPreset(pick(8) ? anyPreset() : nullptr);
        for (int n = pick(3); n > 0; --n)
            if (APP* a = anyApp())
                g->addGesturesObject(a);
    }

    pvl::ObjectContext& m_context;
    std::mt19937 m_random;
};
