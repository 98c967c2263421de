#pragma once

#include "clipboard/PVLClip.h"
#include "clipboard/PVLClipActions.h"
#include "clipboard/PVLClipboardManager.h"
#include "platform/core/Clock.h"
#include "platform/core/NotificationCenter.h"
#include "widgets/PVLWidgetVC.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class PVLClipboardManager;
class PVLTouchBarButton;
class PVLTouchBarPressRecognizer;
class PVLWidgetEnvironment;
class QScrollArea;

// The bar's clipboard widget (type 668): the clipboard history as one row of pills, an
// icon button (the clip's thumbnail, or the icon of the app it came from, with a gold
// star for a favourite) and a text button (the clip's text, two lines at most) per clip,
// favourites before or after the ordinary clips. The row renders 20 clips at a time and
// the next 20 when it is scrolled into the 1000-point margin after the last one. A tap on
// a clip's text pastes it the widget's default way; a tap on its icon, or a long press on
// its text, swaps the row for the clip's menu: the six ways to paste or copy it, editing
// its picture, its favourite mark and deleting it. Recording of new clips pauses while
// the menu is open. Pastes go through the clipboard manager's paste. Main thread; the
// store's "PVLClipboardUpdated" may come from any thread and hops to the main thread.
class PVLClipboardManagerWidget : public PVLWidgetVC
{
    Q_OBJECT
public:
    static constexpr qint64 kType = 668;
    static constexpr int kPageSize = 20;
    static constexpr double kRightMargin = 1000;
    static constexpr double kHeight = 30;
    // A paste with restore-content on puts the earlier content back this long after the
    // keystroke: the app reads the pasteboard only after the key arrived.
    static constexpr double kRestoreDelay = PVLClipboardManager::kRestoreDelay;
    static constexpr double kFilePasteDelay = 0.2;

    // The program's clipboard manager and widget environment.
    explicit PVLClipboardManagerWidget(Gesture* row);
    PVLClipboardManagerWidget(Gesture* row, PVLClipboardManager& manager, PVLWidgetEnvironment& env);
    ~PVLClipboardManagerWidget() override;

    // ---- loading and drawing
    // Queues a reload of the clips on the main queue.
    void loadClips();
    // Shows the row, redraws it from its first clip and queues a scroll to its start.
    void renderClippings();
    // Lifts the recording pause; YES queues the next page at the end of the row, NO
    // redraws the first page.
    void renderClippings(bool append);
    // A live scroll of the row: the next page once the visible right edge reaches the
    // margin after the last rendered clip.
    void boundsDidChange();

    // ---- taps
    void clippingTapped(PVLTouchBarButton* button);
    void clippingIconTapped(PVLTouchBarButton* button);
    void pressAndHold(PVLTouchBarPressRecognizer& recognizer);

    // ---- the menu
    // Pauses recording and swaps the row for the clip's menu.
    void showClippingActionsForClip(const PVLClipPtr& clip);
    // Swaps the menu back for the row as it was and lifts the recording pause.
    void closeActionMenu();

    // ---- clip actions (sender: a button carrying a clip)
    void pasteWithFormat(PVLTouchBarButton* sender);
    void pasteAsPlainText(PVLTouchBarButton* sender);
    void pasteAsFile(PVLTouchBarButton* sender);
    void justCopy(PVLTouchBarButton* sender);
    void typePaste(PVLTouchBarButton* sender);
    void pasteAsOneLinePlainText(PVLTouchBarButton* sender);
    void editImage(PVLTouchBarButton* sender) { openInMarkup(sender); }
    void openInMarkup(PVLTouchBarButton* sender);
    void toggleFavorite(PVLTouchBarButton* sender);
    void deleteItem(PVLTouchBarButton* sender);

    // ---- what tests and the bar read
    const QList<PVLClipPtr>& currentClippings() const { return m_currentClippings; }
    int renderIndex() const { return m_renderIndex; }
    QScrollArea* scrollView() const { return m_scrollView; }
    QWidget* scrollViewContent() const { return m_scrollViewContent; }
    QScrollArea* actionScrollView() const { return m_actionScrollView; }
    QWidget* actionScrollViewContent() const { return m_actionScrollViewContent; }
    // The buttons of the row or of the menu, left to right.
    QList<PVLTouchBarButton*> rowButtons() const;
    QList<PVLTouchBarButton*> menuButtons() const;
    bool menuShown() const;
    // The clip a button of the row or the menu carries; null for any other.
    PVLClipPtr clipForButton(const PVLTouchBarButton* button) const;
    // The label of a clip's text button.
    QString labelForClip(const PVLClip& clip) const;
    // The editor of "Edit Image" (its process while one runs).
    const PVLClipActions::Markup& markup() const { return m_markup; }

protected:
    std::unique_ptr<QWidget> makeView() override;

private:
    enum class Variant
    {
        WithFormat,
        PlainText,
        File,
        Typed,
        OneLine
    };
    struct Settings;
    // A clip of the row with its two buttons and what they were drawn from.
    struct RenderedClip
    {
        PVLClipPtr clip;
        bool favorite = false;
        QByteArray previewImage;
        QString copiedFrom;
        QString previewText;
        QPointer<PVLTouchBarButton> icon;
        QPointer<PVLTouchBarButton> text;
    };

    PVLClipboardManager& manager() const;
    PVLWidgetEnvironment& env() const;
    void readSettings();
    void setup(QWidget* root);
    void reload();
    void renderPage(bool fresh);
    // The icon and text buttons of a clip, hidden until placed.
    RenderedClip makeClipButtons(const PVLClipPtr& clip);
    // Places a clip's buttons at the end of the row drawn so far.
    void placeClipButtons(const RenderedClip& rendered);
    // The row's content as wide as its clips and the margin after them.
    void fitRow();
    void releaseButton(PVLTouchBarButton* button);
    PVLTouchBarButton* makeButton(QWidget* parent, const QString& title, const QVariantMap& fixed,
                                  const PVLClipPtr& clip,
                                  void (PVLClipboardManagerWidget::*action)(PVLTouchBarButton*));
    void clearButtons(QWidget* content);
    // The shared frame of the five pastes.
    void pasteClip(Variant variant, PVLTouchBarButton* sender);
    void later(std::function<void()> block, double seconds = 0);
    QVariantMap fontSizes() const;

    PVLClipboardManager* m_manager = nullptr;
    PVLWidgetEnvironment* m_env = nullptr;

    // Settings read once, at creation.
    int m_maxChars = 0;
    int m_width = 0;
    QString m_buttonColor;
    double m_fontSize = 13;
    double m_fontSizeLine2 = 10;
    QColor m_fontColor;
    bool m_favoritesLast = false;
    qint64 m_favoriteCount = 0;
    qint64 m_normalCount = 0;
    qint64 m_defaultOption = 0;

    QPointer<QWidget> m_root;
    QScrollArea* m_scrollView = nullptr;
    QWidget* m_scrollViewContent = nullptr;
    QScrollArea* m_actionScrollView = nullptr;
    QWidget* m_actionScrollViewContent = nullptr;

    QList<PVLClipPtr> m_currentClippings;
    // The clips drawn in the row, left to right (m_renderIndex of them).
    std::vector<RenderedClip> m_rendered;
    // The icons of the apps clips came from, as a row shows them.
    QHash<QString, QImage> m_appIcons;
    int m_renderIndex = 0;
    double m_rowPosition = 0;
    // Set while the widget itself moves or resizes the row: only the user's scrolling
    // asks for the next page.
    bool m_movingRow = false;
    QHash<const PVLTouchBarButton*, PVLClipPtr> m_buttonClips;
    PVLClipActions::Markup m_markup;
    pvl::ScopedObserver m_updatedObserver;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
