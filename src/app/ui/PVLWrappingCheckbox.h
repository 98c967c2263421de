#pragma once

#include <QCheckBox>
#include <QFont>
#include <QStringList>

// A check box whose title wraps to its width: the title is broken into lines of whole
// words no wider than the box's width less 22 points (the box and its gap), re-done
// whenever the control is laid out.
class PVLWrappingCheckbox : public QCheckBox
{
    Q_OBJECT
public:
    using QCheckBox::QCheckBox;

    static constexpr int kBoxWidth = 22;

    void setTitle(const QString& title);
    // Re-wraps the current title for the current width.
    void layout();

    static QString wrapString(const QString& text, int maxWidth, const QFont& forFont);
    // The lines: words filled greedily, each line's measured width (cut to a whole
    // number) at most maxWidth; a longer word stands alone.
    static QStringList splitString(const QString& text, int maxWidth, const QFont& font);

protected:
    void resizeEvent(QResizeEvent* event) override;
};
