/*
 * Shows the store's presets as table rows and writes the user's edits straight into the preset
 * objects. m_arranged holds the fetched presets in row order and is the link between a table row
 * and its object; reloadData() refills both together. Changes to the master end in the engine's
 * master update and the opener's callback, with the new activation values written first.
 * Questions, sheets and panels switch the popover's behaviour while they are up, and delayed or
 * asynchronous answers check m_alive before they touch the controller.
 */
#include "preferences/PVLPresetConfigViewController.h"

#include "app/PVLColor.h"
#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/startup/PVLEngineRegistry.h"
#include "app/ui/PVLModalWithOneTextfieldWC.h"
#include "model/APP.h"
#include "model/PVLDatabaseMigrationAndMaintenance.h"
#include "model/Preset.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "platform/desktop/Desktop.h"
#include "platform/store/ObjectContext.h"
#include "preferences/PVLChooserEnvironment.h"
#include "preferences/PVLPopover.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "presets/PVLJSONExporter.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The values of a preset's activated field. They are ordered: anything above kOff counts as
// enabled, so the master is enabled too.
constexpr qint64 kMaster = 2;
constexpr qint64 kEnabled = 1;
constexpr qint64 kOff = 0;

PivolanAppDelegate* appDelegate()
{
    return PivolanAppDelegate::shared();
}

pvl::ObjectContext* context()
{
    return PVLChooserEnvironment::storeContext();
}

// Does nothing without an application delegate or when no update function has been registered.
void updateMasterPreset()
{
    if (PivolanAppDelegate* delegate = appDelegate())
        if (const auto& update = delegate->engineRegistry().services.updateMasterPreset)
            update();
}

void saveStore()
{
    PVLChooserEnvironment::saveStore();
}

// Texts and button titles are passed as localization keys. The result is the index into buttons,
// so callers that list "Yes" first test for 0.
int alert(const QString& message, const QString& informative, const QStringList& buttons)
{
    pvl::AlertRequest request;
    request.messageText = pvl::localizedString(message);
    request.informativeText = pvl::localizedString(informative);
    for (const QString& b : buttons)
        request.buttons << pvl::localizedString(b);
    return pvl::desktop().runModalAlert(request).buttonIndex;
}

} // namespace

PVLPresetConfigViewController::PVLPresetConfigViewController(PVLPopover* popover)
    : QWidget(popover),
      m_popover(popover),
      m_table(new QTableWidget(0, ColumnCount, this)),
      m_addButton(new QPushButton(QStringLiteral("+"), this)),
      m_deleteButton(new QPushButton(QStringLiteral("\u2212"), this)),
      m_importButton(new QPushButton(pvl::localizedString("Import"), this)),
      m_exportButton(new QPushButton(pvl::localizedString("Export"), this))
{
    setObjectName(QStringLiteral("PVLPresetConfigViewController"));
    m_table->setObjectName(QStringLiteral("tableview"));
    m_table->setHorizontalHeaderLabels({pvl::localizedString("Preset"), pvl::localizedString("Master"),
                                        pvl::localizedString("Enabled"), pvl::localizedString("Color")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Tab leaves the table for the buttons below it.
    m_table->setTabKeyNavigation(false);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    // Changes made by the program would arrive here as well, which is why reloadData() blocks the
    // table's signals while it fills the rows. The row test covers items that have no preset
    // behind them.
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // The name cell edits the preset's name.
        if (item->column() == NameColumn && item->row() < m_arranged.size() &&
            m_arranged[item->row()]->name() != item->text())
            m_arranged[item->row()]->setName(item->text());
    });
    m_addButton->setObjectName(QStringLiteral("addPresetButton"));
    m_deleteButton->setObjectName(QStringLiteral("deletePresetButton"));
    m_importButton->setObjectName(QStringLiteral("importPresetButton"));
    m_exportButton->setObjectName(QStringLiteral("exportPresetButton"));
    connect(m_addButton, &QPushButton::clicked, this, [this] { createNewPreset(); });
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { deletePreset(); });
    connect(m_importButton, &QPushButton::clicked, this, [this] { importPreset(); });
    connect(m_exportButton, &QPushButton::clicked, this, [this] { exportSelectedPreset(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_addButton);
    buttons->addWidget(m_deleteButton);
    buttons->addStretch(1);
    buttons->addWidget(m_importButton);
    buttons->addWidget(m_exportButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    layout->addLayout(buttons);

    // Fills the table at once; only the selection of the master waits for the delayed call below.
    reloadData();
    // viewDidLoad: the master preset becomes the selection a moment later.
    pvl::clock().callAfter(kLoadDelay, [this, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.expired())
            return;
        for (Preset* p : m_arranged) {
            if (p->activated() == kMaster) {
                m_selectedMasterPreset = p;
                setSelectedObjects({p});
                m_table->scrollToItem(m_table->item(int(m_arranged.indexOf(p)), NameColumn));
                return;
            }
        }
        // Reached when no fetched preset is the master. A choice already made through
        // setSelectedMasterPreset() is kept, otherwise the delegate's master is taken.
        if (!m_selectedMasterPreset)
            if (PivolanAppDelegate* delegate = appDelegate())
                m_selectedMasterPreset = delegate->masterPreset();
    });
}

void PVLPresetConfigViewController::reloadData()
{
    // Remembered before the rows go. The old pointers are only compared with the new list, not
    // followed, so a preset that was just deleted simply drops out of the selection.
    const QList<Preset*> selected = selectedObjects();
    m_arranged.clear();
    if (pvl::ObjectContext* c = context())
        m_arranged =
            c->fetch<Preset>(pvl::FetchRequest(QStringLiteral("Preset"), {}, {{QStringLiteral("order"), true}}));
    // Holds until the end of the method, so neither the refilled name cells nor the restored
    // selection is reported as if the user had made the change.
    const QSignalBlocker block(m_table);
    m_table->clearContents();
    m_table->setRowCount(int(m_arranged.size()));
    for (int row = 0; row < m_arranged.size(); ++row)
        rebuildRow(row);
    setSelectedObjects(selected);
}

// Fills one row from m_arranged. The handlers of the cell widgets capture the preset and not the
// row number, so they keep to their preset whatever its position. The table takes ownership of the
// widgets given to setCellWidget().
void PVLPresetConfigViewController::rebuildRow(int row)
{
    Preset* preset = m_arranged[row];
    const bool master = preset->activated() == kMaster;
    auto* name = new QTableWidgetItem(preset->name());
    m_table->setItem(row, NameColumn, name);

    auto* masterCell = new QPushButton(master ? pvl::localizedString("Master") : QString(), m_table);
    masterCell->setFlat(true);
    masterCell->setToolTip(pvl::localizedString("Make Master"));
    masterCell->setObjectName(QStringLiteral("masterButton"));
    // The choice is stored first, because masterPresetChanged() takes the new master from
    // m_selectedMasterPreset.
    connect(masterCell, &QPushButton::clicked, this, [this, preset] {
        m_selectedMasterPreset = preset;
        masterPresetChanged();
    });
    m_table->setCellWidget(row, MasterColumn, masterCell);

    auto* enabled = new QCheckBox(m_table);
    enabled->setObjectName(QStringLiteral("enabledSwitch"));
    // Must come before the connection below: for a master, whose value is 2, checking the box
    // would otherwise run the handler and store 1.
    enabled->setChecked(preset->activated() > kOff);
    // The handler can only write 1 or 0, so a switch usable on the master's row would take the
    // master state away without naming a successor.
    enabled->setEnabled(!master);
    connect(enabled, &QCheckBox::toggled, this, [this, preset](bool on) {
        preset->setActivated(on ? kEnabled : kOff);
        togglePresetEnabled();
    });
    m_table->setCellWidget(row, EnabledColumn, enabled);

    auto* color = new QToolButton(m_table);
    color->setObjectName(QStringLiteral("colorWell"));
    const QColor current = PVLColor::colorWithRGBAString(preset->color());
    if (current.isValid())
        color->setStyleSheet(QStringLiteral("background-color: %1").arg(current.name()));
    connect(color, &QToolButton::clicked, this, [this, preset] {
        // Set around the modal colour dialog and put back to Transient when it returns, whether or
        // not a colour was chosen.
        setBehaviorApplicationDefined(true);
        const QColor chosen = QColorDialog::getColor(PVLColor::colorWithRGBAString(preset->color()), this);
        setBehaviorApplicationDefined(false);
        // A cancelled dialog returns an invalid colour, which leaves the preset as it is.
        if (chosen.isValid())
            changedColor(preset, chosen);
    });
    m_table->setCellWidget(row, ColorColumn, color);
}

QList<Preset*> PVLPresetConfigViewController::selectedObjects() const
{
    QList<Preset*> out;
    if (!m_table->selectionModel())
        return out;
    // The bound matters when the table and m_arranged differ in length, as a row without a preset
    // is skipped.
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        if (index.row() < m_arranged.size())
            out << m_arranged[index.row()];
    return out;
}

void PVLPresetConfigViewController::setSelectedObjects(const QList<Preset*>& presets)
{
    m_table->clearSelection();
    // The table allows a single selected row, so of several presets the last one found stays
    // selected. Presets that are not in the list are ignored.
    for (Preset* p : presets)
        if (const qsizetype row = m_arranged.indexOf(p); row >= 0)
            m_table->selectRow(int(row));
}

void PVLPresetConfigViewController::setBehaviorApplicationDefined(bool on)
{
    if (m_popover)
        m_popover->setBehavior(on ? PVLPopover::Behavior::ApplicationDefined : PVLPopover::Behavior::Transient);
}

void PVLPresetConfigViewController::presetsChanged()
{
    if (m_presetsChangedBlock)
        m_presetsChangedBlock();
}

// Makes m_selectedMasterPreset the only master. Of three presets with the values 2, 1 and 0,
// choosing the third gives 0, 1 and 2: the old master goes off and the merely enabled one is
// untouched.
void PVLPresetConfigViewController::masterPresetChanged()
{
    Preset* master = m_selectedMasterPreset;
    PVLLog("xw", "master button changed %1", master ? master->name() : QStringLiteral("(null)"));
    if (!master)
        return;
    master->setActivated(kMaster);
    // The previous master is switched off, not kept enabled beside the new one.
    for (Preset* p : m_arranged)
        if (p != master && p->activated() == kMaster)
            p->setActivated(kOff);
    // Runs after both writes, so that the update does not meet two masters. The reload at the end
    // moves the "Master" title and the disabled switch to the new row.
    updateMasterPreset();
    saveStore();
    presetsChanged();
    reloadData();
}

// The row's handler has already written activated, so only the engine and the opener are left to
// tell, a moment later. The table is not rebuilt, as the check box already shows the new state.
void PVLPresetConfigViewController::togglePresetEnabled()
{
    PVLLog("xw", "toggle preset");
    pvl::clock().callAfter(kToggleDelay, [this, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.expired())
            return;
        updateMasterPreset();
        presetsChanged();
    });
}

void PVLPresetConfigViewController::changedColor(Preset* preset, const QColor& color)
{
    PVLLog("xw", "changed color %1", color.name());
    if (preset)
        preset->setColor(PVLColor::stringFromColor(color));
    // Rebuilding the rows is what repaints the colour button, since its background is set in
    // rebuildRow(). A null preset leads to the reload alone.
    reloadData();
}

// Returns at once; the answer arrives through the callback when the sheet ends.
void PVLPresetConfigViewController::input(const QString& prompt, const QString& defaultValue,
                                          std::function<void(std::optional<QString>)> answer)
{
    auto* sheet = new PVLModalWithOneTextfieldWC(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setLabelString(prompt);
    sheet->setTextFieldString(defaultValue);
    // The sheet deletes itself on closing, possibly before the delayed focus call, and the guard
    // is then null.
    QPointer<PVLModalWithOneTextfieldWC> guard(sheet);
    // The field takes the keyboard once the sheet is up.
    pvl::clock().callAfter(0.2, [guard] {
        if (!guard)
            return;
        guard->textField()->setFocus();
        PVLLog("PREFS", "text field focused");
    });
    sheet->beginSheet([answer = std::move(answer)](int code, const QString& text) {
        // Code 1 means confirmed. Any other code becomes nullopt, so callers can tell a cancelled
        // sheet from an empty text.
        answer(code == 1 ? std::optional<QString>(text) : std::nullopt);
    });
    PVLLog("PREFS", "asking: %1", prompt);
}

void PVLPresetConfigViewController::createNewPreset()
{
    // Stays in force until the sheet is answered; the callback takes it back after a confirmed
    // name and after Cancel alike.
    setBehaviorApplicationDefined(true);
    input(pvl::localizedString("Enter Preset Name"), QString(),
          [this, alive = std::weak_ptr<bool>(m_alive)](std::optional<QString> name) {
              if (alive.expired())
                  return;
              pvl::ObjectContext* c = context();
              if (name && c) {
                  auto* preset = c->insert<Preset>();
                  preset->setName(*name);
                  // Enabled but not master, so the present master keeps its role.
                  preset->setActivated(kEnabled);
                  preset->setColor(PVLColor::stringFromColor(PVLColor::randomColorWithLuminosity(1)));
                  // Each new preset gets app records of its own for these two entries; the loop
                  // inserts them without looking for existing ones.
                  for (const auto& [appName, identifier] :
                       {std::pair{"Global", "PV.G"}, std::pair{"Finder", "com.apple.finder"}}) {
                      auto* app = c->insert<APP>();
                      app->setName(QString::fromLatin1(appName));
                      app->setBundleIdentifier(QString::fromLatin1(identifier));
                      app->addBelongsToPresetsObject(preset);
                  }
                  // Saved before the reload, so the new preset is in the store when the table is
                  // fetched again.
                  saveStore();
                  reloadData();
              }
              setBehaviorApplicationDefined(false);
          });
}

void PVLPresetConfigViewController::deletePreset()
{
    setBehaviorApplicationDefined(true);
    // With an empty list the question below still appears, but the empty selection then ends the
    // method.
    if (m_arranged.size() == 1) {
        alert(QStringLiteral("Delete Error"), QStringLiteral("Sorry, you need to keep at least one Preset."),
              {QStringLiteral("Ok")});
        setBehaviorApplicationDefined(false);
        return;
    }
    const int answer =
        alert(QStringLiteral("Delete?"), QStringLiteral("Delete selected Preset? (This is not recoverable)"),
              {QStringLiteral("Yes"), QStringLiteral("Cancel")});
    setBehaviorApplicationDefined(false);
    // Read after the modal question, so it is the selection at the time of the answer that counts.
    const QList<Preset*> selected = selectedObjects();
    if (answer != 0 || selected.isEmpty())
        return;
    Preset* doomed = selected.first();
    // A deleted master hands its role to the first other preset in the table's order. With A = 1,
    // B = 2 and C = 0, deleting B makes A the master with 2. This happens before the deletion, so
    // m_selectedMasterPreset no longer points at the doomed object and the engine is updated while
    // both still exist.
    if (doomed == m_selectedMasterPreset) {
        doomed->setActivated(kOff);
        for (Preset* p : m_arranged) {
            if (p != doomed) {
                m_selectedMasterPreset = p;
                p->setActivated(kMaster);
                break;
            }
        }
        updateMasterPreset();
        presetsChanged();
    }
    if (pvl::ObjectContext* c = context())
        c->deleteObject(doomed);
    // The notification of a finished import serves for deletions too, so its observers must not
    // assume that a preset was added.
    pvl::NotificationCenter::defaultCenter().post(QLatin1String(PVLPreferencesNotifications::kPresetImportFinished));
    saveStore();
    // The refetch function is optional in the environment. It runs after the save and so finds the
    // preset gone.
    if (const auto& refetch = PVLChooserEnvironment::shared().refetchLegacyAppList)
        refetch();
    reloadData();
}

void PVLPresetConfigViewController::importPreset()
{
    setBehaviorApplicationDefined(true);
    pvl::OpenPanelRequest panel;
    panel.message = pvl::localizedString("Import Preset");
    // The chosen file is imported even when the popover closed meanwhile (the panel and
    // the question take the focus from it): only the list's refresh needs it.
    pvl::desktop().beginOpenPanel(panel, [this, alive = std::weak_ptr<bool>(m_alive)](const pvl::OpenPanelResponse& r) {
        // A cancelled panel skips to the last step, which only restores the popover's behaviour.
        if (r.ok && !r.paths.isEmpty()) {
            const int answer = alert(
                QStringLiteral("Import Preset?"),
                QStringLiteral("Do you really want to import this preset? Be sure to only import presets from "
                               "trusted sources as they could contain malicious scripts or unwanted functionality."),
                {QStringLiteral("Yes"), QStringLiteral("Cancel")});
            if (answer == 0) {
                // Only the first chosen path is imported.
                PVLDatabaseMigrationAndMaintenance().importPresetWithFilePath(r.paths.first());
                if (!alive.expired())
                    reloadData();
            }
        }
        // Tested again here, because this step is also reached without an import.
        if (!alive.expired())
            setBehaviorApplicationDefined(false);
    });
}

void PVLPresetConfigViewController::exportSelectedPreset()
{
    // Copied into a local before the popover closes, so the export below needs nothing more from
    // this controller.
    const QList<Preset*> selected = selectedObjects();
    if (selected.isEmpty())
        return;
    // The question and the save panel are windows of their own, which a popup would
    // keep from the pointer: the popover makes way for them.
    if (m_popover)
        m_popover->performClose();
    PVLJSONExporter().exportPreset(selected.first());
}
