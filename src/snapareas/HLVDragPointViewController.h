#pragma once

#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class HLVColorButton;
class HLVDragPoint;
class HLVDragPointApp;
class HLVDragPointView;
class HLVDragPointWindowController;
class QCheckBox;
class QComboBox;
class QSlider;
class QTableWidget;
class QTextEdit;
class QWidget;

// The field that records an area's keyboard shortcut: the next key typed into it, with
// any of Shift, Control, Option, Command and Function (or none); Escape is not recorded.
class HLVShortcutRecorder : public QLineEdit
{
public:
    static constexpr quint64 kAllowedModifiers = 0x9E0000;
    explicit HLVShortcutRecorder(QWidget* parent = nullptr);
    // Shows the combination (key code -1: none); modifiers in the event-flag layout.
    void setKeyCombo(qint64 keyCode, quint64 modifiers);
    qint64 keyCode() const { return m_keyCode; }
    quint64 modifiers() const { return m_modifiers; }
    std::function<void(qint64 keyCode, quint64 modifiers)> recorded;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    qint64 m_keyCode = -1;
    quint64 m_modifiers = 0;
};

// One editor panel of the snap-area editor: appearance, settings, label or delete (the
// layouts "HLVDragPointAppearanceView", "HLVDragPointSettings", "HLVDragPointLabel",
// "HLVDragPointDelete"). Made anew for every opening; it reads the edited area's values
// then, shows them in its controls and hands every change to the window controller or
// writes it into the area. Controls a layout does not hold are null.
class HLVDragPointViewController : public QObject
{
public:
    static constexpr int kTitleFilterTag = 1337;
    static constexpr int kOwnRectangleTag = -10;
    static constexpr int kNamedTriggerTag = 2001;

    // The snap-to choices: window position ids with their names, the area's own target
    // rectangle and the named trigger.
    struct SnapToItem
    {
        int tag;
        const char* title;
    };
    static const QList<SnapToItem>& snapToItems();

    HLVDragPointViewController(const QString& nibName, HLVDragPointWindowController& windowController,
                               HLVDragPointView* representedObject, const QColor& backgroundColor = {},
                               const QColor& borderColor = {});
    ~HLVDragPointViewController() override;

    QString nibName() const { return m_nibName; }
    // The panel's content, built on the first call.
    QWidget* view();
    void loadView();
    void viewDidLoad();

    HLVDragPointWindowController& associatedWindowController() const { return m_wc; }
    HLVDragPointView* representedObject() const { return m_view; }
    QColor backgroundColor() const { return m_backgroundColor; }
    QColor borderColor() const { return m_borderColor; }

    // ---- actions
    void changeSnapToPredefinedAction();
    void namedTriggerChanged();
    void controlTextDidChange(QLineEdit* field);
    void saveTextFields();
    void textDidChange();
    void selectStartupApplication();
    void saveAsDefault();
    void deleteSnapArea();
    void showColorPanel();
    void showFontPanel();
    int numberOfRowsInTableView() const;
    QImage tableViewObjectValue(const QString& column, int row) const;

    bool showNamedTriggerField() const { return m_showNamedTriggerField; }
    QString namedTriggerName() const { return m_namedTriggerName; }
    void setNamedTriggerName(const QString& name) { m_namedTriggerName = name; }
    QList<HLVDragPointApp*> startupController() const;

    // ---- outlets (null where the layout has no such control)
    HLVColorButton* backgroundWell = nullptr;
    HLVColorButton* borderWell = nullptr;
    QSlider* borderWidthSlider = nullptr;
    QSlider* cornerRadiusSlider = nullptr;
    QCheckBox* dashedBorderCheckbox = nullptr;
    QCheckBox* shadowCheckbox = nullptr;
    QCheckBox* showPictogramCheckbox = nullptr;
    QCheckBox* invisibleCheckbox = nullptr;
    QLineEdit* xField = nullptr;
    QLineEdit* yField = nullptr;
    QLineEdit* widthField = nullptr;
    QLineEdit* heightField = nullptr;
    QLineEdit* titleFilterField = nullptr;
    QSlider* pixelsFromLeftSlider = nullptr;
    QSlider* pixelsFromRightSlider = nullptr;
    QSlider* sizeSlider = nullptr;
    QTableWidget* appTable = nullptr;
    HLVShortcutRecorder* dragPointRecorderControl = nullptr;
    QTextEdit* textView = nullptr;
    QComboBox* predefinedPopupButton = nullptr;
    QLineEdit* namedTriggerField = nullptr;

    // Sliders of fractions count in thousandths.
    static constexpr int kFractionScale = 1000;

private:
    HLVDragPoint* area() const;
    HLVDragPointView* editedView() const;
    void buildAppearance(QWidget* root);
    void buildSettings(QWidget* root);
    void buildLabel(QWidget* root);
    void buildDelete(QWidget* root);
    void reloadAppTable();
    // Puts the font and colour panels beside the editing rectangle.
    void placeLabelPanels();
    void setCustom2(const QString& value);

    QString m_nibName;
    HLVDragPointWindowController& m_wc;
    QPointer<HLVDragPointView> m_view;
    QColor m_backgroundColor;
    QColor m_borderColor;
    QPointer<QWidget> m_root;
    bool m_showNamedTriggerField = false;
    QString m_namedTriggerName;
};
