#pragma once

#include "legacyprefs/PVLSheet.h"

// The legacy sheet of "Custom Click" (119): click type, modifier flags (decimal text)
// and up/down mode. It has no cancel: its opener fills it from the row (loadFromRow)
// and always writes it back (saveIntoRow), through the custom-click codec.
class PVLCustomClickWindowController : public PVLSheetModel
{
public:
    static inline const QString kClassName = QStringLiteral("PVLCustomClickWindowController");
    static inline const QString kClickType = QStringLiteral("selectedMouseClickIndex");
    static inline const QString kModifiers = QStringLiteral("modifierBitmask");
    static inline const QString kUpDown = QStringLiteral("customClickUpDownMode");

    qint64 selectedMouseClickIndex = 0;
    QString modifierBitmask;
    qint64 customClickUpDownMode = 0;

    QString className() const override { return kClassName; }
    PVLSheetDescription description() const override;
    void loadFromRow(Gesture* row) override;
    void saveIntoRow(Gesture* row) const override;
    QVariant fieldValue(const QString& id) const override;
    void setFieldValue(const QString& id, const QVariant& value) override;
    // saveCustomClick: the platform's default stop code, which its opener stores too.
    void confirm() override { save(); }
};
