#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class Preset;

// A stateless conversion between a stored value and what a control shows. The windows
// look transformers up by class name; a binding passes values through
// transformedValue() on the way to the control and through reverseTransformedValue() on
// the way back, when allowsReverseTransformation() says so.
//
// Values: nil is an invalid QVariant; numbers are integer or floating QVariants; a trigger
// row (Gesture) or preset (Preset) is a QVariant holding a `const pvl::KeyValueObject*`,
// as the store hands out its objects; archived text is QByteArray; colours QColor;
// images QImage; attributed strings PVLAttributedString. Names, pictures and the widget
// test come from the vocabulary (PVLData).
class PVLValueTransformer
{
public:
    using Forward = QVariant (*)(const QVariant&);

    // The shared transformer of that class name; null for an unknown name.
    static const PVLValueTransformer* valueTransformerForName(const QString& className);
    // Every class name the program provides.
    static QStringList valueTransformerNames();
    // Adds a transformer of a subsystem above this one under its name (main thread, at
    // start); the name of one already there keeps the first.
    static void registerValueTransformer(const PVLValueTransformer& transformer);

    // The master preset as the application delegate keeps it; the application installs
    // the provider (without one there is no master preset).
    static void setMasterPresetProvider(std::function<const Preset*()> provider);
    static const Preset* masterPreset();

    QString name() const { return m_name; }
    QVariant transformedValue(const QVariant& value) const { return m_forward(value); }
    // Only transformers with a reverse rule allow reverse transformation; the others
    // give nil.
    bool allowsReverseTransformation() const { return m_reverse != nullptr; }
    QVariant reverseTransformedValue(const QVariant& value) const { return m_reverse ? m_reverse(value) : QVariant(); }

    PVLValueTransformer(const char* name, Forward forward, Forward reverse)
        : m_name(QString::fromLatin1(name)), m_forward(forward), m_reverse(reverse)
    { }

private:
    QString m_name;
    Forward m_forward;
    Forward m_reverse;
};
