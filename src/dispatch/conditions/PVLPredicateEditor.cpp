/*
 * Edits a pvl::Predicate as a tree of rows, in which compound rows hold further rows and
 * comparison rows hold a key, an operator and a text. setObjectValue fits a predicate into the
 * tree if the templates can show each part of it, and objectValue reads the tree back. The
 * controls write straight into their Row, while adding or removing rows changes the tree and then
 * rebuilds the widgets. Since those controls keep references to Rows, and Rows keep indexes into
 * the template list, a change to either must be followed by rebuildRows. Set the templates before
 * the predicate: setRowTemplates starts again with an empty root.
 */
#include "dispatch/conditions/PVLPredicateEditor.h"

#include "model/vocabulary/PVLLocalization.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Kind = pvl::Predicate::Kind;
using Operator = pvl::Predicate::Operator;

// Pixels added to a row's left margin for each level: a row at depth 2 starts at 6 + 2 * 24 = 54.
constexpr int kIndentPerLevel = 24;

// These texts are also the keys looked up in the formatting strings and the localization, so a
// changed wording here loses its translation.
const char* operatorEnglish(Operator op)
{
    switch (op) {
    case Operator::EqualTo:
        return "is";
    case Operator::NotEqualTo:
        return "is not";
    case Operator::LessThan:
        return "is less than";
    case Operator::LessThanOrEqualTo:
        return "is less than or equal to";
    case Operator::GreaterThan:
        return "is greater than";
    case Operator::GreaterThanOrEqualTo:
        return "is greater than or equal to";
    case Operator::In:
        return "is in";
    case Operator::Like:
        return "is like";
    case Operator::Contains:
        return "contains";
    case Operator::BeginsWith:
        return "begins with";
    case Operator::EndsWith:
        return "ends with";
    case Operator::Matches:
        return "matches";
    }
    return "";
}

// Not is worded as "None", which fits how predicateOf builds it: none of the rows below may hold.
const char* compoundEnglish(Kind type)
{
    switch (type) {
    case Kind::And:
        return "All";
    case Kind::Or:
        return "Any";
    case Kind::Not:
        return "None";
    default:
        return "";
    }
}

} // namespace

PVLPredicateEditorRowTemplate PVLPredicateEditorRowTemplate::compound(const QList<pvl::Predicate::Kind>& types)
{
    PVLPredicateEditorRowTemplate t;
    t.kind = Kind::Compound;
    t.compoundTypes = types;
    return t;
}

// Modifier and options have no control of their own. They go into each predicate made from the
// template, and fitRow accepts only predicates that carry the same ones.
PVLPredicateEditorRowTemplate PVLPredicateEditorRowTemplate::comparison(
    const QString& keyPath, const QList<pvl::Predicate::Operator>& operators, pvl::Predicate::Modifier modifier,
    int options)
{
    PVLPredicateEditorRowTemplate t;
    t.kind = Kind::Comparison;
    t.leftKeyPath = keyPath;
    t.operators = operators;
    t.modifier = modifier;
    t.options = options;
    return t;
}

// One row: a compound row with its rows, or a comparison row.
struct PVLPredicateEditor::Row
{
    // Not owned, null for the root. The parent owns this row through its children.
    Row* parent = nullptr;
    bool compound = false;
    Kind type = Kind::And; // compound rows
    // Stays -1 when no template offers a comparison; such a row adds nothing to the predicate.
    int templateIndex = -1; // comparison rows: the template (and so the key)
    Operator op = Operator::EqualTo;
    QString value;
    // Held by pointer so that a Row keeps its address when the vector grows or erases; the parent
    // pointers and the controls' lambdas depend on that.
    std::vector<std::unique_ptr<Row>> children;

    // The controls of a shown comparison row.
    QPointer<QComboBox> operatorPopup;
    // Becomes null by itself when the widget is deleted; showValidity tests for it.
    QPointer<QLineEdit> valueField;
};

PVLPredicateEditor::PVLPredicateEditor(QWidget* parent)
    : QWidget(parent), m_root(std::make_unique<Row>()), m_rowsLayout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("PVLPredicateEditor"));
    // The root must be a compound row before the first rebuild. No templates exist yet, so its
    // popup offers only the And type.
    m_root->compound = true;
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    rebuildRows();
}

// Defined here, where Row is complete; the unique_ptr to the root could not be destroyed from the
// header.
PVLPredicateEditor::~PVLPredicateEditor() = default;

// ---- templates and texts -------------------------------------------------------------------

void PVLPredicateEditor::setRowTemplates(const QList<PVLPredicateEditorRowTemplate>& templates)
{
    // Assigned first because compoundTypes reads it. The old rows are dropped, since their
    // template indexes refer to the previous list.
    m_templates = templates;
    m_root = std::make_unique<Row>();
    m_root->compound = true;
    m_root->type = compoundTypes().first();
    rebuildRows();
    changed(true);
}

void PVLPredicateEditor::setFormattingStrings(const QHash<QString, QString>& strings)
{
    m_formattingStrings = strings;
    // Titles are set when the widgets are made, so new strings need a rebuild. The predicate
    // itself is unchanged and no signal is sent.
    rebuildRows();
}

QString PVLPredicateEditor::display(const QString& english) const
{
    // A text without an entry in the formatting strings is used as it stands; either result then
    // goes through the localization.
    return pvl::localizedString(m_formattingStrings.value(english, english));
}

QString PVLPredicateEditor::operatorTitle(Operator op) const
{
    return display(QString::fromLatin1(operatorEnglish(op)));
}

QString PVLPredicateEditor::compoundTitle(Kind type) const
{
    return display(QString::fromLatin1(compoundEnglish(type)));
}

// The first compound template with types decides. The result is never empty, so callers use
// first() without a check.
QList<pvl::Predicate::Kind> PVLPredicateEditor::compoundTypes() const
{
    for (const PVLPredicateEditorRowTemplate& t : m_templates)
        if (t.kind == PVLPredicateEditorRowTemplate::Kind::Compound && !t.compoundTypes.isEmpty())
            return t.compoundTypes;
    return {Kind::And};
}

// Templates without operators are skipped, so a caller that gets an index of 0 or more can take
// operators.first(). -1 means that no condition can be added.
int PVLPredicateEditor::firstComparisonTemplate() const
{
    for (int i = 0; i < m_templates.size(); ++i)
        if (m_templates[i].kind == PVLPredicateEditorRowTemplate::Kind::Comparison &&
            !m_templates[i].operators.isEmpty())
            return i;
    return -1;
}

// ---- the model -----------------------------------------------------------------------------

std::unique_ptr<PVLPredicateEditor::Row> PVLPredicateEditor::newComparisonRow(Row* parent) const
{
    auto row = std::make_unique<Row>();
    row->parent = parent;
    row->templateIndex = firstComparisonTemplate();
    if (row->templateIndex >= 0)
        row->op = m_templates[row->templateIndex].operators.first();
    return row;
}

std::unique_ptr<PVLPredicateEditor::Row> PVLPredicateEditor::newCompoundRow(Row* parent) const
{
    auto row = std::make_unique<Row>();
    row->parent = parent;
    row->compound = true;
    // A new group takes the first type that differs from its parent's (a group of the
    // parent's own type would mean the same as rows of the parent).
    const QList<Kind> types = compoundTypes();
    // The fallback if no type differs. With And and Or on offer, a group inside an And group
    // becomes Or; with only And on offer it stays And.
    row->type = types.first();
    for (Kind t : types)
        if (!parent || t != parent->type) {
            row->type = t;
            break;
        }
    // A new group starts with one condition, if a template allows it.
    if (firstComparisonTemplate() >= 0)
        row->children.push_back(newComparisonRow(row.get()));
    return row;
}

bool PVLPredicateEditor::setObjectValue(const pvl::Predicate& predicate)
{
    // Built apart from the shown tree, so a predicate that does not fit returns false with rows,
    // widgets and signals unchanged.
    auto root = std::make_unique<Row>();
    root->compound = true;
    bool fits = false;
    switch (predicate.kind()) {
    case Kind::And:
    case Kind::Or:
    case Kind::Not:
        fits = fitRow(predicate, *root);
        break;
    case Kind::Comparison:
        // A single comparison shows inside a root row of the first compound type.
        fits = fitCompound(compoundTypes().first(), {predicate}, *root);
        break;
    // Constant predicates have no row that could show them.
    case Kind::True:
    case Kind::False:
        break;
    }
    if (!fits)
        return false;
    // Frees the old rows while their widgets still exist, so the rebuild has to follow directly,
    // before any control can use its Row again.
    m_root = std::move(root);
    rebuildRows();
    changed(true);
    return true;
}

// Calls itself through fitCompound for nested parts. On false the row may be half filled, so
// callers discard it.
bool PVLPredicateEditor::fitRow(const pvl::Predicate& p, Row& row) const
{
    switch (p.kind()) {
    case Kind::And:
    case Kind::Or:
        return fitCompound(p.kind(), p.subpredicates(), row);
    case Kind::Not: {
        // NOT (a OR b) shows as "None" of a and b.
        const pvl::Predicate inner = p.subpredicates().value(0);
        // Any other inner predicate becomes a single child: NOT (a AND b) shows as "None" with one
        // "All" group that holds a and b.
        return fitCompound(Kind::Not, inner.kind() == Kind::Or ? inner.subpredicates() : QList<pvl::Predicate>{inner},
                           row);
    }
    case Kind::Comparison: {
        const pvl::PredicateExpression left = p.leftExpression();
        const pvl::PredicateExpression right = p.rightExpression();
        // The value field edits text, so only a key path compared with a string constant fits; a
        // number on the right is refused.
        if (left.type != pvl::PredicateExpression::Type::KeyPath ||
            right.type != pvl::PredicateExpression::Type::Constant ||
            right.constant.metaType().id() != QMetaType::QString)
            return false;
        // The first template that agrees in key, modifier, options and operator is taken. Ignoring
        // a difference in one of them would make objectValue return another predicate than the one
        // set.
        for (int i = 0; i < m_templates.size(); ++i) {
            const PVLPredicateEditorRowTemplate& t = m_templates[i];
            if (t.kind == PVLPredicateEditorRowTemplate::Kind::Comparison && t.leftKeyPath == left.keyPath &&
                t.modifier == p.comparisonModifier() && t.options == p.comparisonOptions() &&
                t.operators.contains(p.comparisonOperator())) {
                row.compound = false;
                row.templateIndex = i;
                row.op = p.comparisonOperator();
                row.value = right.constant.toString();
                return true;
            }
        }
        return false;
    }
    case Kind::True:
    case Kind::False:
        break;
    }
    return false;
}

bool PVLPredicateEditor::fitCompound(Kind type, const QList<pvl::Predicate>& parts, Row& row) const
{
    // A type that the popup does not offer could not be shown, so the whole predicate is refused.
    if (!compoundTypes().contains(type))
        return false;
    row.compound = true;
    row.type = type;
    for (const pvl::Predicate& part : parts) {
        auto child = std::make_unique<Row>();
        // Points at the caller's row, which stays in place on the heap when its owning pointer is
        // moved into the tree.
        child->parent = &row;
        if (!fitRow(part, *child))
            return false;
        row.children.push_back(std::move(child));
    }
    return true;
}

// An empty result means either that there is nothing to express or that a comparison failed; only
// the latter fills the error, which is how objectValue and showValidity tell them apart.
std::optional<pvl::Predicate> PVLPredicateEditor::predicateOf(const Row& row, QString* error) const
{
    if (!row.compound) {
        if (row.templateIndex < 0)
            return std::nullopt;
        const PVLPredicateEditorRowTemplate& t = m_templates[row.templateIndex];
        QString message;
        const pvl::Predicate p = pvl::Predicate::comparison(pvl::PredicateExpression::forKeyPath(t.leftKeyPath), row.op,
                                                            pvl::PredicateExpression::forConstant(row.value),
                                                            t.modifier, t.options, &message);
        if (p.isNull()) {
            // Keeps the first message when several rows fail, so the text belongs to the topmost
            // faulty row.
            if (error && error->isEmpty())
                *error = message;
            return std::nullopt;
        }
        return p;
    }
    QList<pvl::Predicate> parts;
    // Children without a predicate are left out, and a group left with no parts gives nothing
    // itself, so an empty group does not affect the result.
    for (const auto& child : row.children)
        if (std::optional<pvl::Predicate> p = predicateOf(*child, error))
            parts.append(*p);
    if (parts.isEmpty())
        return std::nullopt;
    switch (row.type) {
    case Kind::Or:
        return pvl::Predicate::orPredicate(parts);
    case Kind::Not:
        // The reverse of fitRow: rows a and b under "None" give NOT (a OR b), a single row gives
        // NOT a. A "None" group whose one child is an "Any" group is therefore shown flattened
        // when set again, with the same meaning.
        return pvl::Predicate::notPredicate(parts.size() == 1 ? parts.first() : pvl::Predicate::orPredicate(parts));
    default:
        return pvl::Predicate::andPredicate(parts);
    }
}

std::optional<pvl::Predicate> PVLPredicateEditor::objectValue() const
{
    QString error;
    std::optional<pvl::Predicate> p = predicateOf(*m_root, &error);
    // One faulty row withholds the whole predicate instead of returning it without that row.
    // errorString then gives the message; it is empty if there are merely no conditions.
    if (!error.isEmpty())
        return std::nullopt;
    return p;
}

QString PVLPredicateEditor::errorString() const
{
    QString error;
    predicateOf(*m_root, &error);
    return error;
}

// Counts compound rows too, the root included: a root with two conditions gives 3.
int PVLPredicateEditor::numberOfRows() const
{
    std::function<int(const Row&)> count = [&](const Row& r) {
        int n = 1;
        for (const auto& c : r.children)
            n += count(*c);
        return n;
    };
    return count(*m_root);
}

void PVLPredicateEditor::addRowAfter(Row* row, bool compound)
{
    // On a compound row the new row goes inside it, as its last child; on a comparison row it goes
    // into the same group, directly below.
    Row* parent = row->compound ? row : row->parent;
    auto it = parent->children.end();
    if (!row->compound)
        it = std::find_if(parent->children.begin(), parent->children.end(),
                          [row](const std::unique_ptr<Row>& c) { return c.get() == row; }) +
            1;
    parent->children.insert(it, compound ? newCompoundRow(parent) : newComparisonRow(parent));
    rebuildRows();
    changed(true);
}

void PVLPredicateEditor::removeRow(Row* row)
{
    // A group left without rows goes with its last row; the root row stays.
    while (row != m_root.get()) {
        // Taken before the erase, which destroys the row and its parent pointer with it.
        Row* parent = row->parent;
        std::erase_if(parent->children, [row](const std::unique_ptr<Row>& c) { return c.get() == row; });
        // The loop climbs while groups run empty: removing the only condition of a group inside
        // the root removes the group as well, and stops at the root even if that is now empty.
        if (!parent->children.empty())
            break;
        row = parent;
    }
    rebuildRows();
    changed(true);
}

// True when rows were added, removed or replaced, false when only a value in a row changed.
// Listeners hear of the new rows before the new predicate.
void PVLPredicateEditor::changed(bool structure)
{
    if (structure)
        Q_EMIT rowsDidChange();
    Q_EMIT predicateDidChange();
}

// ---- the rows on screen ----------------------------------------------------------------

void PVLPredicateEditor::rebuildRows()
{
    // The old rows may be the senders of the signal that got here (the add and remove
    // buttons), so they are detached and silenced now and deleted later.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        // The stretch at the end of the layout is an item without a widget; takeAt hands over
        // ownership, so it is the item that gets deleted below.
        if (QWidget* w = item->widget()) {
            for (QWidget* child : w->findChildren<QWidget*>())
                child->blockSignals(true);
            w->hide();
            // Taken out of the editor at once, so child lookups in the editor no longer find the
            // old rows while they wait for deletion.
            w->setParent(nullptr);
            w->deleteLater();
        }
        delete item;
    }
    // Lays the tree out depth first, so each group is followed by its own rows.
    addRowWidgets(*m_root, 0);
    m_rowsLayout->addStretch();
}

// The lambdas hold the Row by reference, which works because each change to the tree ends in a
// rebuild. They are connected with the line as context, so they end with it.
void PVLPredicateEditor::addRowWidgets(Row& row, int depth)
{
    auto* line = new QFrame(this);
    line->setObjectName(row.compound ? QStringLiteral("compoundRow") : QStringLiteral("comparisonRow"));
    line->setFrameShape(QFrame::NoFrame);
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(6 + depth * kIndentPerLevel, 3, 6, 3);

    if (row.compound) {
        auto* popup = new QComboBox(line);
        popup->setObjectName(QStringLiteral("compoundTypePopup"));
        for (Kind t : compoundTypes())
            popup->addItem(compoundTitle(t), int(t));
        // Set before the connection below, so showing the current type does not count as a change.
        // A type that is not found gives -1, and the first entry is shown instead.
        popup->setCurrentIndex(std::max(0, popup->findData(int(row.type))));
        connect(popup, &QComboBox::currentIndexChanged, line, [this, &row, popup] {
            row.type = Kind(popup->currentData().toInt());
            // The type changes no rows, so the widgets stay and only the predicate is announced.
            changed(false);
        });
        h->addWidget(popup);
        h->addWidget(new QLabel(display(QStringLiteral("of the following are true")), line));
        h->addStretch();
    } else {
        h->addWidget(comparisonControls(row), 1);
    }

    auto* remove = new QToolButton(line);
    remove->setObjectName(QStringLiteral("removeRowButton"));
    remove->setText(QStringLiteral("\u2212"));
    remove->setToolTip(display(QStringLiteral("Remove")));
    // The root row cannot be removed; removeRow relies on the root too, as the place where its
    // climb ends.
    remove->setEnabled(&row != m_root.get());
    connect(remove, &QToolButton::clicked, line, [this, &row] { removeRow(&row); });
    h->addWidget(remove);

    auto* add = new QToolButton(line);
    add->setObjectName(QStringLiteral("addRowButton"));
    add->setText(QStringLiteral("+"));
    add->setToolTip(display(QStringLiteral("Add Condition")));
    add->setEnabled(firstComparisonTemplate() >= 0);
    // Splits the button: a click on it adds a condition straight away, the arrow opens the menu
    // with the choice of a group.
    add->setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(add);
    QAction* addCondition = menu->addAction(display(QStringLiteral("Add Condition")));
    addCondition->setObjectName(QStringLiteral("addConditionAction"));
    QAction* addGroup = menu->addAction(display(QStringLiteral("Add Group of Conditions")));
    addGroup->setObjectName(QStringLiteral("addGroupAction"));
    add->setMenu(menu);
    connect(add, &QToolButton::clicked, line, [this, &row] { addRowAfter(&row, false); });
    connect(addCondition, &QAction::triggered, line, [this, &row] { addRowAfter(&row, false); });
    connect(addGroup, &QAction::triggered, line, [this, &row] { addRowAfter(&row, true); });
    h->addWidget(add);

    m_rowsLayout->addWidget(line);
    for (const auto& child : row.children)
        addRowWidgets(*child, depth + 1);
}

QWidget* PVLPredicateEditor::comparisonControls(Row& row)
{
    // Made without a parent; the layout in addRowWidgets gives it to the line.
    auto* box = new QWidget();
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);

    auto* keyPopup = new QComboBox(box);
    keyPopup->setObjectName(QStringLiteral("keyPopup"));
    // The template index is stored with each entry because positions differ once templates are
    // skipped: with a compound template at 0 and comparisons at 1 and 2, the first entry carries
    // 1.
    for (int i = 0; i < m_templates.size(); ++i)
        if (m_templates[i].kind == PVLPredicateEditorRowTemplate::Kind::Comparison &&
            !m_templates[i].operators.isEmpty())
            keyPopup->addItem(display(m_templates[i].leftKeyPath), i);
    keyPopup->setCurrentIndex(std::max(0, keyPopup->findData(row.templateIndex)));
    h->addWidget(keyPopup);

    row.operatorPopup = new QComboBox(box);
    row.operatorPopup->setObjectName(QStringLiteral("operatorPopup"));
    fillOperatorPopup(row);
    h->addWidget(row.operatorPopup);

    row.valueField = new QLineEdit(row.value, box);
    row.valueField->setObjectName(QStringLiteral("valueField"));
    row.valueField->setMinimumWidth(180);
    h->addWidget(row.valueField, 1);
    showValidity(row);

    connect(keyPopup, &QComboBox::currentIndexChanged, box, [this, &row, keyPopup] {
        row.templateIndex = keyPopup->currentData().toInt();
        const QList<Operator>& ops = m_templates[row.templateIndex].operators;
        // The chosen operator survives a change of key if the new template offers it; otherwise
        // the first one is taken. This comes before the refill, which selects the entry for
        // row.op.
        if (!ops.contains(row.op))
            row.op = ops.first();
        fillOperatorPopup(row);
        showValidity(row);
        changed(false);
    });
    connect(row.operatorPopup, &QComboBox::currentIndexChanged, box, [this, &row] {
        row.op = Operator(row.operatorPopup->currentData().toInt());
        showValidity(row);
        changed(false);
    });
    connect(row.valueField, &QLineEdit::textChanged, box, [this, &row](const QString& text) {
        row.value = text;
        showValidity(row);
        changed(false);
    });
    return box;
}

void PVLPredicateEditor::fillOperatorPopup(Row& row)
{
    // Clearing and filling would emit currentIndexChanged, and its handler would overwrite row.op
    // before the right entry is selected.
    const QSignalBlocker blocker(row.operatorPopup);
    row.operatorPopup->clear();
    if (row.templateIndex < 0)
        return;
    for (Operator op : m_templates[row.templateIndex].operators)
        row.operatorPopup->addItem(operatorTitle(op), int(op));
    row.operatorPopup->setCurrentIndex(std::max(0, row.operatorPopup->findData(int(row.op))));
}

void PVLPredicateEditor::showValidity(Row& row)
{
    if (!row.valueField)
        return;
    QString error;
    // Called just for its message; the resulting predicate is not needed.
    predicateOf(row, &error);
    // Starts from the parent's palette, not the field's own, so the red text disappears as soon as
    // the error is gone.
    QPalette palette = row.valueField->parentWidget()->palette();
    if (!error.isEmpty())
        palette.setColor(QPalette::Text, QColor(0xc0, 0x10, 0x10));
    row.valueField->setPalette(palette);
    row.valueField->setToolTip(error);
}
