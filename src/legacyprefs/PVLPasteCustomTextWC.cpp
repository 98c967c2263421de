/*
 * Edits the custom text of an insert action along with its mode and cursor offset. The row is read
 * into public members, the sheet changes those by field id, and saving writes them back as launch
 * path, action number and additional integer. The mode is not stored separately: it is the choice
 * between the two action numbers, so saving can change the row's action.
 */
#include "legacyprefs/PVLPasteCustomTextWC.h"

#include "model/Gesture.h"
#include "model/vocabulary/PVLLocalization.h"
#include "preferences/forms/PVLClickAndTextInsertCells.h"

namespace {

using pvl::localizedString;
using Kind = PVLSheetField::Kind;

constexpr qint64 kPasteText = 118;
constexpr qint64 kTypeText = 193;

} // namespace

PVLSheetDescription PVLPasteCustomTextWC::description() const
{
    PVLSheetDescription d;
    d.title = localizedString("Insert / Type / Paste Custom Text");
    d.saveTitle = localizedString("OK");
    PVLSheetField mode{Kind::Popup, kTypingType, {}};
    mode.choices = {{localizedString("Insert Text by Pasting"), kPasteTag},
                    {localizedString("Insert Text by Typing"), kTypeTag}};
    d.fields = {
        {Kind::Menu, kInsertMenu, localizedString("Insert Placeholder")},
        {Kind::Emoji, QStringLiteral("showEmojs"), {}},
        {Kind::TextArea, kTextView, {}},
        mode,
        {Kind::Checkbox, kShouldMoveCursor, localizedString("Move Text Cursor Left after pasting:")},
        {Kind::TextField, kMoveLeftBy, {}},
    };
    return d;
}

void PVLPasteCustomTextWC::loadFromRow(Gesture* row)
{
    if (!row)
        return;
    const qint64 action = row->action();
    // Rows of other actions, and rows without a text, leave the members as they are, so a new
    // sheet keeps its defaults: pasting, no cursor move.
    if ((action != kPasteText && action != kTypeText) || row->launchPath().isEmpty())
        return;
    text = row->launchPath();
    // Text that is not a number converts to 0, so only a positive offset ticks the box: " 3 "
    // gives 3, while an empty string leaves the box and the number alone.
    const qint64 offset = row->additionalInteger().trimmed().toLongLong();
    if (offset > 0) {
        moveCursor = true;
        moveLeftBy = QString::number(offset);
    }
    typingTag = action == kTypeText ? kTypeTag : kPasteTag;
}

void PVLPasteCustomTextWC::saveIntoRow(Gesture* row) const
{
    if (!row)
        return;
    row->setLaunchPath(text);
    row->setAction(typingTag == kTypeTag ? kTypeText : kPasteText);
    // An unticked box writes "0" whatever the number field holds, and loadFromRow() reads that
    // back as no move.
    row->setAdditionalInteger(QString::number(moveCursor ? moveLeftBy.trimmed().toLongLong() : 0));
}

QVariant PVLPasteCustomTextWC::fieldValue(const QString& id) const
{
    if (id == kTextView)
        return text;
    if (id == kTypingType)
        return typingTag;
    if (id == kShouldMoveCursor)
        return moveCursor;
    if (id == kMoveLeftBy)
        return moveLeftBy;
    return {};
}

bool PVLPasteCustomTextWC::isFieldEnabled(const QString& id) const
{
    // Only the offset field depends on another value: it is enabled while the box is ticked.
    return id != kMoveLeftBy || moveCursor;
}

void PVLPasteCustomTextWC::setFieldValue(const QString& id, const QVariant& value)
{
    if (id == kTextView)
        text = value.toString();
    else if (id == kTypingType)
        typingTag = value.toInt();
    else if (id == kShouldMoveCursor)
        moveCursor = value.toBool();
    else if (id == kMoveLeftBy)
        moveLeftBy = value.toString();
}

void PVLPasteCustomTextWC::menuWillOpen(const QString& id, QMenu* menu)
{
    if (id != kInsertMenu)
        return;
    PVLFormCustomTextInsertDropDown::fillInsertMenu(
        menu, [this](const QString& placeholder) { insertPlaceholder(placeholder); });
}

void PVLPasteCustomTextWC::insertPlaceholder(const QString& placeholder)
{
    // The text changes here without input from the text area, so changed() has to follow the
    // append for the sheet to hear of it.
    text += placeholder;
    changed();
}
