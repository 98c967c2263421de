#pragma once

#include "platform/core/NotificationCenter.h"

#include <QLineEdit>
#include <QList>
#include <QPointer>

#include <optional>

class Gesture;
class PVLConfigurationVC;

// A stand-in row of the configuration column until the keyboard-shortcut form comes
// with its cells: for a selected keyboard-shortcut trigger it shows one key field. The
// field records one key press (a key with the modifiers held) through the desktop's key
// tables and saves it into the trigger at once: the store is saved, the context tracker
// refreshes (which registers the hot keys again) and the list redraws the row. The
// column starts recording on its own after a trigger was added (startRecording).
class PVLStandInShortcutField : public QLineEdit
{
    Q_OBJECT
public:
    PVLStandInShortcutField(Gesture* trigger, PVLConfigurationVC* column, QWidget* parent = nullptr);

    struct Key
    {
        qint64 keyCode = -1;
        qint64 modifierFlags = 0;
    };
    // The key of a key press: none for a lone modifier key or a key the tables do not
    // know.
    static std::optional<Key> keyForEvent(const QKeyEvent& event);
    bool isRecording() const { return m_recording; }

public slots:
    void startRecording();
    void stopRecording();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showKey();
    void save(const Key& key);

    QPointer<PVLConfigurationVC> m_column;
    Gesture* m_trigger;
    bool m_recording = false;
    pvl::ScopedObserver m_resignObserver;
};

namespace PVLStandInShortcutRow {
// The rows for the column: the key field while a keyboard-shortcut trigger is the
// window's selected trigger, otherwise none.
QList<QWidget*> rowsForColumn(PVLConfigurationVC& column);
// Installs rowsForColumn as the column's row maker when no other maker is installed.
void installIfNoFormRows();
} // namespace PVLStandInShortcutRow
