#include "preferences/forms/PVLFormShortcutRecorderCell.h"

#include <QEvent>

#include "app/PVLLog.h"
#include "app/PivolanAppDelegate.h"
#include "app/ui/PVLKeyBindings.h"
#include "dispatch/PVLShortcutter.h"
#include "input/keyboard/PVLHotKeyRegistrator.h"
#include "input/keyboard/PVLKeyboardInput.h"
#include "input/mouse/PVLEventHandler.h"
#include "model/Gesture.h"
#include "model/PVLData.h"
#include "model/vocabulary/PVLLocalization.h"
#include "platform/events/EventFlags.h"
#include "platform/permissions/Permissions.h"
#include "preferences/PVLPopover.h"
#include "preferences/PVLPreferencesNotifications.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/forms/PVLGenericPopoverController.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("NEWUI");
const QString kRecordRawShortcut = QStringLiteral("RecordRawShortcut");
const QString kRecordActionShortcut = QStringLiteral("RecordActionShortcut");

PVLShortcutRecordingHost*& installedHost()
{
    static PVLShortcutRecordingHost* host = nullptr;
    return host;
}

QVariantMap itemOptions(const PVLFormItemPtr& item)
{
    return item ? item->formOption.toMap() : QVariantMap();
}

} // namespace

// ---- the program's recording host ------------------------------------------------------

bool PVLShortcutRecordingHost::accessibilityApiEnabled() const
{
    return pvl::permissions().isAccessibilityApiEnabled();
}

void PVLShortcutRecordingHost::setCurrentlyRecordingShortcutNewUI(bool on)
{
    if (PivolanAppDelegate* delegate = PivolanAppDelegate::shared())
        delegate->setCurrentlyRecordingShortcutNewUI(on);
}

void PVLShortcutRecordingHost::enableShortcutFetch()
{
    if (PVLEventHandler* handler = PVLEventHandler::sharedInstance())
        handler->enableShortcutFetch();
}

void PVLShortcutRecordingHost::disableShortcutFetch()
{
    if (PVLEventHandler* handler = PVLEventHandler::sharedInstance())
        handler->disableShortcutFetch();
}

qint64 PVLShortcutRecordingHost::lastUsedKeyboardType() const
{
    const PVLKeyboardInput* input = PVLKeyboardInput::shared();
    return input ? input->handler.lastUsedKeyboardType() : 0;
}

PVLShortcutRecordingHost& PVLShortcutRecordingHost::shared()
{
    static PVLShortcutRecordingHost programHost;
    return installedHost() ? *installedHost() : programHost;
}

void PVLShortcutRecordingHost::setShared(PVLShortcutRecordingHost* host)
{
    installedHost() = host;
}

// ---- the cell ------------------------------------------------------------------------------

PVLFormShortcutRecorderCell::PVLFormShortcutRecorderCell(QWidget* parent) : PVLFormConfigBaseCell(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(9, 4, 9, 0);
    outer->setSpacing(4);
    m_recorder = new PVLShortcutRecorder(this);
    m_recorder->setProperty("tag", 1);
    outer->addWidget(m_recorder);
    m_actionsButton = new QPushButton(this);
    m_actionsButton->setObjectName(QStringLiteral("actionsButton"));
    m_actionsButton->setFlat(true);
    outer->addWidget(m_actionsButton, 0, Qt::AlignRight);
    m_bottomSpacer = new QWidget(this);
    outer->addWidget(m_bottomSpacer);

    m_recorder->setDelegate(this);
    m_recorder->setAllowsKeyOnlyShortcuts(true);
    m_recorder->setAllowsEscapeToRecord(false);
    m_recorder->setAllowsSystemHotKeys(true);
    m_recorder->setAllowedFlags(PVLShortcutRecorder::kDefaultAllowedFlags);
    applyBaseFontSize({m_recorder});
    m_bottomSpacer->setFixedHeight(m_bottomConstraint);
}

PVLFormShortcutRecorderCell::~PVLFormShortcutRecorderCell()
{
    // A cell that goes while its recorder records (a rebuild of the form) ends the
    // recording, so that the keyboard is not left with the recording flags set.
    if (m_recorder && m_recorder->isRecording())
        m_recorder->endRecording();
    if (m_recorder)
        m_recorder->setDelegate(nullptr);
    closeInstructionPopover();
}

PVLFormShortcutRecorderCell::Mode PVLFormShortcutRecorderCell::mode() const
{
    const QVariantMap options = itemOptions(formItem());
    if (options.contains(kRecordRawShortcut))
        return Mode::Raw;
    if (delegate() || options.contains(kRecordActionShortcut))
        return Mode::BindingString;
    return Mode::Inactive;
}

void PVLFormShortcutRecorderCell::setupWithFieldDictionary()
{
    const PVLFormItemPtr& item = formItem();
    const bool actionShortcut = !item || itemOptions(item).value(kRecordActionShortcut).toBool();
    if (actionShortcut) {
        m_actionsButton->hide();
        m_bottomConstraint = kBottomWithoutActions;
    } else {
        qint64 count = 0;
        const PVLRootPreferencesWC* root = rootWC();
        if (const Gesture* trigger = root ? root->selectedOverallTrigger() : nullptr) {
            count = trigger->children().size();
            if (pvl::PVLData::triggerHasActionConfigured(trigger))
                ++count;
        }
        m_actionsButton->setText(
            pvl::localizedString("%d actions assigned +").replace(QLatin1String("%d"), QString::number(count)));
        m_actionsButton->show();
        m_bottomConstraint = kBottomWithActions;
    }
    m_bottomSpacer->setFixedHeight(m_bottomConstraint);
}

bool PVLFormShortcutRecorderCell::isValidKeyCode(qint64 keyCode)
{
    return keyCode >= 0 && keyCode < PVLHotKeyRegistrator::kMaxKeyCode;
}

void PVLFormShortcutRecorderCell::showCombination(qint64 flags, qint64 keyCode)
{
    // Loading shows a value; it is no change to report.
    m_recorder->setDelegate(nullptr);
    if (isValidKeyCode(keyCode))
        m_recorder->setCombination(flags, keyCode);
    else
        m_recorder->setCombination(-1, -1);
    m_recorder->setDelegate(this);
}

void PVLFormShortcutRecorderCell::setValue(const QVariant& value)
{
    switch (mode()) {
    case Mode::Raw: {
        // A row without a key code (a new trigger) shows an empty recorder, not the key
        // with code 0.
        const QVariantMap raw = value.toMap();
        bool ok = false;
        const qint64 keyCode = raw.value(kKeyCode).toLongLong(&ok);
        showCombination(raw.value(kKeyModifiers).toLongLong(), ok ? keyCode : -1);
        return;
    }
    case Mode::Inactive:
        return;
    case Mode::BindingString: {
        const QString binding = value.typeId() == QMetaType::QString ? value.toString() : QString();
        const std::optional<Combination> c = combinationForBindingString(binding);
        showCombination(c ? qint64(c->flags) : -1, c ? c->keyCode : -1);
        return;
    }
    }
}

QWidget* PVLFormShortcutRecorderCell::keyView() const
{
    return m_recorder;
}

void PVLFormShortcutRecorderCell::stop()
{
    if (m_recorder)
        m_recorder->endRecording();
}

QString PVLFormShortcutRecorderCell::bindingString(quint64 flags, qint64 keyCode)
{
    return PVLKeyBindings::bindingString(flags, keyCode);
}

std::optional<PVLFormShortcutRecorderCell::Combination> PVLFormShortcutRecorderCell::combinationForBindingString(
    const QString& binding)
{
    QStringView rest(binding);
    Combination c;
    for (const PVLKeyBindings::ModifierCode& p : PVLKeyBindings::modifierCodes()) {
        if (rest.size() > 2 && rest.startsWith(QLatin1String(p.code))) {
            c.flags |= p.flag;
            rest = rest.mid(3);
        }
    }
    // The key code is the number the rest begins with; a rest that begins with none
    // (and a code no key has) is no shortcut.
    qsizetype digits = 0;
    while (digits < rest.size() && digits < 6 && rest.at(digits).isDigit())
        ++digits;
    if (digits == 0)
        return std::nullopt;
    c.keyCode = rest.left(digits).toLongLong();
    if (!isValidKeyCode(c.keyCode))
        return std::nullopt;
    return c;
}

QVariantMap PVLFormShortcutRecorderCell::rawValue(quint64 flags, qint64 keyCode, qint64 keyboardType)
{
    return {
        {kKeyCode, keyCode},
        {kKeyboardType, keyboardType},
        {kKeyModifiers, qint64(PVLHotKeyRegistrator::normalizedModifiers(flags, false))},
        {kKeyAdvancedModifiers, qint64(PVLHotKeyRegistrator::normalizedModifiers(flags, true))},
    };
}

void PVLFormShortcutRecorderCell::showInstructionPopover()
{
    closeInstructionPopover();
    m_popoverVC = new PVLGenericPopoverController;
    auto* popover = new PVLPopover(window());
    popover->setContentViewController(m_popoverVC, QSize(kPopoverWidth, kPopoverHeight));
    // The popover must not take the keyboard from the recording: a popup window would
    // grab it on the desktop (and the shortcut fetch could not), and an activated one
    // would end the recording as the preferences window resigns. It stays a window
    // that shows without either; a click elsewhere ends the recording, which closes it.
    popover->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint);
    popover->setAttribute(Qt::WA_ShowWithoutActivating);
    m_popover = popover;
    popover->move(instructionPopoverPlace(popover->size()));
    popover->show();
    for (QWidget* w : popoverAnchors())
        w->installEventFilter(this);
}

QList<QWidget*> PVLFormShortcutRecorderCell::popoverAnchors() const
{
    // The hint follows the window and every widget between it and the recorder: a window
    // resized by the desktop reaches its filter before its layout has moved the form, and
    // the form's own moves within the window come later as moves of these widgets.
    QList<QWidget*> anchors;
    for (QWidget* w = m_recorder; w; w = w->isWindow() ? nullptr : w->parentWidget())
        anchors << w;
    return anchors;
}

bool PVLFormShortcutRecorderCell::eventFilter(QObject* watched, QEvent* event)
{
    if (m_popover && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        popoverAnchors().contains(qobject_cast<QWidget*>(watched)))
        m_popover->move(instructionPopoverPlace(m_popover->size()));
    return PVLFormConfigBaseCell::eventFilter(watched, event);
}

QPoint PVLFormShortcutRecorderCell::instructionPopoverPlace(const QSize& size) const
{
    // Beside the form, level with the recorder: the form's own texts (the row's label, the
    // rows below) stay readable while recording. Below the recorder, centred on it,
    // where the screen has no room beside the row.
    const QRect recorder(m_recorder->mapToGlobal(QPoint(0, 0)), m_recorder->size());
    // The form: the outermost of the row's containers that is no wider than the row with
    // its column's margins (the configuration column, not the window's other columns).
    const QWidget* form = this;
    for (const QWidget* w = parentWidget(); w && !w->isWindow() && w->width() <= width() + kColumnMargins;
         w = w->parentWidget())
        form = w;
    const QRect row(form->mapToGlobal(QPoint(0, 0)), form->size());
    const QScreen* on = screen();
    const QRect screenArea = on ? on->availableGeometry() : QRect();
    const int top = recorder.center().y() - size.height() / 2;
    for (const QPoint beside :
         {QPoint(row.left() - kPopoverGap - size.width(), top), QPoint(row.right() + 1 + kPopoverGap, top)}) {
        const QRect at(beside, size);
        if (!screenArea.isValid() || screenArea.contains(at))
            return beside;
        if (at.left() >= screenArea.left() && at.right() <= screenArea.right())
            return QPoint(at.left(), std::clamp(at.top(), screenArea.top(), screenArea.bottom() + 1 - size.height()));
    }
    return QPoint(recorder.center().x() - size.width() / 2, recorder.bottom() + kPopoverGap);
}

void PVLFormShortcutRecorderCell::closeInstructionPopover()
{
    if (m_popover)
        m_popover->close();
    m_popover = nullptr;
    for (QWidget* w : popoverAnchors())
        w->removeEventFilter(this);
    m_popoverVC = nullptr;
}

void PVLFormShortcutRecorderCell::clearRecordingFlagsLater()
{
    // The window's flag first: the delegate keeps its general flag while the window's is
    // set, and the fetch's end clears the general one. Nothing of the cell is needed,
    // so the flags are cleared also when a rebuild of the form took the cell away.
    pvl::clock().callAfter(kClearFlagsDelay, [] {
        PVLShortcutRecordingHost& host = PVLShortcutRecordingHost::shared();
        host.setCurrentlyRecordingShortcutNewUI(false);
        host.disableShortcutFetch();
    });
}

void PVLFormShortcutRecorderCell::shortcutRecorderDidBeginRecording(PVLShortcutRecorder*)
{
    pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
    m_resignObserver =
        pvl::ScopedObserver(center,
                            center.addObserver(QLatin1String(PVLPreferencesNotifications::kResignMainWindow), nullptr,
                                               [this](const pvl::Notification&) { stop(); }));
    PVLLog(kTag, "enable shortcut fetch");
    PVLShortcutRecordingHost& host = PVLShortcutRecordingHost::shared();
    if (!host.accessibilityApiEnabled())
        return;
    host.setCurrentlyRecordingShortcutNewUI(true);
    host.enableShortcutFetch();
    if (m_recorder->stringValue().isEmpty())
        showInstructionPopover();
}

void PVLFormShortcutRecorderCell::shortcutRecorderDidEndRecording(PVLShortcutRecorder*)
{
    PVLLog(kTag, "disable shortcut fetch");
    closeInstructionPopover();
    clearRecordingFlagsLater();
}

void PVLFormShortcutRecorderCell::shortcutRecorderDidChangeCombination(PVLShortcutRecorder*, quint64 flags,
                                                                       qint64 keyCode)
{
    closeInstructionPopover();
    const Mode m = mode();
    if (m == Mode::Raw) {
        reportChange(rawValue(flags, keyCode, PVLShortcutRecordingHost::shared().lastUsedKeyboardType()));
    } else if (m == Mode::Inactive) {
        return;
    } else {
        const QString binding = bindingString(flags, keyCode);
        if (auto* target = dynamic_cast<PVLFormShortcutRecorderDelegate*>(delegate()))
            target->changeValueForFormElement(nullptr, binding);
        else
            reportChange(binding);
    }
    clearRecordingFlagsLater();
}
