#pragma once

#include <QColor>
#include <QPushButton>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;

// A colour well: shows its colour; a click opens the shared colour panel, whose picks
// come back through onColorPicked (with the well's tag).
class PVLSettingsColorWell : public QPushButton
{
    Q_OBJECT
public:
    PVLSettingsColorWell(int tag, QWidget* parent = nullptr);
    int tag() const { return m_tag; }
    QColor color() const { return m_color; }
    // Shows the colour; sends nothing.
    void setColor(const QColor& color);
    // What the user picked, as the well's action.
    void pick(const QColor& color);

    std::function<void(PVLSettingsColorWell& well)> onColorPicked;

private:
    int m_tag;
    QColor m_color;
};

// A secret typed into a hidden field: a reveal button shows it while held down. The
// field never shows a stored secret; it reports the text only after a real edit, at the
// end of editing.
class PVLSecretField : public QWidget
{
    Q_OBJECT
public:
    explicit PVLSecretField(QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    QToolButton* revealButton() const { return m_reveal; }
    // The hint shown while the field is empty ("A secret is set", ...).
    void setPlaceholder(const QString& text);

    std::function<void(const QString& text)> onEdited;

private:
    QLineEdit* m_field;
    QToolButton* m_reveal;
    bool m_edited = false;
};

// Builds a settings page: a heading and rows of labelled controls in a scrolling form.
// Controls with a key are bound to it (PVLDefaultsBinding).
class PVLSettingsForm
{
public:
    using Action = std::function<void()>;

    PVLSettingsForm(QWidget* page, const char* title);

    void heading(const char* title);
    QLabel* note(const QString& text);
    QCheckBox* checkBox(const char* title, const QString& key = {}, Action action = {});
    QSlider* slider(const char* title, int minimum, int maximum, const QString& key = {}, Action action = {});
    QPushButton* button(const char* title, Action action);
    QComboBox* comboBox(const char* title);
    QLineEdit* lineEdit(const char* title, const QString& key, std::function<QVariant(const QString&)> accept = {},
                        Action action = {});
    PVLSecretField* secretField(const char* title);
    PVLSettingsColorWell* colorWell(const char* title, int tag);
    // Any other control in a labelled row.
    void row(const char* title, QWidget* control);

    QFormLayout* layout() const { return m_form; }
    QWidget* page() const { return m_page; }

private:
    QWidget* m_page;
    QWidget* m_body;
    QFormLayout* m_form;
};
