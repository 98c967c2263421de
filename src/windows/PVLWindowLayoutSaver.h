#pragma once

#include <QDialog>

class Gesture;
class QLineEdit;
class VXMacWinHandler;

// The sheet that captures where the windows are now into an action row: the row becomes
// action 268 ("Save / restore specific window layout") with the layout as compact JSON
// in its additionalActionString and the layout's name in its launchPath. A name of one
// character or none names the layout after the current date and time. Cancel leaves the
// row as it was.
class PVLWindowLayoutSaver : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kSaved = 1;
    static constexpr int kCancelled = -1;
    static constexpr qint64 kLayoutAction = 268;

    PVLWindowLayoutSaver(Gesture* gesture, VXMacWinHandler& windows, QWidget* parent = nullptr);

    Gesture* gesture() const { return m_gesture; }
    QLineEdit* snapshotNameField() const { return m_nameField; }

    void saveCurrentWindowLayout();
    void cancel();

    // The name a layout saved now gets when the user gave none.
    static QString defaultName();

    // Escape and closing the window cancel the sheet.
    void reject() override { cancel(); }

private:
    Gesture* m_gesture;
    VXMacWinHandler& m_windows;
    QLineEdit* m_nameField = nullptr;
};
