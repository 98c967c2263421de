#pragma once

#include "legacyprefs/PVLSheet.h"

// The sheet of "Insert / Type / Paste Custom Text" (118, pasting) and "Type Custom Text"
// (193, typing): the text with its placeholders, pasting or typing, and how far the
// cursor moves left afterwards. Its insert menu, rebuilt each time it opens, appends
// date, variable, selection and clipboard placeholders to the end of the text.
class PVLPasteCustomTextWC : public PVLSheetModel
{
public:
    static inline const QString kClassName = QStringLiteral("PVLPasteCustomTextWC");
    static inline const QString kTextView = QStringLiteral("textView");
    static inline const QString kInsertMenu = QStringLiteral("insertMenu");
    static inline const QString kTypingType = QStringLiteral("typingTypePopupButton");
    static inline const QString kShouldMoveCursor = QStringLiteral("shouldMoveCursor");
    static inline const QString kMoveLeftBy = QStringLiteral("moveLeftByXTextField");
    static constexpr int kPasteTag = 0;
    static constexpr int kTypeTag = 1;

    QString className() const override { return kClassName; }
    PVLSheetDescription description() const override;
    // windowDidLoad: only a 118 or 193 row with a text shows anything.
    void loadFromRow(Gesture* row) override;
    void saveIntoRow(Gesture* row) const override;
    QVariant fieldValue(const QString& id) const override;
    bool isFieldEnabled(const QString& id) const override;
    void setFieldValue(const QString& id, const QVariant& value) override;
    void menuWillOpen(const QString& id, QMenu* menu) override;

    // Appends a placeholder to the end of the text.
    void insertPlaceholder(const QString& placeholder);

    QString text;
    int typingTag = kPasteTag;
    bool moveCursor = false;
    QString moveLeftBy;
};
