#pragma once

#include "platform/predicate/Predicate.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QLineEdit;
class QVBoxLayout;

// One kind of row a predicate editor offers.
struct PVLPredicateEditorRowTemplate
{
    enum class Kind
    {
        Compound,
        Comparison
    };

    Kind kind = Kind::Comparison;
    // Compound rows: the types offered (And, Or, Not), in menu order.
    QList<pvl::Predicate::Kind> compoundTypes;
    // Comparison rows: the key path on the left, the operators offered (in menu order),
    // the modifier and the option bits. The right side is a text the user types; it is
    // always bound as a constant, never pasted into a format.
    QString leftKeyPath;
    QList<pvl::Predicate::Operator> operators;
    pvl::Predicate::Modifier modifier = pvl::Predicate::Modifier::Direct;
    int options = 0;

    static PVLPredicateEditorRowTemplate compound(const QList<pvl::Predicate::Kind>& types);
    static PVLPredicateEditorRowTemplate comparison(
        const QString& keyPath, const QList<pvl::Predicate::Operator>& operators,
        pvl::Predicate::Modifier modifier = pvl::Predicate::Modifier::Direct, int options = 0);
};

// A rule editor that builds a predicate row by row: compound rows ("All", "Any" or
// "None of the following are true") hold comparison rows and further compound rows;
// a comparison row picks a key, an operator and a text. The root row is always a
// compound row. "None" of several rows means none of them holds: NOT (a OR b).
//
// The predicate it gives back is in the engine's canonical shape (a compound of one
// row is that row, nested compounds of one type are merged), so it reads back into
// the same rows after a round trip through its format text, up to that merging.
class PVLPredicateEditor : public QWidget
{
    Q_OBJECT
public:
    explicit PVLPredicateEditor(QWidget* parent = nullptr);
    ~PVLPredicateEditor() override;

    // The kinds of rows offered. The rows shown are cleared.
    void setRowTemplates(const QList<PVLPredicateEditorRowTemplate>& templates);
    const QList<PVLPredicateEditorRowTemplate>& rowTemplates() const { return m_templates; }

    // Display texts: each English text of the editor (key paths, operator and compound
    // names, "of the following are true") is first looked up here (a missing entry is
    // the text itself) and then localized.
    void setFormattingStrings(const QHash<QString, QString>& strings);

    // Shows the predicate as rows. False, with the rows left as they were, when it does
    // not fit the templates (an unknown key, a non-text constant, another modifier or
    // options, TRUEPREDICATE ...).
    bool setObjectValue(const pvl::Predicate& predicate);
    // The condition the rows describe; nothing when there are no comparison rows or a
    // row's comparison cannot be built (see errorString()).
    std::optional<pvl::Predicate> objectValue() const;
    // Why a row cannot be built (an invalid regular expression for "matches"); empty
    // when every row is valid.
    QString errorString() const;

    // Rows shown, the root row included.
    int numberOfRows() const;

Q_SIGNALS:
    // A row was added or removed, or the rows were replaced.
    void rowsDidChange();
    // Anything about the condition changed (rows, a popup, a text).
    void predicateDidChange();

private:
    struct Row;
    using Kind = pvl::Predicate::Kind;
    using Operator = pvl::Predicate::Operator;

    QString display(const QString& english) const;
    QString operatorTitle(Operator op) const;
    QString compoundTitle(Kind type) const;
    QList<Kind> compoundTypes() const;
    int firstComparisonTemplate() const;

    std::unique_ptr<Row> newComparisonRow(Row* parent) const;
    std::unique_ptr<Row> newCompoundRow(Row* parent) const;
    bool fitRow(const pvl::Predicate& p, Row& row) const;
    bool fitCompound(Kind type, const QList<pvl::Predicate>& parts, Row& row) const;
    std::optional<pvl::Predicate> predicateOf(const Row& row, QString* error) const;

    void addRowAfter(Row* row, bool compound);
    void removeRow(Row* row);
    void rebuildRows();
    void addRowWidgets(Row& row, int depth);
    QWidget* comparisonControls(Row& row);
    void fillOperatorPopup(Row& row);
    void showValidity(Row& row);
    void changed(bool structure);

    QList<PVLPredicateEditorRowTemplate> m_templates;
    QHash<QString, QString> m_formattingStrings;
    std::unique_ptr<Row> m_root;
    QVBoxLayout* m_rowsLayout;
};
