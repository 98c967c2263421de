#pragma once

#include <QComboBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QToolButton>

#include <functional>
#include <memory>
#include <optional>

class Gesture;
class QMenu;
class WindowController;
namespace pvl {
class ObjectContext;
}

// What a Touch Bar row gets when its type is chosen in the widget pop-up: the item
// settings (none: the row keeps no settings) and the row fields the type sets.
namespace PVLLegacyTouchBarDefaults {

constexpr qint64 kButton = 629;
constexpr qint64 kGroup = 630;
constexpr qint64 kUnchosenWidget = 631;
constexpr qint64 kCloseGroupAction = 191;
constexpr qint64 kPlayPauseAction = 23;
constexpr qint64 kBackgroundScriptAction = 195;

struct Defaults
{
    QJsonObject settings;
    std::optional<qint64> action;
    std::optional<QString> launchPath;
    std::optional<double> repeatRate;
    std::optional<QString> desc;
};
Defaults forType(qint64 type);
// The script a new slider widget runs when its slider moves.
QString sliderScript();
// The item settings of a group's close button.
QJsonObject closeButtonSettings();
// The close button's picture (PNG, 32 x 44: the 16 x 22 point icon at twice the size).
QByteArray closeIconData();
// Replaces the row's item settings by those of the type: the old settings row is deleted
// (also when the type brings none), then the type's settings and fields are written.
void apply(pvl::ObjectContext& context, Gesture* row, qint64 type);
// Gives the row a new settings row holding the JSON object.
void attachSettings(pvl::ObjectContext& context, Gesture* row, const QJsonObject& settings);
// The trigger types the widget pop-up offers, in its order.
const QList<qint64>& popupTypes();

} // namespace PVLLegacyTouchBarDefaults

// The Touch Bar tab of the legacy window: its add button (with the menu that asks where a
// button goes when a group is involved), the widget and group buttons, the delete button,
// the widget-type pop-up, the item name field and the Touch Bar settings button. Its
// commands are the window's operations by name; each change reaches the running Touch Bar
// through the Touch Bar controller. Owned by the window controller.
class PVLLegacyTouchBarTab : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTab = 10;
    static constexpr double kWidgetDefaultsDelay = 0.01;

    explicit PVLLegacyTouchBarTab(WindowController& window);
    ~PVLLegacyTouchBarTab() override;

    // ---- adding
    // The add button: with a group (or a row in one) selected, pops up the menu that asks
    // where the button goes; otherwise adds a button.
    void addTouchBarButton();
    void addTouchBarButtonInsideOfGroup();
    void addTouchBarButtonOutsideOfGroup();
    void addTouchBarButtonWidget();
    Gesture* addTouchBarButtonWithType(qint64 type);
    Gesture* addTouchBarButtonGroup();
    // The add menu for a group selection (not shown; the caller owns it).
    QMenu* makeAddMenu(QWidget* parent);

    // ---- the selected row
    // The widget pop-up changed to the type: the row takes it at once, its defaults after
    // the short delay on the program's clock, then its settings sheet opens.
    void widgetSelectionChanged(qint64 type);
    void deleteTouchBarAction();
    void touchbarActionNameChanged();
    void touchbarIconChanged();
    void updateEnabledState();
    void showEmojs();
    // The item editor of the row: the swipe sheet for the on-bar swipes, else the item
    // settings sheet.
    void showTouchBarTraitSheet(Gesture* row);

    // ---- the tab's controls
    QToolButton* addButton() const { return m_addButton; }
    QComboBox* widgetPopup() const { return m_widgetPopup; }
    QLineEdit* touchBarButtonNameField() const { return m_nameField; }
    QPushButton* attachAdditionalActionButton() const { return m_attachButton; }
    // How the add menu opens (at the pointer, its first item under it); tests replace it.
    std::function<void(QMenu*)> popupMenu;

private:
    void buildControls();
    void registerOperations();
    void selectionChanged();
    void saveAndRedraw();
    void rebuildTouchBar(bool reloadView, bool itemChanged);
    void createTouchBarWhenMissing();

    WindowController& m_window;
    QPointer<QToolButton> m_addButton;
    QPointer<QComboBox> m_widgetPopup;
    QPointer<QLineEdit> m_nameField;
    QPointer<QPushButton> m_attachButton;
    QPointer<QPushButton> m_emojiButton;
    bool m_updatingControls = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
