/*
 * Holds the named conversions between stored values and controls, as one table of forward rules
 * with optional reverse rules. A lookup by name searches this built-in table first and then the
 * transformers registered at run time, and returns a pointer to the shared entry. The rules keep
 * no state of their own: they unpack the variant through small helpers and ask the vocabulary, the
 * row's parent, the user defaults or the master preset for the rest. A value of the wrong kind
 * usually ends as nil, type 0 or a default, not as an error.
 */
#include "app/ui/PVLValueTransformer.h"

#include "app/PivolanAppDelegate.h"

#include "app/PVLColor.h"
#include "app/ui/PVLAttributedString.h"
#include "app/ui/PVLImageHelpers.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/Preset.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/UserDefaults.h"
#include "platform/events/KeyLabels.h"
#include "platform/predicate/KeyValueObject.h"

#include <QSet>

#include "model/PVLModifierFlags.h"
#include <cmath>
#include <deque>
#include <vector>

using pvl::KeyValueObject;
using pvl::PVLData;

namespace {

// The provider lives in a function-local static, so it exists from its first use on whatever the
// order of static initialisation. It is returned by reference so that the setter can replace it.
std::function<const Preset*()>& masterPresetProvider()
{
    static std::function<const Preset*()> provider;
    return provider;
}

QString localized(const char* english)
{
    return pvl::localizedString(english);
}

// Trigger types and classes the rules name.
constexpr qint64 kKeySequence = 624;
constexpr qint64 kTouchBarButton = 629;
constexpr qint64 kTouchBarGroup = 630;
constexpr qint64 kTouchBarWidgetSelector = 631;

// Modifier bits.
using namespace PVLModifierFlags;
constexpr qint64 kFunction = kFn;

// The check boxes in the order they are listed, whatever the order of the bits; each is
// labelled with the name of the key that carries the modifier.
constexpr qint64 kModifierLabels[] = {kFunction, kShift, kControl, kOption, kCommand};

QString modifierLabel(qint64 bit)
{
    // Labels are both written and recognised through this function. The reverse rules compare
    // texts, so a label made in another way would not be found again.
    return pvl::KeyLabels::modifierName(quint64(bit));
}

const QString kChildMarker = QStringLiteral("     ┕━━━━━━━━━━━━━➤");

const KeyValueObject* objectOf(const QVariant& value)
{
    // The type must match exactly: a variant holding a Gesture pointer or a non-const pointer
    // counts as no object. Rows have to be wrapped as the base pointer before they reach a rule.
    return value.metaType() == QMetaType::fromType<const KeyValueObject*>() ? value.value<const KeyValueObject*>()
                                                                            : nullptr;
}

// The trigger row a value holds, or null.
const Gesture* rowOf(const QVariant& value)
{
    return dynamic_cast<const Gesture*>(objectOf(value));
}

qint64 number(const QVariant& value)
{
    // Nil and text that is no number both give 0. Rules for which nil must differ from a real 0
    // therefore test isValid() first.
    return value.toLongLong();
}

qint64 typeOf(const Gesture* row)
{
    // A missing row has type 0, so callers can chain this with rowOf() or a parent without testing
    // for null.
    return row ? row->gestureType() : 0;
}

QVariant boolean(bool b)
{
    return QVariant(b);
}

QVariant integer(qint64 n)
{
    return QVariant(n);
}

bool canEditLockedItems()
{
    // The setting is read anew at each conversion. While it is on, a locked item is treated as
    // unlocked by both lock rules: the negating one gives true for it, the plain one false.
    return pvl::UserDefaults::standard().boolForKey(QStringLiteral("PVLCanEditLockedItems"));
}

// Touch Bar name entry: hidden for groups, shown for buttons, otherwise for widgets.
QVariant touchBarButtonRule(const QVariant& value)
{
    const qint64 type = typeOf(rowOf(value));
    if (type == kTouchBarGroup)
        return boolean(false);
    if (type == kTouchBarButton)
        return boolean(true);
    return boolean(PVLData::isWidget(type));
}

QVariant alwaysOne(const QVariant&)
{
    // As a reverse rule this ignores what the control sends: switching off writes 1 just as
    // switching on does.
    return integer(1);
}

QVariant identity(const QVariant& value)
{
    return value;
}

QStringList modifierLabels(qint64 mask, bool fnNeedsNoNumericPad)
{
    QStringList labels;
    for (const qint64 bit : kModifierLabels) {
        if (!(mask & bit))
            continue;
        // With the fn, shift and numeric pad bits set, this leaves only the shift label when the
        // flag is on, and both labels when it is off.
        if (bit == kFunction && fnNeedsNoNumericPad && (mask & kNumericPad))
            continue;
        labels.append(modifierLabel(bit));
    }
    return labels;
}

// The OR of the bits of the labels found; -1 when none is found.
qint64 maskOfLabels(const QVariant& value)
{
    const QVariantList items = value.toList();
    qint64 mask = 0;
    bool found = false;
    // Going through the known bits rather than the items makes unknown texts drop out and lets a
    // repeated label count once. The break leaves only the inner loop, so the search goes on with
    // the next bit.
    for (const qint64 bit : kModifierLabels) {
        for (const QVariant& item : items) {
            if (item.metaType().id() == QMetaType::QString && item.toString() == modifierLabel(bit)) {
                mask |= bit;
                found = true;
                break;
            }
        }
    }
    // The -1 for no label matches the forward rule, which turns it back into nil, so an empty
    // selection survives the round trip.
    return found ? mask : -1;
}

QVariant checkboxForward(qint64 mask, bool fnNeedsNoNumericPad)
{
    // -1 has every bit set, so without this test the stored "nothing chosen" would list all the
    // modifiers.
    if (mask == -1 || mask == 0)
        return {};
    return modifierLabels(mask, fnNeedsNoNumericPad);
}

// Radio-button trackpad classes: checked when the class is stored; checking writes the
// class, unchecking writes 1 (all trackpads).
template <qint64 Class> QVariant trackpadClassForward(const QVariant& value)
{
    return boolean(value.isValid() && number(value) == Class);
}
template <qint64 Class> QVariant trackpadClassReverse(const QVariant& value)
{
    // A checked box arrives as true, which reads as 1. For class 5, checking therefore stores 5,
    // and unchecking, which reads as 0, stores 1.
    return integer(number(value) == 1 ? Class : 1);
}

const QSet<qint64>& typesWithoutConfiguration()
{
    // A type in this set makes its transformer give 0 and any other type 1; 607 gives 0 and 608
    // gives 1. Nil reads as type 0, which is not listed, and gives 1.
    static const QSet<qint64> set{607, 609, 610, 611, 612, 616, 617, 618, 619, 641, 643};
    return set;
}

// The actions that carry settings of their own.
const QSet<qint64>& actionsWithConfiguration()
{
    static const QSet<qint64> set{49,  59,  118, 119, 124, 128, 129, 136, 137, 138, 139, 144,
                                  153, 157, 159, 162, 169, 172, 176, 177, 193, 195, 205, 206,
                                  246, 248, 249, 250, 251, 252, 253, 254, 255, 258, 268};
    return set;
}

// Every transformer of the program: class name, forward rule, reverse rule (null: no
// reverse transformation).
const std::vector<PVLValueTransformer>& table()
{
    // Built at the first lookup and not changed afterwards, so pointers to its entries stay valid.
    // The rules are stored as plain function pointers, which is why the lambdas may not capture
    // anything. Names serve as lookup keys, and of two equal ones only the first would be found.
    static const std::vector<PVLValueTransformer> transformers = {
        {"PVLItemPlacementTransformer",
         [](const QVariant& v) -> QVariant {
             // Nil reads as 0 and gives the empty text too. A number outside 0 to 2 gives the
             // boolean false, not a text.
             switch (number(v)) {
             case 0:
                 return QString();
             case 1:
                 return localized("Left");
             case 2:
                 return localized("Right");
             default:
                 return boolean(false);
             }
         },
         nullptr},
        {"PVLGestureTransformer",
         [](const QVariant& v) -> QVariant {
             const Gesture* row = rowOf(v);
             return row ? PVLData::gestureNameForGesture(row) : QString();
         },
         nullptr},
        {"PVLColorToStringTransformer",
         [](const QVariant& v) -> QVariant {
             // Text that yields no valid colour becomes nil, so that the control never receives an
             // invalid QColor.
             const QColor c = PVLColor::colorWithRGBAString(v);
             return c.isValid() ? QVariant(c) : QVariant();
         },
         [](const QVariant& v) -> QVariant {
             // Only a variant that really holds a valid QColor is written back; a colour given as
             // text yields nil.
             if (v.metaType() != QMetaType::fromType<QColor>() || !v.value<QColor>().isValid())
                 return {};
             return PVLColor::stringFromColor(v.value<QColor>());
         }},
        {"HLVRoundValue", [](const QVariant& v) -> QVariant { return integer(qint64(std::round(v.toFloat()))); },
         nullptr},
        {"PVLModifierKeyTransformer",
         [](const QVariant& v) -> QVariant { return PVLData::getModifierKeyForID(number(v)); }, nullptr},
        {"PVLActionTransformer", [](const QVariant& v) -> QVariant { return PVLData::getActionNameForID(number(v)); },
         nullptr},
        {"PVLSelectedTransformer",
         [](const QVariant& v) -> QVariant {
             // Only a row that has a touchpad number is turned into nil. Other rows, and values
             // that are no row, pass through unchanged.
             const Gesture* row = rowOf(v);
             if (row && row->isTouchpadNumber().has_value())
                 return {};
             return v;
         },
         nullptr},
        {"PVLSwitchPresetActivatedTransformer", [](const QVariant& v) -> QVariant { return boolean(number(v) >= 0); },
         nullptr},
        {"PVLPresetToNameTransformer",
         [](const QVariant& v) -> QVariant { return number(v) == 2 ? localized("Master") : QString(); }, nullptr},
        {"PVLAllowAttachAdditionalAction",
         [](const QVariant& v) -> QVariant {
             const Gesture* row = rowOf(v);
             const qint64 own = typeOf(row);
             // The row's own type is decided before its parent's: a group gives false even when
             // its parent is a button, and a button or widget gives true wherever it sits.
             if (own == kTouchBarGroup)
                 return boolean(false);
             if (own == kTouchBarButton || PVLData::isWidget(own))
                 return boolean(true);
             // For the remaining types the parent decides. Without a row or a parent the type is
             // 0, which leaves the answer to the widget test.
             const qint64 parent = typeOf(row ? row->parent() : nullptr);
             if (parent == kTouchBarButton || parent == kTouchBarWidgetSelector)
                 return boolean(true);
             return boolean(PVLData::isWidget(parent));
         },
         nullptr},
        {"PVLGestureConfigurationTransformer",
         [](const QVariant& v) -> QVariant { return integer(typesWithoutConfiguration().contains(number(v)) ? 0 : 1); },
         nullptr},
        {"PVLNegatingLockedTransformer",
         [](const QVariant& v) -> QVariant { return boolean(!v.toBool() || canEditLockedItems()); }, nullptr},
        {"PVLGestureToImageTransformer",
         [](const QVariant& v) -> QVariant {
             // A null image is passed on as nil, so a control can tell "no preview" from a
             // picture.
             const QImage image = PVLData::getPreviewImageForID(number(v));
             return image.isNull() ? QVariant() : QVariant(image);
         },
         nullptr},
        {"PVLIsTouchBarGesture",
         [](const QVariant& v) -> QVariant { return boolean(v.isValid() && PVLData::isTouchBarGesture(number(v))); },
         alwaysOne},
        {"PVLNumberToBoolTransformer", [](const QVariant& v) -> QVariant { return boolean(v.toDouble() != 0); },
         nullptr},
        {"PVLIsNotKeysequenceTransformer",
         [](const QVariant& v) -> QVariant { return boolean(typeOf(rowOf(v)) != kKeySequence); }, nullptr},
        {"PVLMouseClickTransformer",
         [](const QVariant& v) -> QVariant {
             const Gesture* row = rowOf(v);
             // Takes either a row or a bare type number. Type -1 is looked up under -2 here,
             // whereas the label variant below uses -3.
             const qint64 type = row ? typeOf(row) : number(v);
             return PVLData::getGestureNameForID(type == -1 ? -2 : type);
         },
         nullptr},
        {"PVLMouseClickTransformerForLabel",
         [](const QVariant& v) -> QVariant {
             const qint64 type = number(v);
             return QStringLiteral("\n") + PVLData::getGestureNameForID(type == -1 ? -3 : type);
         },
         nullptr},
        {"PVLTouchBarDescriptionTransformer",
         [](const QVariant& v) -> QVariant {
             const Gesture* row = rowOf(v);
             // A row with a parent shows the marker whatever its type or description; only
             // top-level rows get as far as a name.
             if (row && row->parent())
                 return kChildMarker;
             const qint64 type = typeOf(row);
             if (type == kTouchBarButton) {
                 const QString desc = row ? row->desc() : QString();
                 // An unnamed button shows a prompt in place of its empty description.
                 return desc.isEmpty() ? localized("Enter Touch Bar button name") : desc;
             }
             return PVLData::getGestureNameForID(type);
         },
         nullptr},
        {"PVLHideTouchBarNameEntry", touchBarButtonRule, alwaysOne},
        {"PVLIsWidgetSelected",
         [](const QVariant& v) -> QVariant { return boolean(PVLData::isWidget(typeOf(rowOf(v)))); }, nullptr},
        {"PVLActionConfigTransformer",
         [](const QVariant& v) -> QVariant {
             // Listed actions give 0 and everything else 1: action 49 gives 0, action 50 and nil
             // give 1.
             return integer(v.isValid() && actionsWithConfiguration().contains(number(v)) ? 0 : 1);
         },
         nullptr},
        {"PVLGestureWarningTransformer", identity, nullptr},
        {"PVLIsTouchBarWidgetTransformer",
         [](const QVariant& v) -> QVariant { return boolean(v.isValid() && PVLData::isWidget(number(v))); }, alwaysOne},
        {"PVLDescriptionTransformer",
         [](const QVariant& v) -> QVariant {
             const QString s = v.toString();
             // The comparison is with the English text exactly; any other description, a
             // translated one included, is shown as it is.
             return s == QStringLiteral("Please select a Gesture") ? QString() : s;
         },
         nullptr},
        {"PVLIsTouchBarButtonSelected", touchBarButtonRule, alwaysOne},
        {"PVLCheckboxTransformer", [](const QVariant& v) -> QVariant { return checkboxForward(number(v), false); },
         [](const QVariant& v) -> QVariant { return integer(maskOfLabels(v)); }},
        {"PVLCheckboxToStringTransformer",
         [](const QVariant& v) -> QVariant { return checkboxForward(v.toString().trimmed().toLongLong(), true); },
         [](const QVariant& v) -> QVariant {
             const qint64 mask = maskOfLabels(v);
             // This form stores the mask as text. "-1" stands for no label and is read back as nil
             // by the forward rule; other masks are written as unsigned decimal numbers.
             return mask < 0 ? QStringLiteral("-1") : QString::number(quint64(mask));
         }},
        {"PVLIsTrackpadTransformer", trackpadClassForward<1>, alwaysOne},
        {"PVLIsBuiltInTrackpadTransformer", trackpadClassForward<4>, trackpadClassReverse<4>},
        {"PVLIsMagicTrackpadTransformer", trackpadClassForward<5>, trackpadClassReverse<5>},
        {"PVLIsOtherTrackpadTransformer", trackpadClassForward<6>, trackpadClassReverse<6>},
        {"PVLIsMagic2TrackpadTransformer", trackpadClassForward<-20>, trackpadClassReverse<-20>},
        {"PVLLockedTransformer",
         [](const QVariant& v) -> QVariant { return v.toBool() && canEditLockedItems() ? boolean(false) : v; },
         nullptr},
        {"PVLBelongsToMasterPresetTransformer",
         [](const QVariant& v) -> QVariant {
             const Preset* preset = dynamic_cast<const Preset*>(objectOf(v));
             if (!preset)
                 return QColor(Qt::black);
             const QString colour = preset->color();
             // A colour of the preset's own wins even for the master preset. Only presets without
             // one go on to the test below, where the master gives black and the others share one
             // fixed colour.
             if (!colour.isEmpty())
                 return PVLColor::colorWithRGBAString(colour);
             // Presets are compared by address, so the provider has to return the same object the
             // store hands out.
             if (preset == PVLValueTransformer::masterPreset())
                 return QColor(Qt::black);
             return QColor::fromRgbF(0.623f, 0.185f, 0.805f, 1.0f);
         },
         nullptr},
        {"NSAttributedStringToNSDataValueTransformer",
         [](const QVariant& v) -> QVariant {
             if (v.metaType().id() != QMetaType::QByteArray)
                 return {};
             // Data that cannot be decoded gives nil rather than an empty attributed string.
             const auto s = AttributedStringCoderHelper::decodeAttributedStringFromData(v.toByteArray());
             return s ? QVariant::fromValue(*s) : QVariant();
         },
         [](const QVariant& v) -> QVariant {
             if (v.metaType() != QMetaType::fromType<PVLAttributedString>())
                 return {};
             return AttributedStringCoderHelper::encodeAttributedString(v.value<PVLAttributedString>());
         }},
        {"PVLIsTouchBarButtonOrGroup",
         [](const QVariant& v) -> QVariant { return boolean(v.isValid() && !PVLData::isWidget(number(v))); },
         alwaysOne},
        {"PVLImageToIconDataTransformer",
         [](const QVariant& v) -> QVariant {
             QImage image;
             // A value that is no byte array leaves the image null and so ends at the same
             // placeholder as unreadable data.
             if (v.metaType().id() == QMetaType::QByteArray)
                 image = QImage::fromData(v.toByteArray());
             if (image.isNull()) // no data, or data that is no picture: the placeholder
                 image = PVLImageHelpers::imageNamed(QStringLiteral("dummypic.png"));
             return image;
         },
         [](const QVariant& v) -> QVariant {
             // Nil is returned for a null image, so no thumbnail is made from an empty picture.
             if (v.metaType() != QMetaType::fromType<QImage>() || v.value<QImage>().isNull())
                 return {};
             return PVLImageHelpers::thumbnailImage(v.value<QImage>(), QRectF(0, 0, 100, 100), true);
         }},
        {"PVLRemoteActionTabTransformer",
         [](const QVariant& v) -> QVariant { return integer(!v.isValid() || number(v) == -1 ? 0 : 1); },
         [](const QVariant& v) -> QVariant { return integer(number(v) == 0 ? -1 : 0); }},
        {"PVLIsTouchBarButtonGroupTransformer",
         [](const QVariant& v) -> QVariant { return boolean(v.isValid() && number(v) == kTouchBarGroup); }, alwaysOne},
        {"PVLMagicMouseOnlyTransformer", identity, nullptr},
        {"PVLTouchBarAddTitleTransformer",
         [](const QVariant& v) -> QVariant {
             // Nil has to be caught before the conversion: it would read as type 0 and could end
             // as false instead of the empty text.
             if (!v.isValid())
                 return QString();
             const qint64 type = number(v);
             if (type == kTouchBarGroup)
                 return localized("Touch Bar Button Group Name:");
             if (type == kTouchBarButton)
                 return localized("Touch Bar Button Name:");
             if (PVLData::isWidget(type))
                 return localized("Select Touch Bar Widget/Gesture:");
             return boolean(false);
         },
         nullptr},
        {"PVLPresetActivatedEditableTransformer",
         [](const QVariant& v) -> QVariant { return boolean(number(v) == 0 || number(v) == 1); }, nullptr},
    };
    return transformers;
}

} // namespace

// Transformers that subsystems above this one registered (a deque keeps their
// addresses).
static std::deque<PVLValueTransformer>& registered()
{
    static std::deque<PVLValueTransformer> transformers;
    return transformers;
}

const PVLValueTransformer* PVLValueTransformer::valueTransformerForName(const QString& className)
{
    // Names must match exactly, including case. Built-in entries are searched first, so they take
    // precedence over registered ones.
    for (const PVLValueTransformer& t : table()) {
        if (t.m_name == className)
            return &t;
    }
    for (const PVLValueTransformer& t : registered()) {
        if (t.m_name == className)
            return &t;
    }
    return nullptr;
}

QStringList PVLValueTransformer::valueTransformerNames()
{
    QStringList names;
    for (const PVLValueTransformer& t : table())
        names.append(t.m_name);
    for (const PVLValueTransformer& t : registered())
        names.append(t.m_name);
    return names;
}

void PVLValueTransformer::registerValueTransformer(const PVLValueTransformer& transformer)
{
    // A taken name is skipped silently, so a built-in rule cannot be replaced this way. Nothing
    // here locks the deque, so registering must not overlap with lookups on another thread.
    if (!valueTransformerForName(transformer.m_name))
        registered().push_back(transformer);
}

void PVLValueTransformer::setMasterPresetProvider(std::function<const Preset*()> provider)
{
    // Passing an empty function removes the provider, and masterPreset() then asks the delegate
    // again.
    masterPresetProvider() = std::move(provider);
}

const Preset* PVLValueTransformer::masterPreset()
{
    // Tests install their own; the program reads the delegate's master preset.
    if (const auto& provider = masterPresetProvider())
        return provider();
    // Reached only when no provider is set; a provider that returns null is taken at its word.
    // Before the delegate exists the answer is null, so callers must expect that.
    const PivolanAppDelegate* delegate = PivolanAppDelegate::shared();
    return delegate ? delegate->masterPreset() : nullptr;
}
