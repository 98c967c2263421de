#pragma once

#include "clipboard/PVLClip.h"
#include "clipboard/PVLClipActions.h"
#include "clipboard/PVLClipboardKeys.h"
#include "clipboard/PVLClipboardTextView.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class PVLClipboardManager;
class PVLClipListModel;
class QLabel;
class QLineEdit;
class QListView;
class QProcess;
class QPushButton;
class QTemporaryDir;
class QTextDocument;
class QToolButton;

// The content of the clipboard window: the search field, the favourites toggle, the
// clip list and the preview of the selected clip; pastes clips through the clipboard
// manager. Main thread only.
class PVLClipboardOverviewVC : public QWidget
{
public:
    static constexpr const char* kMovePastedToTopKey = "PVLMovePastedToTop";
    static constexpr double kPasteDelay = 0.2;
    // Recording resumes this long after a file was written for a paste or a save.
    static constexpr double kReenableDelay = 0.3;
    // How long the warning about a refused edit shows.
    static constexpr double kWarningSeconds = 2;
    // The source app of a clip composed in the window: this program.
    static constexpr const char* kOwnBundleIdentifier = "com.diduzuro.pivolan-keldora";
    // The image editor that marks up an image clip: a program and its arguments (never
    // a shell line); the path of a PNG file is appended and, when it ends with status
    // 0, the file holds the edited image. None by default.
    static constexpr const char* kMarkupCommandKey = PVLClipActions::Markup::kCommandKey;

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
    PVLClipboardTextView* clipboardDetailTextView() const { return m_detailTextView; }
    QLabel* previewImageView() const { return m_previewImageView; }
    QLabel* clipTitleInfo() const { return m_clipTitleInfo; }
    QLabel* modifiedWarningField() const { return m_modifiedWarningField; }
    QPushButton* imageEditButton() const { return m_imageEditButton; }
    QPushButton* imageSaveButton() const { return m_imageSaveButton; }
    QPushButton* showInFinderButton() const { return m_showInFinderButton; }
    QPushButton* doCopyPathButton() const { return m_doCopyPathButton; }
    bool currentSelectionIsImage() const { return m_currentSelectionIsImage; }
    // The image the preview shows; null while it shows no image.
    QImage previewImage() const { return m_previewImage; }
    PVLClipPtr compositionItem() const { return m_compositionItem; }
    const QHash<QString, PVLAttributedString>& attributedStringsForCells() const { return m_attributedStringsForCells; }

    // ---- the window's life
    void refresh();
    void windowWillClose();
    void updateDetailTextColor();
    void setDarkAppearance(bool dark);
    // Selects the first row, scrolls to the top and gives the list the focus.
    void selectFirstRow();

    // ---- list, search and favourites
    // Clears the search on the next turn of the main queue and selects the first row.
    void resetSearch();
    void searchTextChanged(const QString& text);
    void toggleOnlyShowFavorites(bool on);
    void updateFilterPredicate();
    // Turns the clip's favourite mark over (on the next turn), saves it and tells the
    // clipboard widget ("PVLClipboardUpdated").
    void makeFavorite(const PVLClipPtr& clip);
    // The list's selection changed: the order of selection follows, and on the next turn
    // of the main queue the preview shows the selected clip.
    void tableViewSelectionDidChange();
    // The ordered selection after a change: a selection that grew keeps the earlier
    // order and appends the new rows (ascending); any other starts over, ascending.
    static void updateSelectionOrder(QList<int>& ordered, const QList<int>& selectedAscending);

    // ---- preview and editing
    // Shows the selected clip (or the pending text of the clip being edited).
    void showSelection();
    // The clip the preview shows; null when it shows none.
    PVLClipPtr shownClip() const { return m_shownClip; }
    // The highlighted clip of the list; null when none is.
    PVLClipPtr selectedClip() const;
    // Asked before every change the user makes to the preview text: the first change
    // starts a new clip at the top that holds the edit; while that clip is not the one
    // shown, changes are refused and a warning shows for kWarningSeconds.
    bool textViewShouldChangeText(const PVLClipboardTextView::Change& change);
    // Stores the edited text (rich text, RTF and plain) in its clip and ends the edit.
    void saveComposition();

    // ---- pasting
    void paste();
    void pasteAsPlainText();
    void typePaste();
    void pasteAsOneLinePlainText();
    // Writes the selected clip to a file of the temporary folder under a name the user
    // gives, then pastes the file.
    void pasteAsFile();
    void copySelectedRow();
    void copyRowAtIndex(int row);
    // Pastes the rows ("2,1": counted from 1, in the given order) by option: 1 paste,
    // 2 plain text, 3 type, 4 one line, 5 the selected row as a file, 6 copy only.
    void pasteItems(const QString& rows, qint64 option);
    // Writes the image in the format its path's extension names (PNG for any other).
    static bool saveImage(const QImage& image, const QString& path);
    // Puts file references on the general pasteboard, one item per URL.
    static void copyURLsToClipboard(const QList<QUrl>& urls);
    // Whether a name the user typed names a file in a folder: not empty, not "." or
    // "..", without "/" or NUL.
    static bool isPlainFileName(const QString& name);

    // ---- save, markup and files
    // Saves the shown clip through a save panel.
    void saveAs();
    // The name the save panel proposes for a clip with that preview text.
    static QString proposedSaveName(bool isImage, const QString& previewText);
    bool savePlaintextToFile(const QString& path);
    void editImage();
    // Opens the shown image in the image editor of kMarkupCommandKey; its result comes
    // back as the newest clip.
    void openInMarkup();
    const PVLClipActions::Markup& markupService() const { return m_markup; }
    void showInFinder();
    void copyPath();

    // ---- keys
    PVLClipboardKeys::Focus keyFocus() const;
    void perform(PVLClipboardKeys::Command command);
    // Deletes the list's selected clips (ending an edit of one of them first).
    void deleteSelectedClips();

private:
    enum class Variant
    {
        Normal,
        PlainText,
        Typed,
        OneLine
    };
    void pasteOrdered(Variant variant);
    // Hands one clip to the manager: hides the window, pastes after the delay.
    void pasteWithCopyBlock(qint64 count, std::function<void()> copyBlock, bool newLine, bool type);
    // Writes the clip's stored items to the general pasteboard, marked transient.
    static bool restoreClip(const PVLClip& clip);
    void showImage(const QImage& image);
    void showText(const std::function<void(QTextDocument&)>& fill);
    // Runs the block on the next turn of the main queue while the overview lives.
    void later(std::function<void()> block, double seconds = 0);
    // The window's level goes to normal while a panel or alert is open; the returned
    // block restores it.
    std::function<void()> lowerWindowLevel();
    void markupFinished(const QImage& image);

    PVLClipboardManager& m_manager;
    PVLClipListModel* m_model = nullptr;
    QLineEdit* m_searchField = nullptr;
    QToolButton* m_favoritesButton = nullptr;
    QListView* m_tableView = nullptr;
    PVLClipboardTextView* m_detailTextView = nullptr;
    QLabel* m_previewImageView = nullptr;
    QLabel* m_clipTitleInfo = nullptr;
    QLabel* m_modifiedWarningField = nullptr;
    QPushButton* m_imageEditButton = nullptr;
    QPushButton* m_imageSaveButton = nullptr;
    QPushButton* m_showInFinderButton = nullptr;
    QPushButton* m_doCopyPathButton = nullptr;
    bool m_currentSelectionIsImage = false;
    QImage m_previewImage;
    PVLClipPtr m_compositionItem;
    // The uuid of the highlighted clip while the list is rebuilt.
    QString m_highlightedBeforeReset;
    PVLClipPtr m_shownClip;
    // Counts the clips shown; a text filled in later is dropped once another is shown.
    quint64 m_previewGeneration = 0;
    // While set, the composition's pending text follows the preview text; cleared
    // (frozen) when another clip is selected.
    bool m_compositionFollowing = false;
    QHash<QString, PVLAttributedString> m_attributedStringsForCells;
    PVLClipActions::Markup m_markup;
    bool m_refreshDisabled = false;
    bool m_onlyShowFavorites = false;
    std::optional<QString> m_currentSearchTerm;
    QList<int> m_selectionIndexesOrdered;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
