#pragma once

#include "legacyprefs/PVLSheet.h"

#include <QPushButton>
#include <QVariantMap>

#include <functional>

class Gesture;
class QMenu;

// The sheet of the global Touch Bar switches (the control strip, the program's icon in
// it, ESC while it is hidden). Each switch takes effect when it changes and rebuilds the
// bar through the Touch Bar controller; closing the sheet keeps the changes.
class PVLTouchBarSettingsWC : public PVLSheetModel
{
public:
    static inline const QString kClassName = QStringLiteral("PVLTouchBarSettingsWC");

    // Opens the sheet on window; didEnd runs once it closed.
    static void beginSheet(QWidget* window, std::function<void(int returnCode)> didEnd = nullptr);

    QString className() const override { return kClassName; }
    PVLSheetDescription description() const override;
    QVariant fieldValue(const QString& id) const override;
    void setFieldValue(const QString& id, const QVariant& value) override;
    // The sheet's only button closes it (`cancel:`).
    void confirm() override { cancel(); }

    void toggleESC();
    void toggleHideControlStrip();
    void toggleShowPVLIconInControlStrip();

protected:
    void sheetDidEnd(int code) override;
};

// The sheet of a swipe made on the Touch Bar itself (trigger types 644-649): its controls
// write into the row as they change; neither button saves the store or reverts them.
class PVLTouchBarGestureConfigurator : public PVLSheetModel
{
public:
    static inline const QString kClassName = QStringLiteral("PVLTouchBarGestureConfigurator");

    explicit PVLTouchBarGestureConfigurator(Gesture* gesture);
    static void beginSheet(Gesture* gesture, QWidget* window, std::function<void(int returnCode)> didEnd = nullptr);

    Gesture* gesture() const { return m_gesture; }
    double repeatRate() const { return m_repeatRate; }

    QString className() const override { return kClassName; }
    PVLSheetDescription description() const override;
    QVariant fieldValue(const QString& id) const override;
    void setFieldValue(const QString& id, const QVariant& value) override;

private:
    Gesture* m_gesture;
    double m_repeatRate = 0;
};

// Whether a Touch Bar row gets a name entry: groups do, buttons do not, widgets do not,
// the other items (control-strip button, plug-in item ...) do. Registered by its name for
// the windows' bindings.
class PVLShowTouchBarNameEntry
{
public:
    static constexpr const char* kName = "PVLShowTouchBarNameEntry";
    static bool transformedValue(const Gesture* gesture);
    // A row (as the store hands it out) gives a boolean; anything else false.
    static QVariant transformedValue(const QVariant& value);
    static bool allowsReverseTransformation() { return true; }
    static QVariant reverseTransformedValue(const QVariant&) { return 1; }
    static void registerTransformer();
};

// A pop-up button listing the triggers of the registered plug-ins under one header per
// plug-in; an item's tag is the trigger type (1000 + 1000 x registry key + trigger id).
// The menu is rebuilt each time it opens, so plug-ins registered meanwhile show.
class PVLPluginButton : public QPushButton
{
    Q_OBJECT
public:
    static constexpr int kHeaderTag = -10;
    static constexpr const char* kLogTag = "PVLPluginButton";

    // The plug-in registry: key (decimal index) -> {plug-in name: {trigger id: trigger
    // name}}; by default the plug-in host's.
    static std::function<QVariantMap()>& registry();

    explicit PVLPluginButton(QWidget* parent = nullptr);

    // The pop-up's menu, with the button as its delegate.
    QMenu* menu();
    // The trigger type of an item (its tag); kHeaderTag for headers and notices.
    static qint64 tagOf(const QAction* item);
    void menuNeedsUpdate();
    void menuDidClose();
    // Selects the item at the index: the button shows the trigger's full name.
    void selectItemAtIndex(int index);
    // Selects the item of that trigger type (after rebuilding the menu); false when none.
    bool selectItemWithTag(qint64 tag);
    qint64 selectedTag() const { return m_selectedTag; }

signals:
    // The user chose a trigger.
    void triggerChosen(qint64 type);

private:
    QMenu* m_menu;
    QAction* m_selected = nullptr;
    qint64 m_selectedTag = kHeaderTag;
};
