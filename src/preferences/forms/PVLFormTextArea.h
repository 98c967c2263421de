#pragma once

#include "platform/core/NotificationCenter.h"
#include "preferences/forms/PVLFormConfigBaseCell.h"

#include <QLineEdit>

class PVLScrollBlockingScrollView;
class QLabel;
class QTextEdit;
class QToolButton;

// The multi-line text cell (field type "PVLFormTextArea"): tag 1 label, the text view in
// a scroll view that hands the wheel on to the form at its ends, tag 3 grow and tag 4
// shrink buttons. Options "Placeholder" and "AllowRichText" (then the value is a
// PVLAttributedString). Its height starts at the one last dragged for its field id
// ("NEWUI_TextArea_" + id in the user defaults), else 35 points; the buttons grow and
// shrink it by 100. Return and Tab go into the text.
class PVLFormTextArea : public PVLFormConfigBaseCell
{
    Q_OBJECT
public:
    explicit PVLFormTextArea(QWidget* parent = nullptr);
    ~PVLFormTextArea() override;

    static constexpr double kDefaultHeight = 35;
    static constexpr double kIncreaseHeight = 100;
    // A drag applies only heights above this.
    static constexpr double kMinimumDragHeight = 20;
    static inline const QString kHeightKeyPrefix = QStringLiteral("NEWUI_TextArea_");

    void setupWithFieldDictionary() override;
    void setValue(const QVariant& value) override;
    QWidget* keyView() const override;
    void setDisabled(bool disabled) override;

    void textDidChange();
    void grow();
    void shrink();
    // A drag on the cell by deltaY points (downwards positive).
    void mouseDragged(double deltaY);
    void setDefaultHeight(double height);

    double height() const { return m_height; }
    double defaultHeight() const { return m_defaultHeight; }
    bool allowRichText() const { return m_allowRichText; }
    QLabel* label() const { return m_label; }
    QTextEdit* textView() const { return m_textView; }
    PVLScrollBlockingScrollView* blockingScrollView() const { return m_scrollView; }
    QToolButton* growButton() const { return m_grow; }
    QToolButton* shrinkButton() const { return m_shrink; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void setHeight(double height);
    QString heightKey() const;

    QLabel* m_label = nullptr;
    QTextEdit* m_textView = nullptr;
    PVLScrollBlockingScrollView* m_scrollView = nullptr;
    QToolButton* m_grow = nullptr;
    QToolButton* m_shrink = nullptr;
    bool m_allowRichText = false;
    bool m_showingValue = false;
    double m_defaultHeight = kDefaultHeight;
    double m_increaseHeight = kIncreaseHeight;
    double m_height = kDefaultHeight;
    QPointF m_lastDragPoint;
    pvl::ScopedObserver m_emojiObserver;
};

// A text field that layouts may name; it adds nothing to QLineEdit.
class PVLGrowingTextArea : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
};
