/*
 * Keeps a control and a defaults key in step in both directions. A change by the user reaches
 * store(), which writes the key and runs the action; a change notification for the key leads to
 * refresh(), which hands the stored value to m_show on the main thread. Refreshing blocks the
 * control's signals, and this keeps the two directions from feeding each other. The bind methods
 * differ only in how they show a value and which signal they store on.
 */
#include "preferences/settings/PVLDefaultsBinding.h"

#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

namespace {

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

} // namespace

PVLDefaultsBinding::PVLDefaultsBinding(QObject* control, QString key, Action action,
                                       std::function<void(const QVariant&)> show)
    : QObject(control), m_key(std::move(key)), m_action(std::move(action)), m_show(std::move(show))
{
    pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
    // The handlers hold a guarded pointer because a notification or a posted call can arrive after
    // the control has taken the binding down with it.
    QPointer<PVLDefaultsBinding> self(this);
    m_observer = center.addObserver(QLatin1String(pvl::UserDefaults::didChangeNotification), nullptr,
                                    [self](const pvl::Notification& n) {
                                        if (!self)
                                            return;
                                        const QString changed = n.userInfo.value(QStringLiteral("key")).toString();
                                        // A notification that names no key may concern any of
                                        // them, so it refreshes too; one that names another key is
                                        // ignored.
                                        if (!changed.isEmpty() && changed != self->m_key)
                                            return;
                                        // The defaults may change on any thread; the control is shown on the main one.
                                        pvl::MainThread::post([self] {
                                            // Tested again, since the binding may have been
                                            // deleted between the post and this call.
                                            if (self)
                                                self->refresh();
                                        });
                                    });
    // The first showing happens before the bind method connects its signal, so it stores nothing.
    refresh();
}

PVLDefaultsBinding::~PVLDefaultsBinding()
{
    pvl::NotificationCenter::defaultCenter().removeObserver(m_observer);
}

void PVLDefaultsBinding::refresh()
{
    auto* control = parent();
    // Without the block, showing a value would emit the signal that leads to store(), writing the
    // key and running the action again. It also lets a control show less than is stored: for a
    // stored 150, a spin box ending at 100 shows 100 and the key keeps 150. Other listeners of the
    // control do not hear of a refresh either.
    const QSignalBlocker block(control);
    m_show(defaults().objectForKey(m_key));
}

void PVLDefaultsBinding::store(const QVariant& value)
{
    // The key is written before the action runs, so an action that reads the defaults finds the
    // new value.
    defaults().setObject(m_key, value);
    if (m_action)
        m_action();
}

PVLDefaultsBinding* PVLDefaultsBinding::bindCheckBox(QAbstractButton* box, const QString& key, Action action)
{
    // Qt ignores setChecked() on a button that is not checkable. An absent key reads as false and
    // leaves the box unchecked.
    box->setCheckable(true);
    auto* b =
        new PVLDefaultsBinding(box, key, std::move(action), [box](const QVariant& v) { box->setChecked(v.toBool()); });
    connect(box, &QAbstractButton::toggled, b, [b](bool on) { b->store(on); });
    return b;
}

PVLDefaultsBinding* PVLDefaultsBinding::bindSlider(QSlider* slider, const QString& key, Action action)
{
    // An absent key leaves the slider where it stands, unlike the spin box below, which then shows
    // 0 or the nearest value in its range.
    auto* b = new PVLDefaultsBinding(slider, key, std::move(action), [slider](const QVariant& v) {
        if (v.isValid())
            slider->setValue(int(v.toLongLong()));
    });
    // The signal also fires when other code moves the slider, so such a move is stored as well.
    connect(slider, &QSlider::valueChanged, b, [b](int value) { b->store(qint64(value)); });
    return b;
}

PVLDefaultsBinding* PVLDefaultsBinding::bindSpinBox(QSpinBox* box, const QString& key, Action action)
{
    auto* b = new PVLDefaultsBinding(box, key, std::move(action),
                                     [box](const QVariant& v) { box->setValue(int(v.toLongLong())); });
    connect(box, &QSpinBox::valueChanged, b, [b](int value) { b->store(qint64(value)); });
    return b;
}

PVLDefaultsBinding* PVLDefaultsBinding::bindComboBoxData(QComboBox* box, const QString& key, Action action)
{
    auto* b = new PVLDefaultsBinding(box, key, std::move(action), [box](const QVariant& v) {
        // The loop runs to the end, so among items with equal data the last one is selected. With
        // no match the index stays -1, which clears the selection.
        int index = -1;
        // An absent key reads as 0, like the defaults' integer reads.
        for (int i = 0; i < box->count(); ++i)
            if (box->itemData(i).toLongLong() == v.toLongLong())
                index = i;
        box->setCurrentIndex(index);
    });
    // Qt emits this signal for a choice by the user, even of the item already shown; the key is
    // then written and the action run again.
    connect(box, &QComboBox::activated, b, [b, box](int index) { b->store(box->itemData(index)); });
    return b;
}

PVLDefaultsBinding* PVLDefaultsBinding::bindLineEdit(QLineEdit* field, const QString& key, Action action,
                                                     std::function<QVariant(const QString&)> accept)
{
    auto* b = new PVLDefaultsBinding(field, key, std::move(action), [field](const QVariant& v) {
        field->setText(v.isValid() ? v.toString() : QString());
    });
    connect(field, &QLineEdit::editingFinished, b, [b, field, accept] {
        const QVariant value = accept ? accept(field->text()) : QVariant(field->text());
        // A refused text stores nothing and runs no action; the field goes back to the stored
        // value.
        if (!value.isValid()) {
            b->refresh();
            return;
        }
        // The signal also comes when the field is left unchanged, and this keeps the action from
        // running then. The types are compared too, because an integer 5 and a double 5.0 count as
        // equal variants although they would be stored differently.
        if (value == defaults().objectForKey(b->m_key) && value.typeId() == defaults().objectForKey(b->m_key).typeId())
            return;
        b->store(value);
    });
    return b;
}
