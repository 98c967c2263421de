#include "clipboard/PVLClipboardManager.h"

#include "app/PVLLog.h"
#include "clipboard/PVLClipboardCoreData.h"
#include "clipboard/PVLClipboardItem.h"
#include "clipboard/PVLClipboardManagerWC.h"
#include "clipboard/PVLClipboardOverviewVC.h"
#include "clipboard/PVLPasteShortcut.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Desktop.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEvent>
#include <QListView>
#include <QTimer>

#include <cmath>

namespace {

using pvl::Pasteboard;

// This program in any edition; copies made in its own clipboard window are not recorded.
constexpr const char* kOwnBundlePrefix = "com.diduzuro.pivolan";
constexpr const char* kReturnBinding = "36";

pvl::UserDefaults& defaults()
{
    return pvl::UserDefaults::standard();
}

bool ask(const std::function<bool()>& f)
{
    return f && f();
}

template <typename T> T value(const std::function<T()>& f)
{
    return f ? f() : T{};
}

qint64 byteSize(const pvl::PasteboardItems& items)
{
    qint64 bytes = 0;
    for (const pvl::PasteboardItem& item : items)
        for (const QString& type : item.types())
            bytes += item.dataForType(type).size();
    return bytes;
}

// The size and a digest of every type and its data, to know a content again without
// keeping it.
QString contentDigest(const pvl::PasteboardItems& items)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const pvl::PasteboardItem& item : items)
        for (const QString& type : item.types()) {
            const QByteArray name = type.toUtf8();
            const QByteArray data = item.dataForType(type);
            for (const QByteArray* part : {&name, &data}) {
                const quint64 size = quint64(part->size());
                hash.addData(QByteArrayView(reinterpret_cast<const char*>(&size), sizeof size));
                hash.addData(*part);
            }
        }
    return QString::number(byteSize(items)) + QLatin1Char(':') + QString::fromLatin1(hash.result().toHex());
}

// Whether the items are the content the digest was made of; the size is compared first,
// so a content of another size costs no digest.
bool isContent(const pvl::PasteboardItems& items, qint64 bytes, const QString& digest)
{
    return !digest.isEmpty() && digest.section(QLatin1Char(':'), 0, 0) == QString::number(bytes) &&
        contentDigest(items) == digest;
}

// Logs, once, how long after a start the widget first painted: measurements of the
// running program read how long the window took to show its rows.
class FirstPaintLog : public QObject
{
public:
    FirstPaintLog(QWidget* watched, QString what, QElapsedTimer since)
        : QObject(watched), m_what(std::move(what)), m_elapsed(since)
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            // Logged once this paint is over.
            QTimer::singleShot(0, this, [this, watched] {
                PVLLog(QLatin1String(PVLClipboardCoreData::kLogTag), "%1 in %2 ms", m_what, m_elapsed.elapsed());
                watched->removeEventFilter(this);
                deleteLater();
            });
        }
        return false;
    }

private:
    QString m_what;
    QElapsedTimer m_elapsed;
    bool m_painted = false;
};

PVLClipboardManagerNeighbours& sharedNeighbours()
{
    static PVLClipboardManagerNeighbours neighbours;
    return neighbours;
}

PVLClipboardManager*& sharedManager()
{
    static PVLClipboardManager* manager = nullptr;
    return manager;
}

} // namespace

// ---- life ---------------------------------------------------------------------------------

PVLClipboardManager& PVLClipboardManager::sharedInstance()
{
    // Kept until the process ends, like the store it records into.
    if (!sharedManager())
        sharedManager() = new PVLClipboardManager(sharedNeighbours());
    return *sharedManager();
}

PVLClipboardManager* PVLClipboardManager::existingInstance()
{
    return sharedManager();
}

void PVLClipboardManager::setSharedNeighbours(PVLClipboardManagerNeighbours neighbours)
{
    sharedNeighbours() = std::move(neighbours);
}

PVLClipboardManager::PVLClipboardManager(PVLClipboardManagerNeighbours neighbours, PVLClipboardCoreData* store)
    : m_n(std::move(neighbours)), m_store(store ? store : &PVLClipboardCoreData::sharedInstance())
{
    // While a menu of the program is open the tick passes, as a timer of the run loop's
    // default mode does not fire during menu tracking.
    m_pasteboardWatchTimer = pvl::clock().callEvery(kPollInterval, 0, [this] {
        if (!ask(m_n.menuTracking))
            checkForPasteboardChanges();
    });
    // A copy is looked at as soon as the desktop tells of it, while the app it was made
    // in is still the frontmost one: an app whose copies are kept out stays out even
    // when the user leaves it before the next tick.
    m_observedPasteboard = &pvl::generalPasteboard();
    m_changeObserver = m_observedPasteboard->addChangeObserver([this, alive = std::weak_ptr<int>(m_alive)] {
        if (m_pollPending)
            return;
        m_pollPending = true;
        pvl::clock().callAfter(0, [this, alive] {
            if (!alive.lock())
                return;
            m_pollPending = false;
            if (!ask(m_n.menuTracking))
                checkForPasteboardChanges();
        });
    });
}

PVLClipboardManager::~PVLClipboardManager()
{
    m_pasteboardWatchTimer.cancel();
    m_restoreTimer.cancel();
    m_observedPasteboard->removeChangeObserver(m_changeObserver);
    m_clipboardWC.reset();
    if (sharedManager() == this)
        sharedManager() = nullptr;
}

// ---- polling ------------------------------------------------------------------------------

bool PVLClipboardManager::isConcealed(const pvl::PasteboardItems& live)
{
    if (live.isEmpty())
        return false;
    const pvl::PasteboardItem& first = live.first();
    for (const char* marker : {Pasteboard::kConcealedType, Pasteboard::kAutoGeneratedType, Pasteboard::kSourceType,
                               Pasteboard::kTransientType})
        if (first.hasType(QLatin1String(marker)))
            return true;
    // A password manager's hint: "secret" conceals the copy. A hint whose value did not
    // arrive (its owner gave the selection to the next copy while it was read, as a
    // password manager that clears the clipboard soon after does) counts as secret too:
    // what cannot be checked stays out of the history.
    const QLatin1String hint(kPasswordManagerHintType);
    if (!first.hasType(hint))
        return false;
    const QByteArray value = first.dataForType(hint).trimmed();
    return value.isEmpty() || value == kPasswordManagerHintSecret;
}

qint64 PVLClipboardManager::maxClipBytes() const
{
    const QString key = QLatin1String(kMaxClipBytesKey);
    return defaults().hasKey(key) ? defaults().integerForKey(key) : kDefaultMaxClipBytes;
}

void PVLClipboardManager::checkForPasteboardChanges(bool force)
{
    if (!ask(m_n.clipboardManagerUsed) || ask(m_n.pvlDisabled))
        return;
    Pasteboard& pasteboard = pvl::generalPasteboard();
    if (ask(m_n.clipboardManagerDisabled)) {
        // What the app left on the clipboard stays out of the history also when a later
        // start of the program finds it there.
        if (pasteboard.changeCount() != m_lastChangeCount)
            defaults().setString(QLatin1String(kExcludedContentKey), contentDigest(pasteboard.pasteboardItems()));
        increaseChangeCount();
        return;
    }
    const PVLClipboardOverviewVC* overview = m_clipboardWC ? m_clipboardWC->overviewVC() : nullptr;
    if (m_refreshDisabled || (overview && overview->isRefreshDisabled()))
        return;
    // The count before reading: a change during the read is looked at once it is over.
    const qint64 count = pasteboard.changeCount();
    if (count == m_lastChangeCount)
        return;
    if (m_reading) {
        m_changedWhileReading = true;
        m_forceAfterRead = m_forceAfterRead || force;
        return;
    }
    m_reading = true;
    // The app the copy was made in, asked while it is still the frontmost one. The
    // read itself may wait for the app that owns the copy: the main thread goes on.
    const QString front = value(m_n.frontmostApp);
    const QDateTime now = pvl::clock().currentDateTime();
    pasteboard.readPasteboardItems(
        [this, alive = std::weak_ptr<int>(m_alive), count, force, front, now](const pvl::PasteboardItems& live) {
            if (!alive.lock())
                return;
            m_reading = false;
            // Treated as handled while it was read (the program's own paste): left alone.
            if (m_lastChangeCount < count)
                recordCopy(live, count, force, front, now);
            if (std::exchange(m_changedWhileReading, false))
                checkForPasteboardChanges(std::exchange(m_forceAfterRead, false));
        });
}

void PVLClipboardManager::recordCopy(const pvl::PasteboardItems& live, qint64 count, bool force, const QString& front,
                                     const QDateTime& now)
{
    const auto note = [&] { m_lastChangeCount = count; };
    // One read of the selection serves every rule (another client's data crosses the
    // display connection on each read).
    const pvl::PasteboardItems saved = Pasteboard::save(live);
    const QString transient = QLatin1String(Pasteboard::kTransientType);
    if (!live.isEmpty() && live.first().stringForType(transient) == QLatin1String(Pasteboard::kTransientMark))
        return note();
    // The markers are read on what the pasteboard offers, not on the filtered copy: a
    // concealed copy stays unrecorded whichever app is frontmost.
    if (isConcealed(live) && !defaults().boolForKey(QLatin1String(kRecordConcealedTypesKey)))
        return note();
    if (!force && front.toLower().startsWith(QLatin1String(kOwnBundlePrefix)) && m_clipboardWC &&
        m_clipboardWC->isKeyWindow())
        return note();
    if (saved.isEmpty() || saved.first().types().isEmpty())
        return note();
    if (isContent(live, byteSize(live), defaults().stringForKey(QLatin1String(kExcludedContentKey))))
        return note();
    const qint64 bytes = byteSize(saved);
    if (const qint64 cap = maxClipBytes(); bytes > cap) {
        PVLLog(QLatin1String(PVLClipboardCoreData::kLogTag),
               "copy of %1 bytes from %2 not recorded: over the cap of %3 bytes", bytes,
               front.isEmpty() ? QStringLiteral("an unknown app") : front, cap);
        return note();
    }
    m_store->addClippingWithDate(now, saved, false, front, false);
    note();
}

void PVLClipboardManager::increaseChangeCount()
{
    m_lastChangeCount = pvl::generalPasteboard().changeCount();
}

// ---- the window ---------------------------------------------------------------------------

void PVLClipboardManager::instantiateOverviewVC()
{
    if (!m_clipboardWC)
        m_clipboardWC = std::make_unique<PVLClipboardManagerWC>(*this);
}

bool PVLClipboardManager::clipboardWindowVisible() const
{
    return m_clipboardWC && m_clipboardWC->isVisible();
}

void PVLClipboardManager::savePid()
{
    const qint64 pid = value(m_n.currentPid);
    if (pid == pvl::desktop().currentProcessId())
        return;
    m_previousPid = pid;
    m_lastActiveWindow.reset();
    if (m_n.getCurrentlyFocusedWindowForApp)
        m_lastActiveWindow = m_n.getCurrentlyFocusedWindowForApp(pvl::desktop().axApplicationElement(pid));
}

QRectF PVLClipboardManager::referenceRect() const
{
    switch (defaults().integerForKey(QLatin1String(kMonitorKey))) {
    case 0:
        return value(m_n.screenRectForMonitorThatContainsActiveWindow);
    case 1:
        return value(m_n.screenRectForMonitorThatContainsMouse);
    case 2:
        return value(m_n.screenRectForMainMonitor);
    default:
        return m_clipboardWC->frame();
    }
}

void PVLClipboardManager::placeWindow(const QRectF& screen)
{
    // Centred across, its centre 37.5 % down the screen (the upper part of the middle).
    const QRectF frame = m_clipboardWC->frame();
    const QSizeF size = frame.size();
    const QPointF origin(screen.x() + screen.width() * 0.5 - size.width() * 0.5,
                         screen.y() + screen.height() * (1 - 1 / 1.6) - size.height() * 0.5);
    m_clipboardWC->setFrame(QRectF(origin, size));
}

void PVLClipboardManager::showClipboardManagerWindow()
{
    const bool first = !m_clipboardWC;
    QElapsedTimer asked;
    asked.start();
    savePid();
    instantiateOverviewVC();
    PVLClipboardOverviewVC* overview = m_clipboardWC->overviewVC();
    if (m_clipboardWC->isKeyWindow()) {
        if (defaults().boolForKey(QLatin1String(kPasteWhenTriggeringAgainKey)))
            overview->paste();
        else
            hideClipboardManagerWindow();
        return;
    }
    m_previousPid = value(m_n.currentPid);
    new FirstPaintLog(overview->tableView()->viewport(),
                      first ? QStringLiteral("window: first opening drawn") : QStringLiteral("window: opening drawn"),
                      asked);
    checkForPasteboardChanges();
    const QRectF reference = referenceRect();
    if (reference.topLeft() != m_previousScreenFrame.topLeft())
        placeWindow(reference);
    m_previousScreenFrame = reference;
    const bool onTop = defaults().boolForKey(QLatin1String(kOnTopKey));
    m_clipboardWC->setOnTop(onTop);
    overview->updateDetailTextColor();
    m_clipboardWC->showWindow();
    overview->resetSearch();
    overview->selectFirstRow();
    if (!onTop)
        pvl::desktop().activateIgnoringOtherApps();
}

void PVLClipboardManager::hideClipboardManagerWindow()
{
    if (m_clipboardWC)
        m_clipboardWC->close();
    pvl::Desktop& desktop = pvl::desktop();
    // The app comes to the front with its front window only, then the very window the
    // user worked in.
    if (m_n.getCurrentlyFocusedWindowForApp && m_previousPid > 0)
        if (const auto front = m_n.getCurrentlyFocusedWindowForApp(desktop.axApplicationElement(m_previousPid)))
            desktop.axPerformAction(*front, QLatin1String(pvl::AX::raiseAction));
    if (m_lastActiveWindow)
        desktop.axPerformAction(*m_lastActiveWindow, QLatin1String(pvl::AX::raiseAction));
}

// ---- pasting ------------------------------------------------------------------------------

quint16 PVLClipboardManager::pasteKeyCode()
{
    const quint16 code = m_n.keyCodeForCharacter ? m_n.keyCodeForCharacter(QStringLiteral("v")) : 0xFFFF;
    if (code != 0xFFFF)
        return code;
    // No key of the layout makes "v": the paste key stays where it is on most keyboards.
    if (!m_toldMissingPasteKey) {
        m_toldMissingPasteKey = true;
        PVLLog(QLatin1String(PVLClipboardCoreData::kLogTag),
               "the keyboard layout has no key for \"v\": pasting with the key code %1", int(kANSIVKeyCode));
    }
    return kANSIVKeyCode;
}

void PVLClipboardManager::paste(qint64 count, double delay, std::function<void()> copyBlock, bool newLine, bool type,
                                std::function<void()> finishBlock)
{
    schedulePaste(delay,
                  std::make_shared<PasteJob>(
                      PasteJob{count, std::move(copyBlock), newLine, type, std::move(finishBlock), false}));
}

void PVLClipboardManager::pasteRestoringClipboard(double delay, std::function<void()> copyBlock, bool type,
                                                  std::function<void()> finishBlock)
{
    schedulePaste(
        delay,
        std::make_shared<PasteJob>(PasteJob{1, std::move(copyBlock), false, type, std::move(finishBlock), true}));
}

void PVLClipboardManager::pasteString(const QString& text)
{
    pasteRestoringClipboard(
        0,
        [text] {
            pvl::PasteboardItems items{pvl::PasteboardItem{{QLatin1String(Pasteboard::kPlainText), text.toUtf8()}}};
            pvl::generalPasteboard().restoreTransient(items);
        },
        false);
}

void PVLClipboardManager::schedulePaste(double delay, std::shared_ptr<PasteJob> job)
{
    const double wholeNanoseconds = std::floor(std::max(0.0, delay) * 1e9) / 1e9;
    pvl::clock().callAfter(wholeNanoseconds, [this, alive = std::weak_ptr<int>(m_alive), job = std::move(job)] {
        if (alive.lock())
            runPaste(job);
    });
}

void PVLClipboardManager::scheduleRestore()
{
    m_restoreTimer.cancel();
    // The count the paste left: a copy made after it is the user's and stays.
    m_pastedChangeCount = pvl::generalPasteboard().changeCount();
    m_restoreTimer = pvl::clock().callAfter(kRestoreDelay, [this, alive = std::weak_ptr<int>(m_alive)] {
        if (!alive.lock() || !m_clipboardToRestore)
            return;
        pvl::PasteboardItems saved = *std::exchange(m_clipboardToRestore, std::nullopt);
        Pasteboard& pasteboard = pvl::generalPasteboard();
        if (pasteboard.changeCount() != m_pastedChangeCount)
            return;
        pasteboard.restoreTransient(saved);
        increaseChangeCount();
    });
}

void PVLClipboardManager::runPaste(const std::shared_ptr<PasteJob>& job)
{
    // The pause after an item of a multi-item paste holds back every paste that falls
    // due during it, in the order they were asked for, without blocking the main thread.
    const double now = pvl::clock().now();
    if (now < m_pasteFreeAt) {
        pvl::clock().callAfter(m_pasteFreeAt - now, [this, alive = std::weak_ptr<int>(m_alive), job] {
            if (alive.lock())
                runPaste(job);
        });
        return;
    }
    if (job->restore) {
        // A restore still to come already holds the user's content, unless the user
        // copied something since the last paste: that is then the one to give back.
        m_restoreTimer.cancel();
        if (!m_clipboardToRestore || pvl::generalPasteboard().changeCount() != m_pastedChangeCount)
            m_clipboardToRestore = pvl::generalPasteboard().save();
    } else {
        // The pasted clip is meant to stay on the clipboard.
        m_restoreTimer.cancel();
        m_clipboardToRestore.reset();
    }
    if (job->copyBlock)
        job->copyBlock();
    increaseChangeCount();
    if (job->type) {
        if (m_n.typeText)
            m_n.typeText(pvl::generalPasteboard().string());
    } else {
        pasteIntoFrontApplication();
    }
    if (job->newLine && !defaults().boolForKey(QLatin1String(kDisableNewlinePasteKey)) && m_n.performShortcutForBinding)
        m_n.performShortcutForBinding(QLatin1String(kReturnBinding));
    if (job->restore)
        scheduleRestore();
    if (job->count <= 1) {
        if (job->finishBlock)
            job->finishBlock();
        return;
    }
    m_pasteFreeAt = now + kPauseBetweenItems;
    pvl::clock().callAfter(kPauseBetweenItems, [alive = std::weak_ptr<int>(m_alive), job] {
        if (alive.lock() && job->finishBlock)
            job->finishBlock();
    });
}

void PVLClipboardManager::pasteIntoFrontApplication()
{
    if (!m_n.performShortcutForBinding)
        return;
    // Into the app the paste goes to: a terminal takes another chord than the rest.
    const PVLPasteShortcut::Paste paste =
        PVLPasteShortcut::pasteFor(m_n.frontmostApp ? m_n.frontmostApp() : QString(), pasteKeyCode());
    if (paste.primary && m_n.setPrimarySelection)
        m_n.setPrimarySelection(pvl::generalPasteboard().pasteboardItems());
    m_n.performShortcutForBinding(paste.binding);
}

void PVLClipboardManager::pasteItems(const QString& rows, qint64 option)
{
    if (m_clipboardWC) {
        m_clipboardWC->overviewVC()->pasteItems(rows, option);
        return;
    }
    instantiateOverviewVC();
    pvl::clock().callAfter(kForwardDelay, [this, alive = std::weak_ptr<int>(m_alive), rows, option] {
        if (alive.lock() && m_clipboardWC)
            m_clipboardWC->overviewVC()->pasteItems(rows, option);
    });
}

// ---- history ------------------------------------------------------------------------------

void PVLClipboardManager::clearAllHistory()
{
    m_store->deleteAll();
}

void PVLClipboardManager::removeLastObjectNotFavorite()
{
    m_store->deleteTooOld();
}

void PVLClipboardManager::addPVLClipboardItemToDumps(const PVLClipboardItem& item)
{
    m_store->addClippingWithDate(item.date, item.pasteboardItemDump, item.favorite, item.copiedFrom, item.modified);
}

void PVLClipboardManager::persistClipboardHistory()
{
    PVLLog(QLatin1String(PVLClipboardCoreData::kLogTag), "persist");
}
