// The widgets' base: the settings-loading rule and the reload on the settings notice.

#include "WidgetTestSupport.h"
#include "touchbar/PVLTouchBarWidgetFactory.h"
#include "widgets/PVLDateTimeWidgetButton.h"
#include "widgets/PVLRunScriptWidget.h"
#include "widgets/PVLWidgetVC.h"

namespace {

TEST_F(WidgetTest, SettingsLoadAndReloadByTheBaseRule)
{
    Gesture* row = widgetRow(636, "W", R"({"gone": null, "keep": {"inner": null}, "n": 1})");
    const QString uuid = row->uniqueIdentifier();
    PVLWidgetVC widget(row);
    // Only top-level nulls go; the nested one stays.
    EXPECT_EQ(widget.json().keys(), QStringList({"keep", "n"}));
    EXPECT_TRUE(widget.json().value("keep").toMap().contains("inner"));

    // Another trigger's notice changes nothing.
    row->trait()->setBezierPath(R"({"n": 2})");
    PvlTest::center.post("PVLTouchBarItemShouldUpdateJSON", nullptr, {{"object", "another"}});
    EXPECT_EQ(widget.json().value("n"), 1);
    EXPECT_FALSE(widget.updateJSON("another"));

    // The own notice replaces the settings: values written into the old ones are gone.
    QVariantMap written = widget.json();
    written.insert("scribbled", true);
    widget.setJson(written);
    PvlTest::center.post("PVLTouchBarItemShouldUpdateJSON", nullptr, {{"object", uuid}});
    EXPECT_EQ(widget.json(), QVariantMap({{"n", 2}}));

    // Data that is no JSON: reloaded (true) as no settings.
    row->trait()->setBezierPath("{\"n\": ");
    EXPECT_TRUE(widget.updateJSON(uuid));
    EXPECT_TRUE(widget.json().isEmpty());

    // Settings data removed: the last loaded settings stay.
    row->trait()->setBezierPath(R"({"n": 3})");
    EXPECT_TRUE(widget.updateJSON(uuid));
    row->trait()->setBezierPath({});
    EXPECT_FALSE(widget.updateJSON(uuid));
    EXPECT_EQ(widget.json().value("n"), 3);

    // A widget without a trigger never reloads.
    PVLExternalDataWidget external(row);
    EXPECT_EQ(external.gesture(), nullptr);
    EXPECT_TRUE(external.json().isEmpty());
    row->trait()->setBezierPath(R"({"n": 4})");
    EXPECT_FALSE(external.updateJSON(uuid));
    EXPECT_TRUE(external.json().isEmpty());
}

} // namespace

namespace {

TEST_F(WidgetTest, TheFactoryMakesTheRegisteredTypes)
{
    PVLRegisterWidgetTypes();
    auto& registry = PVLTouchBarWidgetRegistry::shared();
    for (const qint64 type : {639, 642}) {
        std::unique_ptr<PVLTouchBarWidgetController> c = registry.widgetControllerForGesture(widgetRow(type, "S"));
        EXPECT_NE(qobject_cast<PVLRunScriptWidget*>(c.get()), nullptr) << type;
    }
    std::unique_ptr<PVLTouchBarButton> clock = registry.buttonWidgetForGesture(widgetRow(633, "HH"));
    EXPECT_NE(qobject_cast<PVLDateTimeWidgetButton*>(clock.get()), nullptr);
}

} // namespace
