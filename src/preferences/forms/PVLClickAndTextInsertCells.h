#pragma once

#include <functional>

#include "preferences/forms/PVLFormConfigBaseCell.h"

class PVLMouseClickRecognizer;
class PVLScalingBezierPathView;
class QAction;
class QMenu;
class QToolButton;

// Records the mouse button or scroll direction a normal-mouse trigger reacts to; its
// value is that trigger type number (1000 + button, 996 to 999 for the scroll
// directions), shown by its display name.
class PVLFormMouseClickRecognizerCell : public PVLFormConfigBaseCell
{
    Q_OBJECT
public:
    explicit PVLFormMouseClickRecognizerCell(QWidget* parent = nullptr);

    void setupWithFieldDictionary() override;
    // A number: that trigger type; anything else keeps what is shown.
    void setValue(const QVariant& value) override;
    void recognizedClick(PVLMouseClickRecognizer* sender);

    PVLMouseClickRecognizer* clickRecognizerField() const { return m_field; }

private:
    PVLMouseClickRecognizer* m_field = nullptr;
};

// A recorded drawing scaled into a box of the item's "Width" and "Height"; without a
// drawing the box collapses to 1 x 1 point. Display only.
class PVLScalingBezierPathCell : public PVLFormConfigBaseCell
{
    Q_OBJECT
public:
    explicit PVLScalingBezierPathCell(QWidget* parent = nullptr);

    void setupWithFieldDictionary() override;
    // A QPainterPath, or nothing.
    void setValue(const QVariant& value) override;

    PVLScalingBezierPathView* scalingBezierPathView() const { return m_view; }
    QSize boxSize() const;

private:
    PVLScalingBezierPathView* m_view = nullptr;
};

// A drop-down of text placeholders (dates and times, user variables, the selection, the
// clipboard); a choice is reported as the placeholder text for the form to insert. The
// menu is rebuilt on every opening.
class PVLFormCustomTextInsertDropDown : public PVLFormConfigBaseCell
{
    Q_OBJECT
public:
    // The date patterns offered, in menu order.
    static const QStringList& datePatterns();
    static inline const QString kCustomFormat = QStringLiteral("REPLACE_THIS_WITH_CUSTOM_FORMAT");

    explicit PVLFormCustomTextInsertDropDown(QWidget* parent = nullptr);

    void setValue(const QVariant&) override { }
    void menuWillOpen(QMenu* menu);
    // Fills menu (emptied first) with the insert entries: the date and time formats as
    // the current time shows in them ("PVLLanguageOverride" locale), the user variables
    // and the selection and clipboard markers. A chosen entry hands its placeholder text
    // to insert; the documentation entry opens the patterns' description.
    static void fillInsertMenu(QMenu* menu, std::function<void(const QString& placeholder)> insert);
    void insertDate(QAction* item);
    void insertUserVariable(QAction* item);
    void insertOther(QAction* item);
    void openDateFormatDocumentation();

    QMenu* menu() const { return m_menu; }

private:
    void insert(const QString& placeholder);

    QToolButton* m_button = nullptr;
    QMenu* m_menu = nullptr;
};

// Registers the three cells with the configuration column's layouts.
void PVLRegisterClickAndTextInsertCells();
