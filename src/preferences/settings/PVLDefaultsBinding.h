#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QSlider;
class QSpinBox;

// Binds a control to one user-defaults key: the control shows the key's value at once,
// writes the key when the user changes it (then runs the page's action, if any) and
// follows every later change of the key, wherever it comes from. The binding lives as a
// child of the control.
class PVLDefaultsBinding : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<void()>;

    // A check box or switch: a boolean.
    static PVLDefaultsBinding* bindCheckBox(QAbstractButton* box, const QString& key, Action action = {});
    // A slider: its integer position.
    static PVLDefaultsBinding* bindSlider(QSlider* slider, const QString& key, Action action = {});
    // A spin box: an integer.
    static PVLDefaultsBinding* bindSpinBox(QSpinBox* box, const QString& key, Action action = {});
    // A pop-up: the chosen item's data, an integer (the item whose data equals the key's
    // value is shown, an absent key counting as 0; none when no item has it).
    static PVLDefaultsBinding* bindComboBoxData(QComboBox* box, const QString& key, Action action = {});
    // A text field: its text at the end of editing. accept (optional) turns the text into
    // the value to store; an invalid value refuses the text and the field shows the
    // stored value again.
    static PVLDefaultsBinding* bindLineEdit(QLineEdit* field, const QString& key, Action action = {},
                                            std::function<QVariant(const QString&)> accept = {});

    ~PVLDefaultsBinding() override;
    QString key() const { return m_key; }

private:
    PVLDefaultsBinding(QObject* control, QString key, Action action, std::function<void(const QVariant&)> show);
    // Stores the value the user gave, then runs the action.
    void store(const QVariant& value);
    void refresh();

    QString m_key;
    Action m_action;
    std::function<void(const QVariant&)> m_show;
    quint64 m_observer = 0;
};
