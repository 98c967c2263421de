/*
 * Defines what the form engine's cells and storage share: the map of values, the marker for a
 * cleared value, the test for a number and the string constants. Three states of a field have to
 * stay distinct: an absent key, a key that holds the null object and a key that holds a real
 * value. The strings come from a single macro table that is expanded into inline constants at the
 * end, so a name and its text are kept in one place.
 */
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// Form values: field id -> value. A cleared value is the null object (a QVariant holding
// nullptr), never an absent key, so that clearing a field survives until the save writes
// it as no value.
using PVLFormValues = QVariantMap;

// Makes a valid QVariant whose type is std::nullptr_t. A default-constructed QVariant would not
// do, as it is what QVariantMap::value returns for an absent key, and the two cases could no
// longer be told apart.
inline QVariant PVLFormNullObject()
{
    return QVariant::fromValue(nullptr);
}
// Looks at the stored type alone. An invalid QVariant gives false, so code that treats absent and
// cleared alike has to test isValid as well, as the text cell's setValue does. An empty string is
// also not the null object.
inline bool PVLFormIsNullObject(const QVariant& v)
{
    return v.typeId() == QMetaType::Nullptr;
}

// Whether a value is a number (not numeric text, not a flag): what the user defaults
// must hold where the form engine stores a number (remembered tabs, heights, font sizes).
inline bool PVLFormIsNumber(const QVariant& v)
{
    // Goes by the exact stored type and converts nothing: 12 and 12.5 pass, while the text "12"
    // and the flag true fail, although QVariant could turn both into numbers. Integer types
    // outside this list, such as short, fail too, so a number should be stored as one of the types
    // named here.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// The reserved key that marks unsaved edits in the current and changed values.
inline const QString PVLFormDidEdit = QStringLiteral("DidEdit");

// The exported string constants of the form engine, one table: the form dictionary's
// keys and the field-type strings (which also name the cell layouts). Each value is the
// string used as it stands; three differ from their constant's name on purpose.
#define PVL_FORM_STRINGS(X)                                                                                            \
    X(PVLFormTypeTitleField, "PVLFormTitleField")                                                                      \
    X(PVLFormTypeDetailTitleField, "PVLFormTypeDetailTitleField")                                                      \
    X(PVLFormTypeImagePicker, "PVLFormImagePicker")                                                                    \
    X(PVLFormConfigItems, "PVLFormConfigItems")                                                                        \
    X(PVLFormLoadingBlock, "PVLFormLoadingBlock")                                                                      \
    X(PVLFormSaveBlock, "PVLFormSaveBlock")                                                                            \
    X(PVLFormConfigAppearanceTab, "PVLFormConfigAppearanceTab")                                                        \
    X(PVLFormConfigAdvancedTab, "PVLFormConfigAdvancedTab")                                                            \
    X(PVLFormFieldID, "PVLFormFieldID")                                                                                \
    X(PVLFormType, "PVLFormType")                                                                                      \
    X(PVLFormOptions, "PVLFormOptions")                                                                                \
    X(PVLFormOption, "PVLFormOption")                                                                                  \
    X(PVLFormDataType, "PVLFormDataType")                                                                              \
    X(PVLFormDefault, "PVLFormDefault")                                                                                \
    X(PVLFormKeyPath, "PVLFormKeyPath")                                                                                \
    X(PVLFormLabel1, "PVLFormLabel1")                                                                                  \
    X(PVLFormLabel2, "PVLFormLabel2")                                                                                  \
    X(PVLFormLabel3, "PVLFormLabel3")                                                                                  \
    X(PVLFormMinValue, "PVLFormMinValue")                                                                              \
    X(PVLFormMaxValue, "PVLFormMaxValue")                                                                              \
    X(PVLFormShouldTriggerReload, "PVLFormShouldTriggerReload")                                                        \
    X(PVLFormIsHiddenBlock, "PVLFormIsHiddenBlock")                                                                    \
    X(PVLFormIsDisabledBlock, "PVLFormIsDisabledBlock")                                                                \
    X(PVLFormTypeTextField, "PVLFormTextField")                                                                        \
    X(PVLFormTypeTwoTextFields, "PVLFormTwoTextFields")                                                                \
    X(PVLFormTypeTextArea, "PVLFormTextArea")                                                                          \
    X(PVLFormTypeCheckbox, "PVLFormCheckbox")                                                                          \
    X(PVLFormTypeButton, "PVLFormButton")                                                                              \
    X(PVLFormTypeSlider, "PVLFormSlider")                                                                              \
    X(PVLFormTypePopupButton, "PVLFormPopupButton")                                                                    \
    X(PVLFormTypeTabs, "PVLFormTabs")                                                                                  \
    X(PVLFormTypeColorPicker, "PVLFormColorPicker")                                                                    \
    X(PVLFormTypeModifiers, "PVLFormModifiers")                                                                        \
    X(PVLFormShortcutRecorder, "PVLFormShortcutRecorder")                                                              \
    X(PVLFormTypeMouseClickRecognizer, "PVLFormMouseClickRecognizer")                                                  \
    X(PVLFormTypeScalingBezierPath, "PVLFormScalingBezierPath")                                                        \
    X(PVLFormTypeCustomTextInsertDropDown, "PVLFormCustomTextInsertDropDown")                                          \
    X(PVLFormTypeSelectorPopover, "PVLFormSelectorPopover")                                                            \
    X(PVLFormTypeAppleScript, "PVLFormAppleScript")                                                                    \
    X(PVLFormTypeShellScript, "PVLFormShellScript")                                                                    \
    X(PVLFormTypeSeparator, "PVLFormSeparator")                                                                        \
    X(PVLFormTypeFormGroup, "PVLFormGroup")                                                                            \
    X(PVLFormTypeDescription, "PVLFormDescription")                                                                    \
    X(PVLFormTypeNoAction, "PVLFormTypeNoAction")

// Turns one table row into one constant: the PVLFormTypeTextField row becomes an inline const
// QString of that name holding "PVLFormTextField". The semicolon belongs to this macro because the
// rows have no separators. Being inline, each constant is a single object however many sources
// include the header. The text has to be a string literal, as QStringLiteral accepts nothing else.
#define PVL_FORM_DECLARE_STRING(name, text) inline const QString name = QStringLiteral(text);
// Expands the whole table at once. A new row needs a backslash on the row before it, or the table
// ends early, and a repeated name fails to compile as a redefinition. The helper macro is dropped
// afterwards, but PVL_FORM_STRINGS stays defined, so other code can expand the same rows with a
// macro of its own.
PVL_FORM_STRINGS(PVL_FORM_DECLARE_STRING)
#undef PVL_FORM_DECLARE_STRING
