/*
 * Runs the dialog that creates or edits an activation group whose condition is built row by row.
 * The constructor lays out the window, requests the observation the live values need, starts a
 * repeating timer and loads the stored condition, or the default one, into the predicate editor.
 * While the dialog is open, each tick refreshes the text of current values and colours it when the
 * edited condition holds. Name, icon and condition stay in the dialog and reach the APP object
 * only in save(). Saving and cancelling both pass through endEditing(), which stops the timer and
 * the forced observation.
 */
#include "dispatch/conditions/PVLVariableConditionBuilder.h"

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/PVLImageHelpers.h"
#include "dispatch/PVLActivationGroups.h"
#include "dispatch/PVLSwitchObserver.h"
#include "model/APP.h"
#include "model/Preset.h"
#include "model/vocabulary/PVLFormat.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/ObjectContext.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Operator = pvl::Predicate::Operator;

// The live values, in the order of the live-display format below.
const char* const kLiveValueKeys[] = {
    "bundleIdentifier",
    "appName",
    "processName",
    "windowName",
    "focusedElementRole",
    "focusedElementSubrole",
    "appExecutablePath",
    "connectedWifiName",
    "activeTouchBarGroup",
    "customVariable1",
    "customVariable2",
    "customVariable3",
    "PVLCurrentlyPlayingApp",
    "PVLCurrentlyPlaying",
};

// The fourteen placeholders are filled by position from kLiveValueKeys, so a value added or moved
// here needs the same change there. The whole text is also the key for its translation.
const char* const kLiveFormat =
    "Bundle Identifier: %@ \u220e App Name: %@ \u220e Process Name: %@\n\u220e Window Title: %@ \n\u220e Focused "
    "Element Role: %@ \u220e Subrole: %@\n\u220e Executable Path: %@\n \u220eWifi: %@\n \u220eActive Touch Bar Group: "
    "%@\n \u220e customVariable1: %@ \u220e customVariable2: %@ \u220e customVariable3: %@ \u220e "
    "PVLCurrentlyPlayingApp: %@ \u220e PVLCurrentlyPlaying: %@";

const QSize kIconSize(48, 48);

} // namespace

// ---- environment -------------------------------------------------------------------------

PVLConditionBuilderEnvironment PVLConditionBuilderEnvironment::fromDelegate(PivolanAppDelegate* delegate)
{
    PVLConditionBuilderEnvironment env;
    // Without a delegate the members keep their defaults. The dialog therefore tests the context,
    // both callbacks, the tracker and the groups before using them.
    if (!delegate)
        return env;
    env.context = delegate->managedObjectContext();
    // Both closures keep the bare delegate pointer, so the delegate must outlive the environment.
    // The master preset is looked up when save() asks for it, not when the environment is made.
    env.masterPreset = [delegate] { return delegate->masterPreset(); };
    env.saveAction = [delegate] { delegate->saveAction(nullptr); };
    env.tracker = delegate->switchObserver();
    // The cast gives null when the neighbour is of another type; updatePropsDisplay() then returns
    // without touching the text.
    if (env.tracker)
        env.activationGroups = dynamic_cast<PVLActivationGroups*>(env.tracker->neighbours().activationGroups);
    return env;
}

// ---- rows and texts -------------------------------------------------------------------------

QList<PVLPredicateEditorRowTemplate> PVLVariableConditionBuilder::rowTemplates()
{
    using Kind = pvl::Predicate::Kind;
    // Every variable is offered the same eight operators, and their order here is their order in
    // the popup.
    static const QList<Operator> operators = {Operator::EqualTo,    Operator::NotEqualTo, Operator::Like,
                                              Operator::BeginsWith, Operator::EndsWith,   Operator::Contains,
                                              Operator::Matches,    Operator::In};
    QList<PVLPredicateEditorRowTemplate> templates = {
        PVLPredicateEditorRowTemplate::compound({Kind::And, Kind::Or, Kind::Not})};
    // Modifier and options keep their defaults, Direct and 0. A stored condition that uses others
    // does not fit these rows, and the constructor then falls back to the default condition.
    for (const QString& key : PVLActivationGroups::conditionVariableNames())
        templates.append(PVLPredicateEditorRowTemplate::comparison(key, operators));
    return templates;
}

const QHash<QString, QString>& PVLVariableConditionBuilder::conditionalActivationGroupFormattingStrings()
{
    // Names without an entry, such as customVariable1, are shown as they are, because the editor
    // falls back to the text itself.
    static const QHash<QString, QString> strings = {
        {QStringLiteral("bundleIdentifier"), QStringLiteral("Bundle Identifier")},
        {QStringLiteral("appName"), QStringLiteral("App Name")},
        {QStringLiteral("appExecutablePath"), QStringLiteral("Executable Path")},
        {QStringLiteral("processName"), QStringLiteral("Process Name")},
        {QStringLiteral("windowName"), QStringLiteral("Window Title")},
        {QStringLiteral("focusedElementRole"), QStringLiteral("Focused Element Role")},
        {QStringLiteral("focusedElementSubrole"), QStringLiteral("Focused Element Subrole")},
        {QStringLiteral("connectedWifiName"), QStringLiteral("Wi-Fi Name")},
        {QStringLiteral("activeTouchBarGroup"), QStringLiteral("Active Touch Bar Group")},
        {QStringLiteral("PVLCurrentlyPlayingApp"), QStringLiteral("Currently Playing App")},
        {QStringLiteral("PVLCurrentlyPlaying"), QStringLiteral("Currently Playing (1 or 0)")},
    };
    return strings;
}

QColor PVLVariableConditionBuilder::conditionHoldsColor()
{
    // A dark green, about 42, 111, 32 in 8-bit values.
    return QColor::fromRgbF(0.163f, 0.436f, 0.127f, 1.0f);
}

// ---- opening -----------------------------------------------------------------------------------

PVLVariableConditionBuilder::PVLVariableConditionBuilder(APP* app, const PVLConditionBuilderEnvironment& environment,
                                                         QWidget* parent)
    : QDialog(parent),
      m_env(environment),
      m_app(app),
      m_groupName(app ? app->name() : QString()),
      m_predicateEditor(new PVLPredicateEditor()),
      m_currentPropsField(new QLabel()),
      m_nameField(new QLineEdit()),
      m_iconButton(new QToolButton()),
      m_saveButton(new QPushButton(pvl::localizedString("Save"))),
      m_cancelButton(new QPushButton(pvl::localizedString("Cancel")))
{
    setObjectName(QStringLiteral("PVLVariableConditionBuilder"));
    setWindowTitle(pvl::localizedString("Conditional Activation Group"));

    // ---- the window
    m_nameField->setObjectName(QStringLiteral("groupNameField"));
    m_nameField->setText(m_groupName);
    m_nameField->setPlaceholderText(pvl::localizedString("No Name"));
    // textEdited comes only from typing, not from setText(). The name of a new group therefore
    // stays null until the user types, which save() relies on to tell an untouched name from an
    // emptied one.
    connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString& text) {
        // An emptied field is an empty name, not a missing one.
        m_groupName = text.isNull() ? QString("") : text;
    });
    m_iconButton->setObjectName(QStringLiteral("groupIconButton"));
    m_iconButton->setIconSize(kIconSize);
    m_iconButton->setToolTip(pvl::localizedString("Choose an image for the group"));
    connect(m_iconButton, &QToolButton::clicked, this, &PVLVariableConditionBuilder::chooseIcon);
    auto* nameRow = new QHBoxLayout();
    nameRow->addWidget(m_iconButton);
    auto* nameForm = new QFormLayout();
    nameForm->addRow(pvl::localizedString("Group Name:"), m_nameField);
    nameRow->addLayout(nameForm, 1);

    auto* conditionBox = new QGroupBox(pvl::localizedString("Activate the group while"));
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("predicateEditorScrollView"));
    scroll->setWidgetResizable(true);
    scroll->setWidget(m_predicateEditor);
    scroll->setMinimumSize(640, 200);
    (new QVBoxLayout(conditionBox))->addWidget(scroll);

    auto* liveBox = new QGroupBox(pvl::localizedString("Current values"));
    m_currentPropsField->setObjectName(QStringLiteral("currentPropsField"));
    m_currentPropsField->setWordWrap(true);
    m_currentPropsField->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // kLiveFormat has six line breaks and so fills seven lines; wrapped values can still need
    // more.
    m_currentPropsField->setMinimumHeight(m_currentPropsField->fontMetrics().lineSpacing() * 7);
    m_currentPropsField->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    (new QVBoxLayout(liveBox))->addWidget(m_currentPropsField);
    // Copied before any colouring, so that updatePropsDisplay() can return to the normal text
    // colour.
    m_normalPalette = m_currentPropsField->palette();

    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setDefault(true);
    m_saveButton->setAutoDefault(false);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    // With auto-default off, Cancel does not become the default button when it gets the focus, and
    // Return keeps meaning Save.
    m_cancelButton->setAutoDefault(false);
    connect(m_saveButton, &QPushButton::clicked, this, &PVLVariableConditionBuilder::save);
    connect(m_cancelButton, &QPushButton::clicked, this, &PVLVariableConditionBuilder::cancel);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_saveButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addWidget(conditionBox, 1);
    layout->addWidget(liveBox);
    layout->addLayout(buttons);
    showIcon();

    // ---- the observation the live values need; the groups as stored now
    if (m_env.activationGroups)
        m_env.activationGroups->setForceAXObservation(true);
    if (m_env.tracker) {
        m_env.tracker->updateActivationGroups();
        m_env.tracker->evaluateActivationGroupsAndUpdateTriggersIfChanged();
    }

    // ---- the live display; the closure holds no strong reference to the builder
    QPointer<PVLVariableConditionBuilder> self(this);
    m_propsUpdateTimer = pvl::clock().callEvery(propsUpdateInterval, 0.0, [self] {
        if (self)
            self->updatePropsDisplay();
    });

    // ---- the rows and the condition shown
    m_predicateEditor->setRowTemplates(rowTemplates());
    // Stays false when there is no group, no stored condition, one that cannot be unarchived or
    // one the editor refuses. The templates have to be set before this point: setting them clears
    // the rows, and setObjectValue() fits the predicate against them.
    bool shown = false;
    if (m_app && !m_app->activationPredicate().isEmpty()) {
        if (std::optional<pvl::Predicate> stored =
                PVLActivationGroups::unarchivedActivationPredicate(m_app->activationPredicate()))
            shown = m_predicateEditor->setObjectValue(*stored);
        if (!shown)
            PVLLog(QStringLiteral("CAG"), "stored condition of %1 cannot be shown, opening the default condition",
                   m_app->name());
    }
    // When a stored condition could not be shown, a later Save replaces it with whatever the rows
    // hold then.
    if (!shown)
        m_predicateEditor->setObjectValue(pvl::Predicate::fromFormat(QString::fromLatin1(defaultCondition)));
    m_predicateEditor->setFormattingStrings(conditionalActivationGroupFormattingStrings());
    connect(m_predicateEditor, &PVLPredicateEditor::predicateDidChange, this,
            &PVLVariableConditionBuilder::updateSaveButton);
    // The signal was connected after the rows were filled, so the opening state of the button has
    // to be set by hand.
    updateSaveButton();
    // The values show at once, not only after the first interval.
    updatePropsDisplay();
}

// Takes the environment from the shared delegate; the other constructor lets the caller supply
// one.
PVLVariableConditionBuilder::PVLVariableConditionBuilder(APP* app, QWidget* parent)
    : PVLVariableConditionBuilder(app, PVLConditionBuilderEnvironment::fromDelegate(PivolanAppDelegate::shared()),
                                  parent)
{ }

PVLVariableConditionBuilder::~PVLVariableConditionBuilder()
{
    // Covers a dialog destroyed without Save or Cancel, where endEditing() has not stopped the
    // timer.
    m_propsUpdateTimer.cancel();
    PVLLog(QStringLiteral("CAG"), "deallocating variable condition builder");
}

void PVLVariableConditionBuilder::setGroupName(const QString& name)
{
    // Set directly, because setText() does not emit textEdited and the field's handler would not
    // run.
    m_groupName = name;
    m_nameField->setText(name);
}

void PVLVariableConditionBuilder::setAppIconData(const QByteArray& data)
{
    // A null array means no new icon: showIcon() falls back to the group's own, and save() leaves
    // the stored one alone.
    m_appIconData = data;
    showIcon();
}

void PVLVariableConditionBuilder::showIcon()
{
    // The test is for null, not for empty. An empty but non-null array counts as a choice, decodes
    // to no image and so shows the question mark even if the group has an icon.
    const QByteArray data = !m_appIconData.isNull() ? m_appIconData : m_app ? m_app->iconData() : QByteArray();
    QImage image = QImage::fromData(data);
    if (image.isNull())
        image = PVLImageHelpers::imageNamed(QStringLiteral("questionmark"));
    m_iconButton->setIcon(QIcon(QPixmap::fromImage(image)));
}

void PVLVariableConditionBuilder::chooseIcon()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    // With the formats png and jpg the filter reads "Images (*.png *.jpg)". An empty path means
    // the user backed out, and the icon stays as it was.
    const QString path = QFileDialog::getOpenFileName(
        this, pvl::localizedString("Choose an image for the group"), QString(),
        pvl::localizedString("Images") + QStringLiteral(" (") + patterns.join(u' ') + u')');
    if (path.isEmpty())
        return;
    const QImage image(path);
    if (image.isNull()) {
        QMessageBox::warning(this, windowTitle(), pvl::localizedString("The file could not be read as an image."));
        return;
    }
    // Only the thumbnail data is kept, not the path, so the file may be moved or deleted
    // afterwards.
    setAppIconData(PVLImageHelpers::thumbnailImageData(image));
}

void PVLVariableConditionBuilder::updateSaveButton()
{
    // The error doubles as the tooltip, so a disabled button explains itself; an empty error
    // clears the tooltip again.
    const QString error = m_predicateEditor->errorString();
    m_saveButton->setEnabled(error.isEmpty());
    m_saveButton->setToolTip(error);
}

// ---- the live display ----------------------------------------------------------------------------

void PVLVariableConditionBuilder::updatePropsDisplay()
{
    // Read from the editor on each tick, so edits to the rows show up here without a signal
    // connection.
    const std::optional<pvl::Predicate> condition = m_predicateEditor->objectValue();
    PVLActivationGroups* groups = m_env.activationGroups;
    if (!groups)
        return;
    // A new condition on the playing state gets live values at once.
    if (condition && condition->predicateFormat().contains(QLatin1String("PVLCurrentlyPlaying")))
        groups->startNowPlayingObservation();

    // Read after the check above, whose substring test also matches PVLCurrentlyPlayingApp.
    const QVariantMap variables = groups->activationGroupPredicateDictionary();
    // A key missing from the map still adds a formatted invalid value, which keeps the later
    // values at their placeholders.
    QStringList values;
    for (const char* key : kLiveValueKeys)
        values << PVLActivationGroups::formattedValue(variables.value(QString::fromLatin1(key)));
    m_currentPropsField->setText(pvl::fillFormat(pvl::localizedString(kLiveFormat), values));

    // A condition that is missing or cannot be built counts as not holding.
    const bool holds = condition && groups->evaluateActivationPredicate(*condition);
    // Starts from the saved palette each time, so the green of an earlier tick does not linger.
    QPalette palette = m_normalPalette;
    if (holds)
        palette.setColor(QPalette::WindowText, conditionHoldsColor());
    m_currentPropsField->setPalette(palette);
}

// ---- Save and Cancel -------------------------------------------------------------------------------

void PVLVariableConditionBuilder::endEditing()
{
    // Not left to the destructor: done() hides the dialog but need not delete it, and the ticks
    // would go on.
    m_propsUpdateTimer.cancel();
    m_propsUpdateTimer = pvl::Timer();
    if (m_env.activationGroups)
        m_env.activationGroups->setForceAXObservation(false);
    if (m_env.tracker) {
        m_env.tracker->updateActivationGroups();
        m_env.tracker->evaluateActivationGroupsAndUpdateTriggersIfChanged();
    }
}

void PVLVariableConditionBuilder::save()
{
    // A row that cannot be built (an invalid regular expression) would otherwise be
    // dropped from the condition without a word; the user corrects it first.
    if (!m_predicateEditor->errorString().isEmpty())
        return;
    // Runs before the group is changed, so the tracker refresh inside it still works on the old
    // condition.
    endEditing();

    if (m_groupName.isNull())
        m_groupName = QStringLiteral("No Name");
    // The cleaned name becomes both name and bundle identifier below, so renaming a group changes
    // its identifier too. "Editor's Tools" is stored as "Editors Tools".
    m_groupName.remove(u'\'');

    // An editor without comparison rows gives no condition; then no group is created or changed.
    if (const std::optional<pvl::Predicate> condition = m_predicateEditor->objectValue()) {
        // A new group is inserted only now, so cancelling leaves no empty group in the context.
        if (!m_app && m_env.context)
            m_app = m_env.context->insert<APP>();
        if (m_app) {
            // The link is made on every save, for existing groups as well. A missing preset is
            // only logged, and the remaining values are still stored.
            if (Preset* master = m_env.masterPreset ? m_env.masterPreset() : nullptr)
                m_app->addBelongsToPresetsObject(master);
            else
                PVLLog(QStringLiteral("CAG"), "no master preset for the group %1", m_groupName);
            m_app->setName(m_groupName);
            m_app->setProcessMatchMode(3);
            m_app->setBundleIdentifier(m_groupName);
            if (!m_appIconData.isNull())
                m_app->setIconData(m_appIconData);
            // Must stay the counterpart of unarchivedActivationPredicate(), with which the
            // constructor reads the condition back.
            m_app->setActivationPredicate(PVLActivationGroups::archivedActivationPredicate(*condition));
            if (m_env.saveAction)
                m_env.saveAction();
        }
    }

    // Posted after the save action, so that listeners find the finished group.
    pvl::NotificationCenter::defaultCenter().post(QString::fromLatin1(reloadAppsNotification));
    done(1);
}

void PVLVariableConditionBuilder::cancel()
{
    endEditing();
    // The code -1 is neither QDialog::Accepted (1) nor QDialog::Rejected (0), so finished() is
    // emitted but not rejected().
    done(-1);
}

// Escape and the window's close button arrive here. Sending them through cancel() makes sure
// endEditing() runs; cancel() in turn must end with done(), as calling reject() would recurse.
void PVLVariableConditionBuilder::reject()
{
    cancel();
}
