#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace pvl {
class KeyValueObject;
}

// What the value transformers ask of the vocabulary, the configuration model and the
// application delegate. The application installs its implementation; until then (and in
// tests) these defaults answer.
class PVLTransformerServices
{
public:
    virtual ~PVLTransformerServices() = default;

    // Display name of a trigger row.
    virtual QString gestureNameForGesture(const pvl::KeyValueObject& row) const;
    // Display name of a trigger type.
    virtual QString getGestureNameForID(qint64 type) const { return QString::number(type); }
    virtual QString getActionNameForID(qint64 action) const { return QString::number(action); }
    // Modifier symbols of a modifier mask.
    virtual QString getModifierKeyForID(qint64 mask) const { return {}; }
    virtual QImage getPreviewImageForID(qint64 type) const { return {}; }
    // Whether a trigger type is a Touch Bar widget.
    virtual bool isWidget(qint64 type) const { return false; }
    // Whether an object is a preset, and the master preset.
    virtual bool isPreset(const pvl::KeyValueObject& object) const { return false; }
    virtual const pvl::KeyValueObject* masterPreset() const { return nullptr; }
};

// A stateless conversion between a stored value and what a control shows. The windows
// look transformers up by class name; a binding passes values through
// transformedValue() on the way to the control and through reverseTransformedValue() on
// the way back, when allowsReverseTransformation() says so.
//
// Values: nil is an invalid QVariant; numbers are integer or floating QVariants; a trigger
// row or preset is a QVariant holding a `const pvl::KeyValueObject*` (keys
// "gestureType", "isTouchpad", "desc", "parent", "activated", "color"); archived text
// is QByteArray; colours QColor; images QImage; attributed strings PVLAttributedString.
class PVLValueTransformer
{
public:
    using Forward = QVariant (*)(const QVariant&);

    // The shared transformer of that class name; null for an unknown name.
    static const PVLValueTransformer* valueTransformerForName(const QString& className);
    // Every class name the program provides.
    static QStringList valueTransformerNames();

    static void setServices(const PVLTransformerServices* services);
    static const PVLTransformerServices& services();

    QString name() const { return m_name; }
    QVariant transformedValue(const QVariant& value) const { return m_forward(value); }
    // Only transformers with a reverse rule allow reverse transformation; the others
    // give nil.
    bool allowsReverseTransformation() const { return m_reverse != nullptr; }
    QVariant reverseTransformedValue(const QVariant& value) const
    {
        return m_reverse ? m_reverse(value) : QVariant();
    }

    PVLValueTransformer(const char* name, Forward forward, Forward reverse)
        : m_name(QString::fromLatin1(name)), m_forward(forward), m_reverse(reverse)
    {
    }

private:
    QString m_name;
    Forward m_forward;
    Forward m_reverse;
};
