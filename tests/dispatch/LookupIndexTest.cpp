// The store's index of trigger rows by type and owner app, which the lookup's fetch
// goes through: along random edits, saves, undos and rollbacks it finds exactly the rows
// that testing every row finds, in the same order.

#include "../common/PvlTest.h"
#include "RandomTriggerEdits.h"

#include "model/PivolanDataModel.h"
#include "platform/store/UndoManager.h"

namespace {

// The rows of the types that belong to one of the owners by identifier, or to any app
// matched by process name or activation group: the shape of the lookup's own fetch.
pvl::Predicate ownersOfTypes(const QList<qint64>& types, const QStringList& owners)
{
    QVariantList typeValues;
    for (qint64 t : types)
        typeValues.append(QVariant::fromValue<qlonglong>(t));
    return pvl::Predicate::fromFormat(
        QStringLiteral("gestureType IN %@ AND isTouchpad != 3 AND "
                       "(ANY gestures.bundleIdentifier IN %@ OR ANY gestures.processMatchMode IN {2, 3})"),
        {QVariant(typeValues), QVariant(owners)});
}

TEST(LookupIndex, FindsWhatATestOfEveryRowFinds)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        pvl::ObjectContext context(PivolanDataModel::model(), nullptr);
        context.setUndoManager(std::make_unique<pvl::UndoManager>(0));
        context.undoManager()->setGroupsByEvent(false);
        RandomTriggerEdits edits(context, seed);
        edits.seed(60);
        ASSERT_TRUE(context.save());
        const QStringList bundles = edits.bundles();
        for (int round = 0; round < 150; ++round) {
            SCOPED_TRACE(round);
            context.undoManager()->beginUndoGrouping();
            for (int n = 1 + edits.pick(4); n > 0; --n)
                edits.edit();
            context.undoManager()->endUndoGrouping();
            switch (edits.pick(5)) {
            case 0:
                ASSERT_TRUE(context.save());
                break;
            case 1:
                context.rollback();
                break;
            case 2:
                context.undoManager()->undo();
                break;
            default: // the edits stay unsaved
                break;
            }
            const QList<Gesture*> every = context.fetch<Gesture>(pvl::FetchRequest(Gesture::entityName()));
            for (int t = 0; t < RandomTriggerEdits::kTypes; t += 3) {
                const QList<qint64> types = {RandomTriggerEdits::kFirstType + t,
                                             RandomTriggerEdits::kFirstType + t + 1};
                const QStringList owners = {bundles.value(t % bundles.size()), QStringLiteral("PV.G")};
                const pvl::Predicate p = ownersOfTypes(types, owners);
                QList<Gesture*> tested;
                for (Gesture* g : every)
                    if (p.evaluate(*g))
                        tested << g;
                EXPECT_EQ(rowIds(context.fetch<Gesture>(pvl::FetchRequest(Gesture::entityName(), p))), rowIds(tested));
            }
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

} // namespace
