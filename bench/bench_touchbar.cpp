/*
 * Times Touch Bar work on rows made in memory, without a store file or a real bar. The rows go
 * either straight to the modifier filter or, through a stub host, to the item builder, which shows
 * them on a recording presenter. The button benchmark needs no rows and drives one button
 * directly. All of them run under a QApplication created in main, on the offscreen platform when
 * no display is set.
 */
#include "../tests/touchbar/QuietTouchBarHost.h"
#include "model/Gesture.h"
#include "model/PivolanDataModel.h"
#include "model/Trait.h"
#include "platform/store/ObjectContext.h"
#include "platform/touchbar/TouchBarPresenter.h"
#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarCenter.h"
#include "touchbar/PVLTouchBarContainerView.h"
#include "touchbar/PVLTouchBarHost.h"
#include "touchbar/PVLTouchBarItemBuild.h"
#include "touchbar/PVLTouchBarWidgetFactory.h"

#include <QApplication>

#include "PvlBenchMain.h"

#include <benchmark/benchmark.h>

// The bar's work on every modifier change and app switch: the visibility filter over the
// rows, the re-show of an unchanged bar (only frames are set), and a button's new title
// with its sizing (what a script widget does on each update).

namespace {

// Answers every question with a constant, so the figures hold no application logic. Rows are
// returned for scope 1 alone and an empty list for any other, so asking for several scopes does
// not yield the same rows twice.
class BenchHost : public QuietTouchBarHost
{
public:
    QList<Gesture*> rows;
    bool sleeping() const override { return false; }
    bool touchDisabled() const override { return false; }
    bool tbForcedHidden() const override { return false; }
    bool runningOnMojave() const override { return true; }
    void showPreferencesTouchBarPage() override { }
    void runStoreMigrations() override { }
    bool pvlDisabled() const override { return false; }
    void setActiveTouchBarGroupName(const QString&) override { }
    bool evaluateActivationGroupsAndUpdateTriggersIfChanged() override { return false; }
    bool performActionForGesture(Gesture*) override { return true; }
    Gesture* findGestureWithUUID(const QString&) override { return nullptr; }
    void showHudWithBigText(const QString&, const QString&, double, const QColor&, qint64) override { }
    QList<Gesture*> findTouchBarRows(const QList<qint64>&, qint64 scope) override
    {
        return scope == 1 ? rows : QList<Gesture*>();
    }
};

// Gives null for every row, which keeps the cost of widgets out of the figures.
class NoWidgets : public PVLTouchBarWidgetFactory
{
public:
    std::unique_ptr<PVLTouchBarWidgetController> widgetControllerForGesture(Gesture*) override { return nullptr; }
    std::unique_ptr<PVLTouchBarButton> buttonWidgetForGesture(Gesture*) override { return nullptr; }
};

QList<Gesture*> makeRows(pvl::ObjectContext& store, int count)
{
    QList<Gesture*> rows;
    for (int i = 0; i < count; ++i) {
        Gesture* g = store.insert<Gesture>();
        g->setGestureType(629);
        g->setIsTouchpad(12);
        g->setDesc(QStringLiteral("Item %1").arg(i));
        g->setEnabledNew(true);
        g->setOrder(i);
        // The three modifier fields cycle with different periods, so the filter meets many
        // combinations. Row 6 has mode 2, keys -1 and alternate 0x80000; row 10 has mode 2 too,
        // but keys 0x100000 and alternate 0.
        g->setModifierMode(i % 4);
        g->setModifierKeys(i % 5 == 0 ? 0x100000 : -1);
        g->setModifierKeysAlternate(i % 3 == 0 ? 0x80000 : 0);
        Trait* t = store.insert<Trait>();
        // The trait's bezierPath field holds JSON text here: the button's colour and its
        // placement, the same for every row.
        t->setBezierPath(R"({"PVLTouchBarButtonColor": "10, 20, 30, 255", "PVLTouchBarItemPlacement": 0})");
        g->setTrait(t);
        rows << g;
    }
    return rows;
}

void BM_ModifierFilter(benchmark::State& state)
{
    // With a null store the context keeps its rows in memory, so no file is touched.
    pvl::ObjectContext store(PivolanDataModel::model(), nullptr);
    const QList<Gesture*> rows = makeRows(store, int(state.range(0)));
    qint64 held = -1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PVLTouchBarItemBuild::enabledAndModifiedGestures(rows, held));
        // Switches between -1 and 0x100000, so no call gets the same held keys as the one before
        // it.
        held = held == -1 ? 0x100000 : -1;
    }
    // Counts rows, not calls, so the rates for 30 and 300 rows can be compared directly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ModifierFilter)->Arg(30)->Arg(300);

void BM_UnchangedBarShow(benchmark::State& state)
{
    pvl::ObjectContext store(PivolanDataModel::model(), nullptr);
    BenchHost host;
    host.rows = makeRows(store, int(state.range(0)));
    NoWidgets widgets;
    pvl::RecordingTouchBarPresenter presenter;
    auto owned = std::make_unique<PVLTouchBarItemBuild>(host, widgets);
    // Ownership of the builder moves to the center below. This plain pointer is taken first and is
    // valid only while the center lives.
    PVLTouchBarItemBuild* build = owned.get();
    PVLTouchBarCenter center(presenter, std::move(owned), host);
    center.touchBarContainerView()->setFrame(QRect(0, 0, 1085, 30));
    // The first show, with true, happens before the clock starts. The loop passes false and
    // changes neither rows nor frame, so it times the repeated show alone.
    build->setupTouchBarForCurrentApplication(true);
    for (auto _ : state)
        build->setupTouchBarForCurrentApplication(false);
}
BENCHMARK(BM_UnchangedBarShow)->Arg(30);

void BM_ButtonRetitle(benchmark::State& state)
{
    PVLTouchBarButton button;
    button.setBackgroundColor(Qt::darkGray);
    int i = 0;
    for (auto _ : state) {
        // Titles run from 0 to 99 and start again, so consecutive ones always differ and the
        // sizing sees one and two digits. Only %1 is replaced: i = 7 gives "CPU 7 %" above "load".
        button.setTitle(QStringLiteral("CPU %1 %\nload").arg(i++ % 100));
        button.adjustFrameForAttributedTitle();
    }
}
BENCHMARK(BM_ButtonRetitle);

} // namespace

int main(int argc, char** argv)
{
    // Must come before the QApplication, which picks its platform plugin when it is constructed.
    // With either display variable set, the platform is left as it is.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return pvlRunBenchmarks(argc, argv);
}
