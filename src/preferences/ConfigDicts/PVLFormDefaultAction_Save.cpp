// The general save of the action form and the value of a button that shows a chosen file.

#include "preferences/ConfigDicts/PVLFormDefaultAction.h"
#include "preferences/ConfigDicts/PVLFormDefaultActionNumbers.h"

#include "actions/PVLKeyNames.h"
#include "app/PVLLog.h"
#include "app/ui/PVLImageHelpers.h"
#include "app/ui/PVLValueStrings.h"
#include "platform/store/ManagedObject.h"
#include "preferences/forms/PVLFormButton.h"

#include <QSet>

namespace {

const QString kAction = QStringLiteral("action");
const QString kShortcut = QStringLiteral("shortcut");
const QString kAdditionalString = QStringLiteral("additionalString");
const QString kShortcutSettings = QStringLiteral("shortcutSettings");
const QString kAppPath = QStringLiteral("appPath");

using namespace PVLFormDefaultActionNumbers;

// A form value as a stored field takes it: the null object of a cleared value is nil.
QVariant storable(const QVariant& value)
{
    return PVLFormIsNullObject(value) ? QVariant() : value;
}

} // namespace

QString PVLFormDefaultAction::keyCharacterForBinding(const QString& binding)
{
    if (binding.isEmpty() || binding == kNoShortcut)
        return {};
    // The key is the last code: the modifier codes stand before it, fn ("63") as well.
    const QString rest = binding.section(QLatin1Char(','), -1);
    return PVLKeyNames::characterForKey(quint16(PVLValueStrings::integerValue(rest)));
}

void PVLFormDefaultAction::generalActionSaveWithFormValues(PVLFormValues& values, pvl::ManagedObject* row)
{
    if (!row)
        return;
    const QVariant selection = values.value(kSelectedAction);
    // The keyboard group's binding counts when it was recorded there. Loaded unchanged
    // from the row, it would undo a binding just picked in the selector.
    const bool hasShortcutSettings = values.contains(kShortcutSettings) &&
        (selection.typeId() != QMetaType::QString ||
         storable(values.value(kShortcutSettings)) != row->valueForKey(kShortcut));
    if (hasShortcutSettings)
        row->setValueForKey(kShortcut, storable(values.value(kShortcutSettings)));

    if (selection.isValid() && !PVLFormIsNullObject(selection)) {
        const bool binding = selection.typeId() == QMetaType::QString;
        const qint64 stored = row->valueForKey(kAction).toLongLong();
        if (stored == kSendShortcutToApp && !binding) {
            const qint64 chosen = PVLValueStrings::integerValue(selection);
            row->setValueForKey(kAction, chosen);
            if (chosen != kSendShortcutToApp)
                row->setValueForKey(kShortcut, kNoShortcut);
        } else if (binding) {
            // A binding picked in the selector: the row sends it, unless the keyboard
            // group recorded one (set above) or an application receives it.
            if (!hasShortcutSettings) {
                row->setValueForKey(kShortcut, selection.toString());
                if (!values.contains(kAppPath))
                    row->setValueForKey(kAction, kKeyboardShortcutAction);
            }
        } else {
            row->setValueForKey(kAction, PVLValueStrings::integerValue(selection));
            row->setValueForKey(kShortcut, kNoShortcut);
        }
    }

    const QString shortcut = row->valueForKey(kShortcut).toString();
    if (!shortcut.isEmpty() && shortcut != kNoShortcut)
        row->setValueForKey(kAdditionalString, keyCharacterForBinding(shortcut));

    if (row->valueForKey(kAction).toLongLong() == kFloatingWebView) {
        if (const PVLActionFormParts::SaveStep& save = PVLActionFormParts::shared().floatingWebViewSave)
            save(values, row);
        else
            floatingWebViewSave(values, row);
    }
}

QVariantMap PVLFormDefaultAction::buttonDictForAppPath(const QString& path)
{
    QVariantMap dict;
    if (path.isEmpty())
        return dict;
    dict.insert(PVLFormButton::kResult, path);
    const QString display = PVLValueStrings::displayNameOfPath(path);
    if (!display.isEmpty())
        dict.insert(PVLFormButton::kDisplay, display);
    // Pictures and videos show themselves; everything else its type's icon.
    static const QSet<QString> kPreviewed = {QStringLiteral("jpg"),  QStringLiteral("png"),  QStringLiteral("gif"),
                                             QStringLiteral("avi"),  QStringLiteral("mp4"),  QStringLiteral("mkv"),
                                             QStringLiteral("h264"), QStringLiteral("x264"), QStringLiteral("jpeg"),
                                             QStringLiteral("mov")};
    const QString last = path.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 ? last.mid(dot + 1).toLower() : QString();
    const QImage icon =
        PVLImageHelpers::imageWithPreviewOfFileAtPath(path, QSizeF(60, 60), kPreviewed.contains(extension));
    if (!icon.isNull())
        dict.insert(PVLFormButton::kIcon, icon);
    return dict;
}
