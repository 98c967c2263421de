#pragma once

#include "legacyprefs/PVLSheet.h"

#include <optional>

// A sheet that holds one number of seconds in a text field: the delay sheet
// (PVLDelayWC) and the recognition-pause sheet
// (PVLDisableGestureRecognitionConfiguratorWC). Its opener fills `seconds` from the row's launchPath and
// writes it back after an OK end. Save takes what the field holds, also a value still
// being typed.
class PVLSecondsSheet : public PVLSheetModel
{
public:
    static inline const QString kField = QStringLiteral("delayField");

    PVLSecondsSheet(QString className, QString title, QString label, double initial, qint64 action);

    // The number of seconds a typed text reads as; nothing for a text that is no finite
    // number (the sheets then keep the value they had).
    static std::optional<double> secondsOf(const QString& text);

    QString className() const override { return m_className; }
    PVLSheetDescription description() const override;
    // launchPath read as a number (a text that is no number keeps the initial value).
    void loadFromRow(Gesture* row) override;
    // launchPath as the number's text, and the sheet's action.
    void saveIntoRow(Gesture* row) const override;
    QVariant fieldValue(const QString& id) const override;
    void setFieldValue(const QString& id, const QVariant& value) override;
    // Ends editing of the field first, so that a value being typed is kept.
    void confirm() override;

    double seconds;
    // The field's text while it is edited.
    QString fieldText;

private:
    QString m_className;
    QString m_title;
    QString m_label;
    qint64 m_action;
};
