#pragma once

#include "preferences/forms/PVLIconPickerCollectionView.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLineEdit;
class QMenu;
class QPushButton;

// The icon picker: a searchable grid of the icons that ship with the program, grouped
// by icon set under a header with the set's name and links, an "Icon Set" menu that
// jumps to a set, and buttons that take a picture from a file or from the clipboard.
// The chosen picture goes to the delegate's userDidSelectIcon(QImage) when the delegate
// has that method; the picker never closes itself.
//
// The catalogue is "icons.json" in the base folder (the program's resources,
// ":/icons/"): an array of sets with "bundle", "folder", "icons" (each with "file" and
// "description"), "link" and "license". Icon pictures are kept in one cache for the
// whole process, filled once by a background pass; until it has an icon, the picker
// reads that icon's file itself.
class PVLIconPickerPopover : public QWidget, public PVLIconPickerCollectionViewDataSource
{
    Q_OBJECT
public:
    static inline const QString kDefaultBasePath = QStringLiteral(":/icons/");

    explicit PVLIconPickerPopover(QWidget* parent = nullptr, const QString& basePath = kDefaultBasePath);
    ~PVLIconPickerPopover() override;

    PVLIconPickerCollectionView* iconPickerCollectionView() const { return m_iconPickerCollectionView; }
    QLineEdit* searchField() const { return m_searchField; }
    QPushButton* iconsetPopover() const { return m_iconsetPopover; }
    QPushButton* diskButton() const { return m_diskButton; }
    QPushButton* clipboardButton() const { return m_clipboardButton; }

    QObject* delegate() const { return m_delegate; }
    void setDelegate(QObject* delegate) { m_delegate = delegate; }

    QJsonArray iconBundles() const { return m_iconBundles; }
    QJsonArray iconBundlesFiltered() const { return m_iconBundlesFiltered; }
    QString basePath() const { return m_basePath; }
    bool searchStarted() const { return m_searchStarted; }
    bool allowPopoverClose() const { return m_allowPopoverClose; }
    // The "Icon Set" menu: one item per set, its data the set's jump index path.
    QMenu* iconsetMenu() const { return m_iconsetMenu; }

    // The full path of an icon of a set.
    QString iconPath(const QJsonObject& bundle, const QJsonObject& icon) const;
    // The picture of an icon: from the cache, else read from its file (not cached).
    static QImage imageAtPath(const QString& path);

    // ---- grid data source
    int numberOfSections() const override;
    int numberOfItemsInSection(int section) const override;
    PVLIconPickerCollectionViewItem* itemForIndexPath(const PVLIconPickerIndexPath& path, QWidget* parent) override;
    PVLIconPickerHeaderView* headerForSection(int section, QWidget* parent) override;
    void didSelectItemsAtIndexPaths(const QList<PVLIconPickerIndexPath>& paths) override;

    // ---- searching
    void searchFieldDidStartSearching();
    void searchFieldDidEndSearching();
    void controlTextDidChange();
    // Keeps, in every set, the icons whose "file" or else whose "description" contains
    // the text (case-sensitive); sets without a match stay, empty.
    void filterWithString(const QString& text);
    static QJsonArray filteredBundles(const QJsonArray& bundles, const QString& text);

    // ---- menu and buttons
    // The jump of the menu item of a set: the set's index path in the catalogue (the top
    // for the first set, else the last icon of the set before). While a search is on,
    // the same rule is applied to the sets as the grid shows them, and a set that shows
    // no icons has no jump (nothing happens).
    void scrollToBundle(int bundleIndex);
    std::optional<PVLIconPickerIndexPath> jumpIndexPath(int bundleIndex) const;
    static QList<PVLIconPickerIndexPath> jumpIndexPaths(const QJsonArray& bundles);
    void selectFromDisk();
    void copyFromClipboard();

    // ---- the process-wide picture cache
    static int iconCacheCount();
    static bool iconCacheContains(const QString& path);
    // How many background passes have filled the cache (at most one per process).
    static int iconCacheFillPasses();
    // Empties the cache and lets the next picker fill it again (tests only).
    static void resetIconCacheForTesting();

private:
    void readCatalogue();
    void buildIconsetMenu();
    void fillIconCacheIfEmpty();
    void deliver(const QImage& image);
    void setAllowPopoverClose(bool allow);
    void searchTextChanged(const QString& text);

    PVLIconPickerCollectionView* m_iconPickerCollectionView = nullptr;
    QLineEdit* m_searchField = nullptr;
    QPushButton* m_iconsetPopover = nullptr;
    QPushButton* m_diskButton = nullptr;
    QPushButton* m_clipboardButton = nullptr;
    QMenu* m_iconsetMenu = nullptr;
    QPointer<QObject> m_delegate;
    QJsonArray m_iconBundles;
    QJsonArray m_iconBundlesFiltered;
    QString m_basePath;
    bool m_searchStarted = false;
    bool m_allowPopoverClose = true;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
