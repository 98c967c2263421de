/*
 * Offers pictures from a JSON catalogue, a file or the clipboard and hands the chosen one to a
 * delegate. The catalogue is kept twice, in full and as filtered by the search; the grid, for
 * which this widget is the data source, takes its items from the filtered list and is reloaded
 * whenever that list changes. Pictures come from a process-wide cache that a background thread
 * fills, or straight from their files while the cache lacks them. The three sources of a picture
 * meet in deliver(), which calls the delegate by method name.
 */
#include "preferences/forms/PVLIconPickerPopover.h"

#include "model/PVLData.h"
#include "platform/desktop/Desktop.h"
#include "platform/pasteboard/Pasteboard.h"
#include "preferences/PVLPopover.h"
#include "preferences/forms/PVLIconPickerCollectionViewItem.h"
#include "preferences/forms/PVLIconPickerHeaderView.h"
#include "preferences/forms/PVLUntrustedImage.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QThreadPool>
#include <QVBoxLayout>

#include <atomic>
#include <mutex>

namespace {

// The pictures of the shipped icons for the whole process, by full path. One lock
// serialises the background pass's insertions with the main thread's lookups (a plain
// mutex, which thread checkers see).
struct IconCache
{
    // Guards images, fillStarted and fillPasses; stopping is atomic and is read without it.
    std::mutex lock;
    QHash<QString, QImage> images;
    // Set when a pass is queued and kept afterwards, so a pass that could read no icon at all is
    // not repeated by the next picker.
    bool fillStarted = false;
    // Counts passes when they are queued, not when they finish.
    int fillPasses = 0;
    // The background pass runs here (one thread), so that it can be waited for.
    QThreadPool pool;
    // Set when the application goes: the pass stops at its next picture, so that it
    // never decodes while the program's statics are torn down.
    std::atomic_bool stopping{false};
};

IconCache& iconCache()
{
    // The initialiser of a local static runs once even if two threads arrive together. The object
    // is never deleted, so the worker can still reach it during shutdown.
    static IconCache* cache = [] {
        auto* c = new IconCache; // lives as long as the process
        c->pool.setMaxThreadCount(1);
        // The routine runs while the application object is being destroyed. It is registered only
        // if that object exists at the first use of the cache.
        if (QCoreApplication::instance())
            qAddPostRoutine([] {
                IconCache& cache = iconCache();
                cache.stopping = true;
                cache.pool.waitForDone();
            });
        return c;
    }();
    return *cache;
}

QJsonArray iconsOf(const QJsonArray& bundles, int section)
{
    // A section out of range, or an entry of the wrong type, turns into an empty object and then
    // an empty array, so callers see a count of 0.
    return bundles.at(section).toObject().value(QStringLiteral("icons")).toArray();
}

} // namespace

PVLIconPickerPopover::PVLIconPickerPopover(QWidget* parent, const QString& basePath)
    : QWidget(parent), m_basePath(basePath)
{
    setObjectName(QStringLiteral("PVLIconPickerPopover"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* bar = new QHBoxLayout;
    m_searchField = new QLineEdit(this);
    m_searchField->setPlaceholderText(tr("Search"));
    m_searchField->setClearButtonEnabled(true);
    bar->addWidget(m_searchField, 1);
    m_iconsetPopover = new QPushButton(tr("Icon Set"), this);
    bar->addWidget(m_iconsetPopover);
    m_diskButton = new QPushButton(tr("From File…"), this);
    bar->addWidget(m_diskButton);
    m_clipboardButton = new QPushButton(tr("From Clipboard"), this);
    bar->addWidget(m_clipboardButton);
    layout->addLayout(bar);
    m_iconPickerCollectionView = new PVLIconPickerCollectionView(this);
    // Must come before the first reload, which otherwise would find no source and leave the grid
    // empty.
    m_iconPickerCollectionView->setDataSource(this);
    layout->addWidget(m_iconPickerCollectionView, 1);
    resize(440, 380);

    connect(m_searchField, &QLineEdit::textChanged, this, &PVLIconPickerPopover::searchTextChanged);
    connect(m_diskButton, &QPushButton::clicked, this, &PVLIconPickerPopover::selectFromDisk);
    connect(m_clipboardButton, &QPushButton::clicked, this, &PVLIconPickerPopover::copyFromClipboard);

    // What the layout's loading does: catalogue, menu, grid, cache.
    m_allowPopoverClose = true;
    // Comes first, since the menu, the grid and the cache pass all read the lists it sets.
    readCatalogue();
    buildIconsetMenu();
    // Runs before the cache pass is queued, so the first picker of a process reads its pictures
    // from their files on this thread. The data source methods are called from the constructor
    // here, so overrides in a subclass would not be reached.
    m_iconPickerCollectionView->reloadData();
    fillIconCacheIfEmpty();
}

PVLIconPickerPopover::~PVLIconPickerPopover()
{
    // The grid is a child and is deleted by the QWidget base destructor, after this class's
    // members are gone, so it must not call back by then.
    m_iconPickerCollectionView->setDataSource(nullptr);
}

void PVLIconPickerPopover::readCatalogue()
{
    // The file name is appended directly, so the base path has to end with a slash.
    QFile file(m_basePath + QStringLiteral("icons.json"));
    QJsonArray bundles;
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        // A file that is missing, malformed or not an array leaves the list empty: no sections and
        // an empty menu.
        if (document.isArray())
            bundles = document.array();
    }
    m_iconBundles = bundles;
    m_iconBundlesFiltered = bundles;
}

QList<PVLIconPickerIndexPath> PVLIconPickerPopover::jumpIndexPaths(const QJsonArray& bundles)
{
    QList<PVLIconPickerIndexPath> paths;
    // Sets with 3, 5 and 2 icons give {-1, 0}, {0, 2} and {1, 4}: the first goes to the top, the
    // others to the last icon of the set before.
    for (int k = 0; k < bundles.size(); ++k) {
        if (k == 0)
            paths.append({-1, 0});
        else
            paths.append({k - 1, int(iconsOf(bundles, k - 1).size()) - 1});
    }
    return paths;
}

void PVLIconPickerPopover::buildIconsetMenu()
{
    m_iconsetMenu = new QMenu(tr("Icon Set"), this);
    const QList<PVLIconPickerIndexPath> paths = jumpIndexPaths(m_iconBundles);
    for (int k = 0; k < m_iconBundles.size(); ++k) {
        QAction* action =
            m_iconsetMenu->addAction(m_iconBundles.at(k).toObject().value(QStringLiteral("bundle")).toString());
        action->setData(QVariant::fromValue(paths.at(k)));
        // Captures the set's number rather than its path, because the place to jump to depends on
        // the search that is on when the item is chosen.
        connect(action, &QAction::triggered, this, [this, k] { scrollToBundle(k); });
    }
    m_iconsetPopover->setMenu(m_iconsetMenu);
}

QString PVLIconPickerPopover::iconPath(const QJsonObject& bundle, const QJsonObject& icon) const
{
    // The result is also the cache key, so lookups and the background pass must both build it
    // here. The arg() call with several arguments replaces all places at once, so a "%1" inside a
    // folder name is left alone.
    return QStringLiteral("%1%2/%3").arg(m_basePath, bundle.value(QStringLiteral("folder")).toString(),
                                         icon.value(QStringLiteral("file")).toString());
}

void PVLIconPickerPopover::fillIconCacheIfEmpty()
{
    IconCache& cache = iconCache();
    QStringList paths;
    {
        // Test and set happen under one lock, so that no two callers can both start a pass.
        const std::lock_guard<std::mutex> locker(cache.lock);
        if (!cache.images.isEmpty() || cache.fillStarted)
            return;
        cache.fillStarted = true;
        ++cache.fillPasses;
    }
    // The paths are collected on the calling thread, and the worker gets only its own copy of
    // them, so the picker may be destroyed while the pass runs. Later pickers return above, so one
    // with another base path adds nothing to the cache.
    for (const QJsonValue& bundle : m_iconBundles)
        for (const QJsonValue& icon : bundle.toObject().value(QStringLiteral("icons")).toArray())
            paths.append(iconPath(bundle.toObject(), icon.toObject()));
    cache.pool.start(
        [paths] {
            IconCache& c = iconCache();
            for (const QString& path : paths) {
                // Tested before each picture, so the wait at exit lasts for no more than the one
                // being decoded.
                if (c.stopping)
                    return;
                // Decoding happens outside the lock; lookups on the main thread wait only for a
                // short insertion.
                const QImage image = PVLUntrustedImage::fromFile(path);
                if (image.isNull())
                    continue; // an unreadable icon stays out of the cache
                const std::lock_guard<std::mutex> locker(c.lock);
                c.images.insert(path, image);
            }
        },
        QThread::HighPriority);
}

QImage PVLIconPickerPopover::imageAtPath(const QString& path)
{
    IconCache& cache = iconCache();
    {
        const std::lock_guard<std::mutex> locker(cache.lock);
        // The image is copied out while the lock is held, since a later insertion may rehash the
        // table and invalidate the iterator. The copy is cheap because QImage shares its data.
        const auto found = cache.images.constFind(path);
        if (found != cache.images.constEnd())
            return *found;
    }
    // The lock is released by now, so a slow read does not hold up the background pass.
    return PVLUntrustedImage::fromFile(path);
}

int PVLIconPickerPopover::iconCacheCount()
{
    IconCache& cache = iconCache();
    const std::lock_guard<std::mutex> locker(cache.lock);
    return int(cache.images.size());
}

bool PVLIconPickerPopover::iconCacheContains(const QString& path)
{
    IconCache& cache = iconCache();
    const std::lock_guard<std::mutex> locker(cache.lock);
    return cache.images.contains(path);
}

int PVLIconPickerPopover::iconCacheFillPasses()
{
    IconCache& cache = iconCache();
    const std::lock_guard<std::mutex> locker(cache.lock);
    return cache.fillPasses;
}

void PVLIconPickerPopover::resetIconCacheForTesting()
{
    IconCache& cache = iconCache();
    // Waits before taking the lock: the pass needs the lock for its insertions, so waiting with it
    // held would deadlock.
    cache.pool.waitForDone();
    const std::lock_guard<std::mutex> locker(cache.lock);
    cache.images.clear();
    cache.fillStarted = false;
    cache.fillPasses = 0;
}

int PVLIconPickerPopover::numberOfSections() const
{
    return int(m_iconBundlesFiltered.size());
}

int PVLIconPickerPopover::numberOfItemsInSection(int section) const
{
    return int(iconsOf(m_iconBundlesFiltered, section).size());
}

PVLIconPickerCollectionViewItem* PVLIconPickerPopover::itemForIndexPath(const PVLIconPickerIndexPath& path,
                                                                        QWidget* parent)
{
    // The parent is the grid's content widget, which makes the grid the owner; its next reload
    // deletes the item.
    auto* item = new PVLIconPickerCollectionViewItem(parent);
    item->setObjectName(QStringLiteral("IconPickerItem"));
    const QJsonObject bundle = m_iconBundlesFiltered.at(path.section).toObject();
    const QJsonObject icon = iconsOf(m_iconBundlesFiltered, path.section).at(path.item).toObject();
    // Shares its data with the cached picture. Inverting detaches this copy first, so the cache
    // keeps the original colours.
    QImage image = imageAtPath(iconPath(bundle, icon));
    // Dark icons on a dark grid would vanish: they show inverted (colours, not alpha).
    if (!image.isNull() && pvl::PVLData::isDarkMode(&palette()))
        image.invertPixels(QImage::InvertRgb);
    item->setImage(image);
    item->setToolTip(icon.value(QStringLiteral("file")).toString());
    return item;
}

PVLIconPickerHeaderView* PVLIconPickerPopover::headerForSection(int section, QWidget* parent)
{
    auto* header = new PVLIconPickerHeaderView(parent);
    header->setObjectName(QStringLiteral("HeaderView"));
    // Filtering keeps every set, so the sections of both lists correspond.
    const QJsonObject bundle = m_iconBundles.at(section).toObject();
    header->setupIconset(bundle.value(QStringLiteral("bundle")).toString(),
                         bundle.value(QStringLiteral("link")).toString(),
                         bundle.value(QStringLiteral("license")).toString());
    return header;
}

void PVLIconPickerPopover::didSelectItemsAtIndexPaths(const QList<PVLIconPickerIndexPath>& paths)
{
    if (paths.isEmpty())
        return;
    const PVLIconPickerIndexPath& path = paths.first();
    // The indexes refer to the filtered list. They fit the items on screen because each change of
    // that list is followed by a reload.
    if (path.section < 0 || path.section >= numberOfSections() || path.item < 0 ||
        path.item >= numberOfItemsInSection(path.section))
        return;
    const QJsonObject bundle = m_iconBundlesFiltered.at(path.section).toObject();
    const QJsonObject icon = iconsOf(m_iconBundlesFiltered, path.section).at(path.item).toObject();
    // Fetched again by path instead of taken from the item, whose picture may be inverted for a
    // dark grid; the delegate gets the original colours.
    const QImage image = imageAtPath(iconPath(bundle, icon));
    if (!image.isNull())
        deliver(image);
}

void PVLIconPickerPopover::searchTextChanged(const QString& text)
{
    // Turns plain text changes into the phases of a search: typing "a", then "ab", then clearing
    // the field gives start, change, end. An empty text without a search falls to the last branch,
    // which then does nothing.
    if (!m_searchStarted && !text.isEmpty())
        searchFieldDidStartSearching();
    else if (m_searchStarted && text.isEmpty())
        searchFieldDidEndSearching();
    else
        controlTextDidChange();
}

void PVLIconPickerPopover::searchFieldDidStartSearching()
{
    // Also switches jumpIndexPath() from the catalogue's positions to those of the filtered grid.
    m_searchStarted = true;
    filterWithString(m_searchField->text());
}

void PVLIconPickerPopover::searchFieldDidEndSearching()
{
    m_searchStarted = false;
    m_iconBundlesFiltered = m_iconBundles;
    m_iconPickerCollectionView->reloadData();
}

void PVLIconPickerPopover::controlTextDidChange()
{
    if (m_searchStarted)
        filterWithString(m_searchField->text());
}

QJsonArray PVLIconPickerPopover::filteredBundles(const QJsonArray& bundles, const QString& text)
{
    QJsonArray result;
    for (const QJsonValue& value : bundles) {
        // A copy, so replacing its "icons" below leaves the catalogue untouched while the set's
        // name, folder and links carry over.
        QJsonObject bundle = value.toObject();
        QJsonArray kept;
        for (const QJsonValue& icon : bundle.value(QStringLiteral("icons")).toArray()) {
            const QJsonObject o = icon.toObject();
            // A missing key reads as an empty string, so an icon without a description is matched
            // by its file name alone. An empty text matches every icon.
            if (o.value(QStringLiteral("file")).toString().contains(text, Qt::CaseSensitive) ||
                o.value(QStringLiteral("description")).toString().contains(text, Qt::CaseSensitive))
                kept.append(icon);
        }
        bundle.insert(QStringLiteral("icons"), kept);
        // Appended even when nothing matched, because headers and menu items find a set by its
        // position.
        result.append(bundle);
    }
    return result;
}

void PVLIconPickerPopover::filterWithString(const QString& text)
{
    // Starts from the full catalogue and not from the last result, so that shortening the text
    // brings icons back.
    m_iconBundlesFiltered = filteredBundles(m_iconBundles, text);
    m_iconPickerCollectionView->reloadData();
}

std::optional<PVLIconPickerIndexPath> PVLIconPickerPopover::jumpIndexPath(int bundleIndex) const
{
    if (bundleIndex < 0 || bundleIndex >= m_iconBundles.size())
        return std::nullopt;
    if (!m_searchStarted)
        return jumpIndexPaths(m_iconBundles).at(bundleIndex);
    // The grid shows the filtered sets: a set without icons there has nowhere to land;
    // otherwise the rule of the menu, over what the grid shows (the last shown icon of
    // the nearest set before that shows any, else the top).
    if (numberOfItemsInSection(bundleIndex) == 0)
        return std::nullopt;
    // If the grid shows 4, 0 and 2 icons, set 2 skips the empty set 1 and gives {0, 3}. Set 0
    // never enters the loop and gives the top.
    for (int s = bundleIndex - 1; s >= 0; --s) {
        const int count = numberOfItemsInSection(s);
        if (count > 0)
            return PVLIconPickerIndexPath{s, count - 1};
    }
    return PVLIconPickerIndexPath{-1, 0};
}

void PVLIconPickerPopover::scrollToBundle(int bundleIndex)
{
    // The row of the set before lands at the top edge, so the chosen set's header follows right
    // below it.
    if (const std::optional<PVLIconPickerIndexPath> path = jumpIndexPath(bundleIndex))
        m_iconPickerCollectionView->scrollToItemAtTop(*path);
}

void PVLIconPickerPopover::setAllowPopoverClose(bool allow)
{
    // The flag is kept even when the picker is not inside a PVLPopover; only the behaviour change
    // below needs one.
    m_allowPopoverClose = allow;
    // The popover that shows the picker stays up while the picker's own panel is.
    if (auto* popover = qobject_cast<PVLPopover*>(window()))
        popover->setBehavior(allow ? PVLPopover::Behavior::Transient : PVLPopover::Behavior::ApplicationDefined);
}

void PVLIconPickerPopover::selectFromDisk()
{
    pvl::OpenPanelRequest request;
    request.allowsMultipleSelection = false;
    // Set before the panel opens, so that the popover is already held when the panel appears.
    setAllowPopoverClose(false);
    pvl::desktop().beginOpenPanel(
        request, [this, alive = std::weak_ptr<bool>(m_alive)](const pvl::OpenPanelResponse& r) {
            // The answer may come after the picker is destroyed. m_alive dies with the picker and
            // the callback holds only a weak pointer to it, so this test must precede any use of a
            // member.
            if (alive.expired())
                return;
            if (r.ok) {
                const QString path = r.paths.value(0);
                // An answer without paths gives an empty string here and leads to the same alert
                // as an unreadable file.
                if (path.isEmpty() || !QFileInfo(path).isReadable()) {
                    pvl::AlertRequest alert;
                    alert.messageText = tr("File not accessible");
                    alert.informativeText = tr("For some unknown reason Pivolan can't access the selected file :-(");
                    alert.buttons = {tr("Ok")};
                    alert.style = pvl::AlertStyle::Informational;
                    pvl::desktop().runModalAlert(alert);
                } else {
                    // A file that is no picture comes through as no picture.
                    deliver(PVLUntrustedImage::fromFile(path));
                }
            }
            // Reached after a cancel, an alert or a delivery alike, so the popover does not stay
            // held.
            setAllowPopoverClose(true);
        });
}

void PVLIconPickerPopover::copyFromClipboard()
{
    const QImage image = PVLUntrustedImage::fromPasteboard(pvl::generalPasteboard());
    // A clipboard without a picture delivers nothing, whereas the file branch passes its result on
    // unchecked, so the delegate has to accept a null image.
    if (!image.isNull())
        deliver(image);
}

void PVLIconPickerPopover::deliver(const QImage& image)
{
    // The delegate is held by a QPointer, which reads as null once the object is destroyed.
    QObject* target = m_delegate;
    // The lookup goes through the meta-object, so the method must be a slot or marked invokable,
    // with exactly this normalised signature; otherwise the choice is dropped silently.
    if (!target || target->metaObject()->indexOfMethod("userDidSelectIcon(QImage)") < 0)
        return;
    // A direct call: the delegate's method has finished when this returns. selectFromDisk() still
    // uses the picker afterwards, so that method must not delete the picker on the spot.
    QMetaObject::invokeMethod(target, "userDidSelectIcon", Qt::DirectConnection, Q_ARG(QImage, image));
}
