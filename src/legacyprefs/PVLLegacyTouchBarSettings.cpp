/*
 * Two settings sheets, a value transformer and a pop-up button for Touch Bar and plug-in triggers.
 * A global switch is stored in the user defaults first; its toggle method then calls the functions
 * of the shared Touch Bar service. The swipe sheet writes its repeat rate straight into its row.
 * The pop-up button rebuilds its menu from the plug-in registry and carries the chosen tag across
 * rebuilds, since the menu items themselves are deleted.
 */
#include "legacyprefs/PVLLegacyTouchBarSettings.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/PVLValueTransformer.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/UserDefaults.h"
#include "platform/predicate/KeyValueObject.h"
#include "preferences/settings/PVLSettingsServices.h"
#include "scripting/PVLPluginHandler.h"

#include <QMenu>

#include <algorithm>

namespace {

constexpr const char* kShowControlStrip = "PVLShowControlStrip";
constexpr const char* kShowControlStripItem = "PVLShowControlStripItem";
constexpr const char* kShowESC = "PVLShowESCWhenControlStripHidden";

// The service's functions may be unset, and calling an empty std::function throws, so an empty one
// is skipped.
void run(const std::function<void()>& fn)
{
    if (fn)
        fn();
}

PVLSettingsServices::TouchBar& touchBar()
{
    return PVLSettingsServices::shared().touchBar;
}

void showForced()
{
    if (const auto& show = touchBar().showTouchbarForCurrentAppForceUpdate)
        show(true);
}

// The toggles call this last, so that the reset and the update follow the change they have just
// asked for.
void resetAndForceUpdate()
{
    run(touchBar().resetTouchBar);
    run(touchBar().forceUpdate);
}

// Opens the model's sheet on window; didEnd gets the code.
void openSheet(std::unique_ptr<PVLSheetModel> model, QWidget* window, std::function<void(int)> didEnd)
{
    // The model moves into the sheet window and the callback into the handler, so both outlive
    // this call. The callback may be empty.
    auto* sheet = new PVLSheetWindow(std::move(model), window);
    sheet->beginSheet(window, [didEnd = std::move(didEnd)](PVLSheetModel&, int code) {
        if (didEnd)
            didEnd(code);
    });
}

// A whole number within [low, high] written as a decimal number (no sign, no spaces, no
// leading zeros).
std::optional<qint64> wholeNumber(const QString& text, qint64 low, qint64 high)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    // Writing the number back rejects other spellings that toLongLong accepts: "007" gives 7,
    // which is written "7" and differs, so there is no value. Two different keys therefore cannot
    // yield the same number.
    if (!ok || n < low || n > high || QString::number(n) != text)
        return std::nullopt;
    return n;
}

} // namespace

// ---- PVLTouchBarSettingsWC

void PVLTouchBarSettingsWC::beginSheet(QWidget* window, std::function<void(int)> didEnd)
{
    openSheet(std::make_unique<PVLTouchBarSettingsWC>(), window, std::move(didEnd));
}

PVLSheetDescription PVLTouchBarSettingsWC::description() const
{
    using Kind = PVLSheetField::Kind;
    PVLSheetDescription d;
    d.title = pvl::localizedString("Touch Bar Settings");
    // The field ids are the user-defaults keys themselves, so fieldValue can read a switch without
    // a mapping. A new checkbox also needs a line in the table of setFieldValue, or its changes
    // are ignored.
    d.fields = {
        {Kind::Checkbox, QLatin1String(kShowControlStrip), pvl::localizedString("Show the control strip")},
        {Kind::Checkbox, QLatin1String(kShowControlStripItem),
         pvl::localizedString("Show the Pivolan item in the control strip")},
        {Kind::Checkbox, QLatin1String(kShowESC), pvl::localizedString("Show ESC while the control strip is hidden")},
    };
    d.saveTitle = pvl::localizedString("Done");
    // There is nothing to cancel, as each change has already been applied; Done is the only
    // button.
    d.cancelTitle.clear();
    return d;
}

QVariant PVLTouchBarSettingsWC::fieldValue(const QString& id) const
{
    return pvl::UserDefaults::standard().boolForKey(id);
}

void PVLTouchBarSettingsWC::setFieldValue(const QString& id, const QVariant& value)
{
    const std::pair<const char*, void (PVLTouchBarSettingsWC::*)()> switches[] = {
        {kShowControlStrip, &PVLTouchBarSettingsWC::toggleHideControlStrip},
        {kShowControlStripItem, &PVLTouchBarSettingsWC::toggleShowPVLIconInControlStrip},
        {kShowESC, &PVLTouchBarSettingsWC::toggleESC},
    };
    for (const auto& [key, toggle] : switches)
        if (id == QLatin1String(key)) {
            // Stored before the toggle runs, because the control strip and icon toggles read the
            // setting back and would otherwise apply the old state.
            pvl::UserDefaults::standard().setBool(id, value.toBool());
            (this->*toggle)();
        }
}

void PVLTouchBarSettingsWC::toggleESC()
{
    showForced();
    resetAndForceUpdate();
}

// Flips nothing itself: it applies the stored setting, so true asks for the strip to be shown and
// false for it to be hidden. A second call repeats the same request.
void PVLTouchBarSettingsWC::toggleHideControlStrip()
{
    const bool show = pvl::UserDefaults::standard().boolForKey(QLatin1String(kShowControlStrip));
    run(show ? touchBar().showControlStrip : touchBar().hideControlStrip);
    resetAndForceUpdate();
}

void PVLTouchBarSettingsWC::toggleShowPVLIconInControlStrip()
{
    const bool show = pvl::UserDefaults::standard().boolForKey(QLatin1String(kShowControlStripItem));
    run(show ? touchBar().showSysTrayIcon : touchBar().removeControlStripIcon);
    resetAndForceUpdate();
}

// The code is ignored because no outcome reverts a switch. Unlike the toggles, this makes no
// reset.
void PVLTouchBarSettingsWC::sheetDidEnd(int)
{
    // The switches stay as they are; the bar is shown again with them.
    showForced();
    run(touchBar().forceUpdate);
}

// ---- PVLTouchBarGestureConfigurator

PVLTouchBarGestureConfigurator::PVLTouchBarGestureConfigurator(Gesture* gesture)
    : m_gesture(gesture), m_repeatRate(gesture ? gesture->repeatRate() : 0)
{ }

void PVLTouchBarGestureConfigurator::beginSheet(Gesture* gesture, QWidget* window, std::function<void(int)> didEnd)
{
    openSheet(std::make_unique<PVLTouchBarGestureConfigurator>(gesture), window, std::move(didEnd));
}

PVLSheetDescription PVLTouchBarGestureConfigurator::description() const
{
    using Kind = PVLSheetField::Kind;
    PVLSheetDescription d;
    // A null gesture is allowed: the title is then empty, the rate starts at 0 and changes stay in
    // the sheet.
    d.title = m_gesture ? pvl::PVLData::getGestureNameForID(m_gesture->gestureType()) : QString();
    PVLSheetField rate{Kind::Slider, QStringLiteral("repeatRate"),
                       pvl::localizedString("Trigger again after moving this far (repeat rate):")};
    rate.minimum = 0.1;
    rate.maximum = 5;
    d.fields = {{Kind::Title, QStringLiteral("info"),
                 pvl::localizedString("The swipe triggers while the finger moves on the Touch Bar.")},
                rate,
                {Kind::Text, QStringLiteral("repeatRateText"), QString()}};
    return d;
}

QVariant PVLTouchBarGestureConfigurator::fieldValue(const QString& id) const
{
    if (id == QLatin1String("repeatRate"))
        return m_repeatRate;
    // Derived from the rate, with two decimals: 0.5 shows as "0.50". setFieldValue ignores this
    // id, so the text cannot be edited back into the rate.
    if (id == QLatin1String("repeatRateText"))
        return QString::number(m_repeatRate, 'f', 2);
    return {};
}

void PVLTouchBarGestureConfigurator::setFieldValue(const QString& id, const QVariant& value)
{
    if (id != QLatin1String("repeatRate"))
        return;
    m_repeatRate = value.toDouble();
    // Bound to the row: the change is in it at once.
    if (m_gesture)
        m_gesture->setRepeatRate(m_repeatRate);
}

// ---- PVLShowTouchBarNameEntry

bool PVLShowTouchBarNameEntry::transformedValue(const Gesture* gesture)
{
    if (!gesture)
        return false;
    const qint64 type = gesture->gestureType();
    // Types 630 and 629 are decided before the widget test, so its answer does not matter for
    // them.
    if (type == 630)
        return true;
    if (type == 629)
        return false;
    return !pvl::PVLData::isWidget(type);
}

QVariant PVLShowTouchBarNameEntry::transformedValue(const QVariant& value)
{
    // The variant must hold exactly a const pvl::KeyValueObject pointer; one holding a Gesture
    // pointer directly gives false. So does an object that is no Gesture, as the cast then yields
    // null.
    const Gesture* row = value.metaType() == QMetaType::fromType<const pvl::KeyValueObject*>()
        ? dynamic_cast<const Gesture*>(value.value<const pvl::KeyValueObject*>())
        : nullptr;
    return transformedValue(row);
}

void PVLShowTouchBarNameEntry::registerTransformer()
{
    // A second call finds the name taken and changes nothing.
    if (PVLValueTransformer::valueTransformerForName(QLatin1String(kName)))
        return;
    const PVLValueTransformer::Forward forward = [](const QVariant& v) { return transformedValue(v); };
    PVLValueTransformer::registerValueTransformer(PVLValueTransformer(kName, forward, &reverseTransformedValue));
}

// ---- PVLPluginButton

std::function<QVariantMap()>& PVLPluginButton::registry()
{
    // The delegate and its plug-in handler are looked up on each call, not once, so the source can
    // be set up before they exist; until then the map is empty. The caller gets a reference and
    // can put another source in place.
    static std::function<QVariantMap()> source = [] {
        PivolanAppDelegate* d = PivolanAppDelegate::shared();
        const auto* host = d ? dynamic_cast<const PVLPluginHandler*>(d->pluginHandler()) : nullptr;
        return host ? host->plugins() : QVariantMap();
    };
    return source;
}

PVLPluginButton::PVLPluginButton(QWidget* parent) : QPushButton(parent), m_menu(new QMenu(this))
{
    m_menu->setObjectName(QStringLiteral("pluginMenu"));
    // The rebuild hangs on aboutToShow, so the items are replaced just before the menu appears.
    connect(m_menu, &QMenu::aboutToShow, this, &PVLPluginButton::menuNeedsUpdate);
    connect(m_menu, &QMenu::aboutToHide, this, &PVLPluginButton::menuDidClose);
    QPushButton::setMenu(m_menu);
}

QMenu* PVLPluginButton::menu()
{
    // Items are enabled as the rebuild sets them, never by the menu itself.
    m_menu->setProperty("autoenablesItems", false);
    return m_menu;
}

qint64 PVLPluginButton::tagOf(const QAction* item)
{
    return item ? item->data().toLongLong() : kHeaderTag;
}

void PVLPluginButton::menuNeedsUpdate()
{
    // Clearing deletes the menu's own items, so m_selected would dangle and is reset. The tag
    // survives and finds the matching new item below; if that trigger is gone, m_selected stays
    // null.
    const qint64 selected = m_selectedTag;
    m_menu->clear();
    m_selected = nullptr;
    // The pop-up's title slot.
    QAction* slot = m_menu->addSeparator();
    // Hidden, but it still takes index 0, so the first plug-in's header is at 1 and its first
    // trigger at 2.
    slot->setVisible(false);
    slot->setData(kHeaderTag);
    const auto header = [this](const QString& title) {
        QAction* item = m_menu->addAction(title);
        item->setEnabled(false);
        item->setCheckable(false);
        item->setData(kHeaderTag);
        return item;
    };
    const QVariantMap plugins = registry() ? registry()() : QVariantMap();
    if (plugins.isEmpty()) {
        header(pvl::localizedString("Sorry, there is no Pivolan plugin registered."));
        return;
    }
    bool first = true;
    for (auto it = plugins.constBegin(); it != plugins.constEnd(); ++it) {
        // A key that is no index would give the triggers another plug-in's types.
        const std::optional<qint64> index = wholeNumber(it.key(), 0, std::numeric_limits<int>::max());
        const QVariantMap entry = it.value().toMap();
        // The empty test also protects firstKey() and first() below, which need at least one
        // element.
        if (!index || entry.isEmpty()) {
            PVLLog(kLogTag, "skipping plug-in registry entry %1: not a plug-in index", it.key());
            continue;
        }
        // Placed after the checks, so that a skipped entry leaves no stray separator.
        if (!first)
            m_menu->addSeparator();
        first = false;
        header(entry.firstKey());
        QList<std::pair<qint64, QString>> triggers;
        const QVariantMap names = entry.first().toMap();
        for (auto t = names.constBegin(); t != names.constEnd(); ++t) {
            // An id must stay inside its plug-in's block of types: with 1000 per plug-in, id 1000
            // of index 2 would give 4000, which is trigger 0 of index 3.
            const std::optional<qint64> id = wholeNumber(t.key(), 0, PVLPluginHandler::kHighestTriggerId);
            if (!id) {
                PVLLog(kLogTag, "skipping trigger %1 of plug-in %2: not a trigger id", t.key(), entry.firstKey());
                continue;
            }
            triggers.append({*id, t.value().toString()});
        }
        // The map orders its keys as text, with "10" before "2"; this puts the triggers in numeric
        // order.
        std::sort(triggers.begin(), triggers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [id, name] : triggers) {
            QAction* item = m_menu->addAction(QStringLiteral("    ") + name);
            // Registry key 2 and trigger id 5 give 1000 + 2000 + 5 = 3005.
            const qint64 tag = PVLPluginHandler::kFirstTypeOfPlugins + PVLPluginHandler::kTypesPerPlugin * *index + id;
            item->setData(tag);
            item->setProperty("indentationLevel", 1);
            item->setEnabled(true);
            item->setChecked(false);
            // The position counts the hidden slot, separators and headers, as selectItemAtIndex
            // does. It stays right because a rebuild deletes the item together with its handler.
            const int at = int(m_menu->actions().size()) - 1;
            connect(item, &QAction::triggered, this, [this, at, tag] {
                selectItemAtIndex(at);
                emit triggerChosen(tag);
            });
            if (tag == selected)
                m_selected = item;
        }
    }
}

// Saves on every close, whether or not a trigger was chosen.
void PVLPluginButton::menuDidClose()
{
    if (m_selected)
        m_selected->setEnabled(true);
    if (PivolanAppDelegate* d = PivolanAppDelegate::shared())
        d->saveAction();
}

void PVLPluginButton::selectItemAtIndex(int index)
{
    // value() gives null for an index outside the list, and the selection then stays as it was.
    QAction* item = m_menu->actions().value(index);
    if (!item)
        return;
    const qint64 tag = tagOf(item);
    // The full trigger name rather than the indented menu title.
    item->setText(pvl::PVLData::getGestureNameForID(tag));
    item->setIcon(QIcon());
    item->setChecked(false);
    m_selected = item;
    // Set before the click handler emits triggerChosen, so a receiver that asks selectedTag() gets
    // the new type.
    m_selectedTag = tag;
    setText(item->text());
}

// Does not emit triggerChosen, so a window can show a stored trigger without it counting as the
// user's choice. When none matches, the earlier tag and the button's text remain.
bool PVLPluginButton::selectItemWithTag(qint64 tag)
{
    menuNeedsUpdate();
    const QList<QAction*> items = m_menu->actions();
    for (int i = 0; i < items.size(); ++i)
        if (tag != kHeaderTag && tagOf(items[i]) == tag) {
            selectItemAtIndex(i);
            return true;
        }
    return false;
}
