/*
 * Turns an entity's tables into C++ through callback macros: a table receives a macro X and
 * applies it to each of its rows. PVL_ENTITY_MEMBERS runs the tables in the class body, once to
 * number the rows and once to declare accessors; PVL_DEFINE_ENTITY_ACCESSORS runs them again in
 * the .cpp file to write the bodies. The kind in a row is pasted onto a macro name to pick the
 * right form. The finished accessors hold no state and pass their index to the storage calls the
 * entity inherits.
 */
#pragma once

// The accessors of the configuration entities, made from each entity's attribute and
// relationship tables (the PVL_<ENTITY>_ATTRIBUTES / _RELATIONSHIPS lists in its header).
// The same tables build the object model (PivolanDataModel.cpp), so an accessor, its
// index and the model's attribute can never disagree.
//
// For an attribute `name` of kind Integer, Boolean, Double or Number:
//   T name() const                        the value, nil read as 0 / NO
//   std::optional<T> nameNumber() const   the value, nil kept apart
//   void setName(std::optional<T>)        std::nullopt stores nil
// String and Data: `QString name()` / `QByteArray name()` give a null string or byte
// array for nil (an empty one is not nil); setName with a null one stores nil.
// To-one relationship: `Target* name()` and `setName(Target*)`. To-many:
// `QList<Target*> name()`, `addNameObject`, `removeNameObject`, `setName(QList)`; ordered
// ones also `insertObjectInNameAtIndex` and `removeObjectFromNameAtIndex`.

#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObject.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The trailing comma lets the rows stand directly before AttributeEnd in the enum. AttributeBase
// is one less than the parent's end, so the first row lands exactly on that end. If the parent's
// AttributeEnd were 4, an entity with 16 rows would get indices 4 to 19 and an AttributeEnd of 20,
// where a subclass would go on. Moving or inserting a row shifts the indices after it, so use the
// Attr_ names and not their numbers.
#define PVL_ATTRIBUTE_ENUM(C, Type, name, Stem) Attr_##name,
// Relationships are counted apart from attributes, so an Attr_ and a Rel_ index may have the same
// number. Pass each to its own family of storage calls.
#define PVL_RELATIONSHIP_ENUM(C, Kind, Target, name, Stem) Rel_##name,

// Declarations.
#define PVL_DECLARE_ATTRIBUTE(C, Type, name, Stem) PVL_DECLARE_ATTRIBUTE_##Type(name, Stem)
// The setter takes an optional, so a plain value converts by itself: passing 0 stores a zero, and
// clearing the attribute needs std::nullopt. After a stored 0, name() gives 0 and nameNumber()
// holds 0; after nil, name() still gives 0 but nameNumber() is empty. The conversion also accepts
// other number types, so 2.7 given to an Integer setter arrives as 2.
#define PVL_DECLARE_OPTIONAL(T, name, Stem)                                                                            \
    T name() const;                                                                                                    \
    std::optional<T> name##Number() const;                                                                             \
    void set##Stem(std::optional<T> value);
// Integer attributes are 64 bits wide, so keeping a result in an int may narrow it.
#define PVL_DECLARE_ATTRIBUTE_Integer(name, Stem) PVL_DECLARE_OPTIONAL(qint64, name, Stem)
// A plain number given to a Boolean setter becomes true unless it is 0, so 2 is stored as true.
#define PVL_DECLARE_ATTRIBUTE_Boolean(name, Stem) PVL_DECLARE_OPTIONAL(bool, name, Stem)
#define PVL_DECLARE_ATTRIBUTE_Double(name, Stem) PVL_DECLARE_OPTIONAL(double, name, Stem)
// Number has the same C++ type as Double, even for rows used as switches. Whole numbers are exact
// up to 2^53; larger ones may be rounded.
#define PVL_DECLARE_ATTRIBUTE_Number(name, Stem) PVL_DECLARE_OPTIONAL(double, name, Stem)
// To tell nil from an empty string, test the result with isNull(): isEmpty() is true for both, and
// QString's == treats them as equal.
#define PVL_DECLARE_ATTRIBUTE_String(name, Stem)                                                                       \
    QString name() const;                                                                                              \
    void set##Stem(const QString& value);
// The accessors are the same as for String. The separate kind shows in the table row, where
// another macro run over the table can tell the two apart.
#define PVL_DECLARE_ATTRIBUTE_TransientString(name, Stem) PVL_DECLARE_ATTRIBUTE_String(name, Stem)
// As with strings, isNull() and not isEmpty() tells nil from data of zero length.
#define PVL_DECLARE_ATTRIBUTE_Data(name, Stem)                                                                         \
    QByteArray name() const;                                                                                           \
    void set##Stem(const QByteArray& value);

// A new relationship kind needs a macro of this form and one with PVL_DEFINE_RELATIONSHIP_, since
// the kind is pasted onto both names.
#define PVL_DECLARE_RELATIONSHIP(C, Kind, Target, name, Stem) PVL_DECLARE_RELATIONSHIP_##Kind(Target, name, Stem)
// A pointer to Target needs no more than a forward declaration here.
#define PVL_DECLARE_RELATIONSHIP_ToOne(Target, name, Stem)                                                             \
    Target* name() const;                                                                                              \
    void set##Stem(Target* value);
// The getter returns a list by value, so appending to the result leaves the relationship as it
// was; changes go through the add, remove and set methods.
#define PVL_DECLARE_RELATIONSHIP_ToMany(Target, name, Stem)                                                            \
    QList<Target*> name() const;                                                                                       \
    void add##Stem##Object(Target* value);                                                                             \
    void remove##Stem##Object(Target* value);                                                                          \
    void set##Stem(const QList<Target*>& values);
// The to-many declarations end in their own semicolon, so the two index methods can follow on the
// same line.
#define PVL_DECLARE_RELATIONSHIP_OrderedToMany(Target, name, Stem)                                                     \
    PVL_DECLARE_RELATIONSHIP_ToMany(Target, name, Stem) void insertObjectIn##Stem##AtIndex(Target* value, int index);  \
    void removeObjectFrom##Stem##AtIndex(int index);

// The members every entity class declares: its entity name, a fetch request for it, the
// attribute and relationship indices (after those of Parent) and the accessors.
#define PVL_ENTITY_MEMBERS(C, Parent, ATTRIBUTES, RELATIONSHIPS)                                                       \
public:                                                                                                                \
    static QString entityName()                                                                                        \
    {                                                                                                                  \
        return QStringLiteral(#C);                                                                                     \
    }                                                                                                                  \
    static pvl::FetchRequest fetchRequest()                                                                            \
    {                                                                                                                  \
        return pvl::FetchRequest(entityName());                                                                        \
    }                                                                                                                  \
    enum AttributeIndex                                                                                                \
    {                                                                                                                  \
        AttributeBase = Parent::AttributeEnd - 1,                                                                      \
        ATTRIBUTES(PVL_ATTRIBUTE_ENUM, C) AttributeEnd                                                                 \
    };                                                                                                                 \
    enum RelationshipIndex                                                                                             \
    {                                                                                                                  \
        RelationshipBase = Parent::RelationshipEnd - 1,                                                                \
        RELATIONSHIPS(PVL_RELATIONSHIP_ENUM, C) RelationshipEnd                                                        \
    };                                                                                                                 \
    ATTRIBUTES(PVL_DECLARE_ATTRIBUTE, C)                                                                               \
    RELATIONSHIPS(PVL_DECLARE_RELATIONSHIP, C)

// Definitions (in the entity's .cpp file).
#define PVL_DEFINE_ATTRIBUTE(C, Type, name, Stem) PVL_DEFINE_ATTRIBUTE_##Type(C, name, Stem)
// T is the C++ type, getter the storage call that reads nil as zero, and Kind the ending shared by
// the two nil-aware calls. For Gesture's order row this gives order() with intValue(Attr_order),
// orderNumber() with optionalInt(Attr_order) and setOrder() with setOptionalInt(Attr_order,
// value). The three use one index, so they work on the same stored value.
#define PVL_DEFINE_OPTIONAL(C, T, getter, Kind, name, Stem)                                                            \
    T C::name() const                                                                                                  \
    {                                                                                                                  \
        return getter(Attr_##name);                                                                                    \
    }                                                                                                                  \
    std::optional<T> C::name##Number() const                                                                           \
    {                                                                                                                  \
        return optional##Kind(Attr_##name);                                                                            \
    }                                                                                                                  \
    void C::set##Stem(std::optional<T> value)                                                                          \
    {                                                                                                                  \
        setOptional##Kind(Attr_##name, value);                                                                         \
    }
// The table says Integer but the storage calls say Int, so the ending is given here and not pasted
// from the row. The C++ types must match those in the declaring macros, or the definitions won't
// fit the class.
#define PVL_DEFINE_ATTRIBUTE_Integer(C, name, Stem) PVL_DEFINE_OPTIONAL(C, qint64, intValue, Int, name, Stem)
#define PVL_DEFINE_ATTRIBUTE_Boolean(C, name, Stem) PVL_DEFINE_OPTIONAL(C, bool, boolValue, Bool, name, Stem)
#define PVL_DEFINE_ATTRIBUTE_Double(C, name, Stem) PVL_DEFINE_OPTIONAL(C, double, doubleValue, Double, name, Stem)
// Defined exactly as Double, to match the declaration.
#define PVL_DEFINE_ATTRIBUTE_Number(C, name, Stem) PVL_DEFINE_OPTIONAL(C, double, doubleValue, Double, name, Stem)
// The value goes to storage unchanged, so the null string that stands for nil must not be turned
// into an empty one on the way.
#define PVL_DEFINE_ATTRIBUTE_String(C, name, Stem)                                                                     \
    QString C::name() const                                                                                            \
    {                                                                                                                  \
        return stringValue(Attr_##name);                                                                               \
    }                                                                                                                  \
    void C::set##Stem(const QString& value)                                                                            \
    {                                                                                                                  \
        setStringValue(Attr_##name, value);                                                                            \
    }
#define PVL_DEFINE_ATTRIBUTE_TransientString(C, name, Stem) PVL_DEFINE_ATTRIBUTE_String(C, name, Stem)
#define PVL_DEFINE_ATTRIBUTE_Data(C, name, Stem)                                                                       \
    QByteArray C::name() const                                                                                         \
    {                                                                                                                  \
        return dataValue(Attr_##name);                                                                                 \
    }                                                                                                                  \
    void C::set##Stem(const QByteArray& value)                                                                         \
    {                                                                                                                  \
        setDataValue(Attr_##name, value);                                                                              \
    }

// Here the class name C is passed on, unlike in the declaring macros, because these bodies stand
// outside the class and need the C:: prefix.
#define PVL_DEFINE_RELATIONSHIP(C, Kind, Target, name, Stem) PVL_DEFINE_RELATIONSHIP_##Kind(C, Target, name, Stem)
// The cast from the stored object to Target is not checked at run time, so the relationship must
// hold Target objects; a null pointer stays null. Both the cast and the setter's conversion to the
// base pointer need the full Target class, which is why the entity's .cpp file includes the
// headers of its targets.
#define PVL_DEFINE_RELATIONSHIP_ToOne(C, Target, name, Stem)                                                           \
    Target* C::name() const                                                                                            \
    {                                                                                                                  \
        return static_cast<Target*>(toOne(Rel_##name));                                                                \
    }                                                                                                                  \
    void C::set##Stem(Target* value)                                                                                   \
    {                                                                                                                  \
        setToOne(Rel_##name, value);                                                                                   \
    }
// The storage works with ManagedObject pointers, and a QList of Target pointers doesn't convert to
// a QList of base pointers by itself. So objectsAs builds the typed list on reading and
// asManagedObjects the untyped one on writing. The add and remove methods pass a single pointer,
// which converts without help.
#define PVL_DEFINE_RELATIONSHIP_ToMany(C, Target, name, Stem)                                                          \
    QList<Target*> C::name() const                                                                                     \
    {                                                                                                                  \
        return pvl::objectsAs<Target>(toMany(Rel_##name));                                                             \
    }                                                                                                                  \
    void C::add##Stem##Object(Target* value)                                                                           \
    {                                                                                                                  \
        addToMany(Rel_##name, value);                                                                                  \
    }                                                                                                                  \
    void C::remove##Stem##Object(Target* value)                                                                        \
    {                                                                                                                  \
        removeFromToMany(Rel_##name, value);                                                                           \
    }                                                                                                                  \
    void C::set##Stem(const QList<Target*>& values)                                                                    \
    {                                                                                                                  \
        setToMany(Rel_##name, pvl::asManagedObjects(values));                                                          \
    }
// Removal by index looks the object up first and then removes it by pointer. With three files,
// indices 0 to 2 remove one, while -1 or 3 leaves the list as it is. Insertion passes its index on
// as given, so the bounds there are up to insertToMany.
#define PVL_DEFINE_RELATIONSHIP_OrderedToMany(C, Target, name, Stem)                                                   \
    PVL_DEFINE_RELATIONSHIP_ToMany(C, Target, name, Stem) void C::insertObjectIn##Stem##AtIndex(Target* value,         \
                                                                                                int index)             \
    {                                                                                                                  \
        insertToMany(Rel_##name, value, index);                                                                        \
    }                                                                                                                  \
    void C::removeObjectFrom##Stem##AtIndex(int index)                                                                 \
    {                                                                                                                  \
        const QList<pvl::ManagedObject*>& list = toMany(Rel_##name);                                                   \
        if (index >= 0 && index < list.size())                                                                         \
            removeFromToMany(Rel_##name, list.at(index));                                                              \
    }

// Use this once per entity, at namespace scope in one .cpp file: the bodies are not inline, so a
// second copy would define the same methods twice at link time. The tables are passed by name and
// expand when the parentheses follow them here.
#define PVL_DEFINE_ENTITY_ACCESSORS(C, ATTRIBUTES, RELATIONSHIPS)                                                      \
    ATTRIBUTES(PVL_DEFINE_ATTRIBUTE, C)                                                                                \
    RELATIONSHIPS(PVL_DEFINE_RELATIONSHIP, C)

// Stands in as the table of an entity without relationships. It expands to nothing, so
// RelationshipEnd equals the parent's and the numbering goes on without a gap.
#define PVL_NO_RELATIONSHIPS(X, C)
