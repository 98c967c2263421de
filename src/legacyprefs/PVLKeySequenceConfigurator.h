#pragma once

#include "input/keyboard/PVLKeySequenceRecognizer.h"
#include "legacyprefs/PVLSheet.h"
#include "platform/core/Clock.h"

#include <QList>
#include <QPointer>

class Gesture;
class PVLKeyboardInput;

// The sheet in which the keys of a key-sequence trigger are recorded and its timing,
// retrigger, undo and delete options set. While it exists it is the delegate of the
// key-sequence recogniser, which hands it every typed key (and recognises nothing);
// while it is the key window the program records a key sequence (no key reaches the
// program's windows, no shortcut trigger fires). Save gives the row a new KeySequence
// with one Key per recorded key, deleting the sequence it replaces with its keys; the
// store is saved by the opener.
class PVLKeySequenceConfigurator : public PVLSheetModel, public PVLKeySequenceRecognizerDelegate
{
public:
    static inline const QString kClassName = QStringLiteral("PVLKeySequenceConfigurator");
    // Fields, named as the window's outlets and actions.
    static inline const QString kKeySequenceTextField = QStringLiteral("keySequenceTextField");
    static inline const QString kTableView = QStringLiteral("tableView");
    static inline const QString kStartStopButton = QStringLiteral("startStopButton");
    static inline const QString kClearButton = QStringLiteral("clearSequence");
    static inline const QString kMarkRequired = QStringLiteral("markRequired");
    static inline const QString kMarkOrderRelevant = QStringLiteral("markOrderRelevant");
    static inline const QString kTimeBeforeSlider = QStringLiteral("timeBeforeSlider");
    static inline const QString kTimeBetweenSlider = QStringLiteral("timeBetweenSlider");
    static inline const QString kTimeAfterSlider = QStringLiteral("timeAfterSlider");
    static inline const QString kAllowRetriggerCheckbox = QStringLiteral("allowRetriggerCheckbox");
    static inline const QString kUndoCheckbox = QStringLiteral("undoCheckbox");
    static inline const QString kDeleteTypedCheckbox = QStringLiteral("deleteTypedCheckbox");
    static inline const QString kDeleteTypedTextfield = QStringLiteral("deleteTypedTextfield");
    static inline const QString kKeyboardScope = QStringLiteral("keyboardScope");
    static constexpr double kDefaultBetweenTime = 0.3;

    // One recorded key: the recogniser's record and the characters its event typed.
    struct Entry
    {
        PVLKey key;
        QString characters;
    };

    // The keyboard input the sheet works with (the program's when null).
    explicit PVLKeySequenceConfigurator(PVLKeyboardInput* input = nullptr);
    ~PVLKeySequenceConfigurator() override;

    // The display name of a key code ("%d:" through the key-code transformer); empty for
    // a code no layout or table knows.
    static QString keyName(quint16 keyCode);

    // ---- PVLSheetModel
    QString className() const override { return kClassName; }
    PVLSheetDescription description() const override;
    // initWithGesture: and windowDidLoad.
    void loadFromRow(Gesture* row) override;
    // save: the new sequence into the row (the opener saves the store).
    void saveIntoRow(Gesture* row) const override;
    QVariant fieldValue(const QString& id) const override;
    bool isFieldEnabled(const QString& id) const override;
    void setFieldValue(const QString& id, const QVariant& value) override;
    void performAction(const QString& id) override;
    int tableRowCount(const QString& id) const override;
    QVariant tableValue(const QString& id, int row, const QString& column) const override;
    void windowDidBecomeKey() override;
    void windowDidResignKey() override;

    // ---- PVLKeySequenceRecognizerDelegate
    void addKeyToSequence(const PVLKey& key) override;

    // ---- operations
    void windowDidLoad();
    void addKeyToSequence(const PVLKey& key, bool ignoreRequired, const QString& character);
    void startStopRecording();
    void clearSequence();
    // The delete check box's action: counts the typed characters anew.
    void toggleDeleteTypedCharacters();
    // Act on the selected row (nothing without one).
    void markRequired();
    void markOrderRelevant();

    // ---- state
    const QList<Entry>& keys() const { return m_keys; }
    bool recording() const { return m_recording; }
    qint64 numberToDelete() const { return m_numberToDelete; }
    qint64 usedKeyboardType() const { return m_usedKeyboardType; }
    QString keySequenceText() const { return m_sequenceText; }
    // Recording, and the keyboard tap sees the keys: what is typed from now on is taken.
    // Until then the sheet says that it is still getting the keyboard.
    bool keyboardTaken() const;
    QString startStopTitle() const { return m_startStopTitle; }
    int selectedRow() const { return m_selectedRow; }
    void setSelectedRow(int row) { m_selectedRow = row; }

    // The controls' values.
    double beforeTime = 0;
    double betweenTime = kDefaultBetweenTime;
    double afterTime = 0;
    bool allowRetrigger = false;
    bool undoAfterwards = false;
    bool deleteTyped = false;
    QString deleteTypedText = QStringLiteral("0");
    qint64 keyboardScope = 0;

protected:
    // Save and cancel leave the recogniser.
    void sheetDidEnd(int code) override;

private:
    PVLKeyboardInput* input() const;
    void setRecordingFlag(bool on);
    // Looks again shortly until the keyboard is taken, then shows it.
    void watchForKeyboard();
    void leaveRecogniser();
    // Inverts the flag of the selected key; a pressed key only gets the alert.
    void toggleSelected(bool PVLKey::*flag, const QString& onlyUp);
    void showNumberToDelete() { deleteTypedText = QString::number(m_numberToDelete); }
    static bool countsTowardsDelete(const Entry& entry);

    PVLKeyboardInput* m_input;
    Gesture* m_gesture = nullptr;
    QList<Entry> m_keys;
    bool m_recording = false;
    qint64 m_usedKeyboardType = 0;
    qint64 m_numberToDelete = 0;
    QString m_sequenceText;
    QString m_startStopTitle;
    int m_selectedRow = -1;
    bool m_delegateSet = false;
    bool m_recordingFlagSet = false;
    pvl::Timer m_keyboardWatch;
};
