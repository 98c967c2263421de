#pragma once

#include "legacyprefs/PVLSheet.h"

#include <QList>
#include <QStringList>

#include <array>

// The sheet that records the order of a four-finger tap sequence (trigger 164): one
// button per finger position, left to right; the user clicks them in the order the
// fingers are to tap. After the third click the last position is filled in and OK
// becomes available. The order is stored as eight digits in the row's gestureConfig:
// four pairs in tap order, each the tap number and the position of the finger
// ("14223143": the rightmost finger taps first, then the second from the left, ...).
// The sheet writes the row through its opener (saveIntoRow) and never saves the store.
class PVLCustomFourFingerGestureWC : public PVLSheetModel
{
public:
    static inline const QString kClassName = QStringLiteral("PVLCustomFourFingerGestureWC");
    // The position buttons, left to right, and Reset.
    static inline const QStringList kPositionButtons{QStringLiteral("firstButton"), QStringLiteral("secondButton"),
                                                     QStringLiteral("thirdButton"), QStringLiteral("fourthButton")};
    static inline const QString kResetButton = QStringLiteral("resetButton");
    static constexpr qint64 kTapSequenceType = 164;

    PVLCustomFourFingerGestureWC();

    // The readable form of a stored sequence ("Tap Sequence: ⎡3⎤⎡2⎤⎡4⎤⎡1⎤": each slot,
    // left to right, shows when that finger taps); empty (nil) for anything but eight
    // digits from 1 up. A position above 4 leaves its slot's placeholder.
    static QString createUserReadableStringFromTapSequence(const QString& sequence);

    // ---- PVLSheetModel
    QString className() const override { return kClassName; }
    PVLSheetDescription description() const override;
    // initWithGesture: and windowDidLoad: the stored order is shown when there is one.
    void loadFromRow(Gesture* row) override;
    // saveCustomTapSequence: gestureConfig and trigger type 164.
    void saveIntoRow(Gesture* row) const override;
    QVariant fieldValue(const QString& id) const override;
    bool isFieldEnabled(const QString& id) const override;
    void performAction(const QString& id) override;
    bool isSaveEnabled() const override { return m_saveEnabled; }

    // ---- operations
    void windowDidLoad();
    // A position button (0 leftmost to 3 rightmost) clicked.
    void sequenceButtonClicked(int position);
    void resetClicked();
    // Shows a stored order: the buttons titled with their tap, all disabled; ignores
    // strings that are not 8 characters, and titles nothing unless all digits are 1-4.
    void showWithCustomTapSequence(const QString& sequence);
    // The eight digits of the recorded order.
    QString customTapSequence() const;

    // ---- what the window shows
    QString buttonTitle(int position) const { return m_titles[size_t(position)]; }
    bool buttonEnabled(int position) const { return m_enabled[size_t(position)]; }
    int buttonTag(int position) const { return m_tags[size_t(position)]; }

private:
    QStringList m_buttonTitles;
    // Per position: title, enabled, tag (the tap number recorded for it).
    std::array<QString, 4> m_titles;
    std::array<bool, 4> m_enabled{true, true, true, true};
    std::array<int, 4> m_tags{0, 0, 0, 0};
    // The positions not yet recorded in this pass.
    QList<int> m_buttons;
    int m_step = 0;
    bool m_saveEnabled = false;
    QString m_storedSequence;
};
