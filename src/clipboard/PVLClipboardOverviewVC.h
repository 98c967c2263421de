#pragma once

#include "clipboard/PVLClip.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class PVLClipboardManager;
class PVLClipListModel;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QToolButton;

// The content of the clipboard window: the search field, the favourites toggle, the
// clip list and the preview of the selected clip; pastes clips through the clipboard
// manager. Main thread only.
class PVLClipboardOverviewVC : public QWidget
{
public:
    static constexpr const char* kMovePastedToTopKey = "PVLMovePastedToTop";
    static constexpr double kPasteDelay = 0.2;

    PVLClipboardOverviewVC(PVLClipboardManager& manager, QWidget* parent = nullptr);
    ~PVLClipboardOverviewVC() override;

    // ---- state the window and the manager share
    bool isRefreshDisabled() const { return m_refreshDisabled; }
    void setRefreshDisabled(bool disabled) { m_refreshDisabled = disabled; }
    bool onlyShowFavorites() const { return m_onlyShowFavorites; }
    std::optional<QString> currentSearchTerm() const { return m_currentSearchTerm; }
    const QList<int>& selectionIndexesOrdered() const { return m_selectionIndexesOrdered; }
    PVLClipListModel& clipboardArrayController() const { return *m_model; }
    QListView* tableView() const { return m_tableView; }
    QLineEdit* searchField() const { return m_searchField; }
    QToolButton* favoritesButton() const { return m_favoritesButton; }

    // ---- the window's life
    void refresh();
    void windowWillClose();
    void updateDetailTextColor();
    void setDarkAppearance(bool dark);
    // Selects the first row, scrolls to the top and gives the list the focus.
    void selectFirstRow();

    // ---- list, search and favourites
    // Clears the search on the next turn of the main queue.
    void resetSearch();
    void searchTextChanged(const QString& text);
    void toggleOnlyShowFavorites(bool on);
    void updateFilterPredicate();
    // Turns the clip's favourite mark over (on the next turn), saves it and tells the
    // clipboard widget ("PVLClipboardUpdated").
    void makeFavorite(const PVLClipPtr& clip);
    // The list's selection changed: the order of selection follows, the preview shows
    // the selected clip.
    void tableViewSelectionDidChange();
    // The ordered selection after a change: a selection that grew keeps the earlier
    // order and appends the new rows (ascending); any other starts over, ascending.
    static void updateSelectionOrder(QList<int>& ordered, const QList<int>& selectedAscending);

    // ---- pasting
    void paste();
    void pasteAsPlainText();
    void typePaste();
    void pasteAsOneLinePlainText();
    void copyRowAtIndex(int row);
    // Pastes the rows ("2,1": counted from 1, in the given order) by option: 1 paste,
    // 2 plain text, 3 type, 4 one line, 6 copy only.
    void pasteItems(const QString& rows, qint64 option);

private:
    enum class Variant { Normal, PlainText, Typed, OneLine };
    void pasteOrdered(Variant variant);
    // Hands one clip to the manager: hides the window, pastes after the delay.
    void pasteWithCopyBlock(qint64 count, std::function<void()> copyBlock, bool newLine, bool type);
    // Writes the clip's stored items to the general pasteboard, marked transient.
    static bool restoreClip(const PVLClip& clip);
    void showSelectedClip();

    PVLClipboardManager& m_manager;
    PVLClipListModel* m_model = nullptr;
    QLineEdit* m_searchField = nullptr;
    QToolButton* m_favoritesButton = nullptr;
    QListView* m_tableView = nullptr;
    QPlainTextEdit* m_detailTextView = nullptr;
    QLabel* m_previewImageView = nullptr;
    bool m_refreshDisabled = false;
    bool m_onlyShowFavorites = false;
    std::optional<QString> m_currentSearchTerm;
    QList<int> m_selectionIndexesOrdered;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
