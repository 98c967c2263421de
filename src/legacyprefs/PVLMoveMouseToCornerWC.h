#pragma once

#include "legacyprefs/PVLSheet.h"

// The legacy sheet of the screen-corner triggers (609-612): whether the trigger also
// fires while a mouse button is held, and how long the pointer rests in the corner
// first. OK writes triggerOnDown and repeatDelay.
class PVLMoveMouseToCornerWC : public PVLSheetModel
{
public:
    static inline const QString kClassName = QStringLiteral("PVLMoveMouseToCornerWC");
    static inline const QString kAllowDragging = QStringLiteral("allowDragging");
    static inline const QString kDelay = QStringLiteral("delayBeforeTriggering");

    Gesture* gesture = nullptr;
    bool allowDragging = false;
    double delayBeforeTriggering = 0;

    QString className() const override { return kClassName; }
    PVLSheetDescription description() const override;
    void loadFromRow(Gesture* row) override;
    void saveIntoRow(Gesture* row) const override;
    QVariant fieldValue(const QString& id) const override;
    void setFieldValue(const QString& id, const QVariant& value) override;
    void confirm() override;

private:
    QString m_delayText;
};
