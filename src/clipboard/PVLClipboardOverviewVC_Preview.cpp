// The clipboard window's preview of the selected clip, and the editing of its text into
// a new clip (the composition).

#include "app/ui/PVLControlHelpers.h"
#include "clipboard/PVLClipboardOverviewVC.h"

#include "app/PVLLog.h"
#include "clipboard/PVLClipListModel.h"
#include "clipboard/PVLClipboardCoreData.h"
#include "clipboard/PVLClipboardManager.h"
#include "clipboard/PVLRTFWriter.h"
#include "platform/core/Clock.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

namespace {

using pvl::Pasteboard;

} // namespace

void PVLClipboardOverviewVC::later(std::function<void()> block, double seconds)
{
    pvl::clock().callAfter(seconds, [alive = std::weak_ptr<int>(m_alive), block = std::move(block)] {
        if (alive.lock())
            block();
    });
}

PVLClipPtr PVLClipboardOverviewVC::selectedClip() const
{
    // The highlighted row: the current one when it is selected, else the first selected.
    const QItemSelectionModel* selection = m_tableView->selectionModel();
    const QModelIndex current = m_tableView->currentIndex();
    if (current.isValid() && selection->isSelected(current))
        return m_model->clipAt(current.row());
    const QModelIndexList rows = selection->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    return m_model->clipAt(std::min_element(rows.begin(), rows.end())->row());
}

void PVLClipboardOverviewVC::showImage(const QImage& image)
{
    m_previewImage = image;
    m_previewImageView->setPixmap(QPixmap::fromImage(image).scaled(m_previewImageView->size().expandedTo(QSize(64, 64)),
                                                                   Qt::KeepAspectRatio, Qt::SmoothTransformation));
    m_previewImageView->show();
}

void PVLClipboardOverviewVC::showText(const std::function<void(QTextDocument&)>& fill)
{
    m_detailTextView->show();
    m_previewImageView->hide();
    // The shown image goes with it: saving and markup work on what the preview shows.
    m_previewImage = QImage();
    m_currentSelectionIsImage = false;
    // Filled on the next turn, unless another clip was shown in the meantime.
    later([this, fill, generation = m_previewGeneration] {
        if (generation != m_previewGeneration)
            return;
        m_detailTextView->setPlainText(QStringLiteral("-"));
        fill(*m_detailTextView->document());
    });
}

void PVLClipboardOverviewVC::showSelection()
{
    ++m_previewGeneration;
    m_clipTitleInfo->hide();
    // The edit keeps the text it holds now.
    if (m_compositionItem && m_compositionFollowing) {
        m_compositionItem->tempAttributedString = PVLAttributedString::fromDocument(*m_detailTextView->document());
        m_compositionFollowing = false;
    }
    const PVLClipPtr clip = selectedClip();
    m_shownClip = clip;
    if (m_compositionItem && clip == m_compositionItem) {
        if (m_compositionItem->tempAttributedString) {
            m_imageEditButton->hide();
            m_imageSaveButton->show();
            m_previewImageView->hide();
            m_previewImage = QImage();
            m_currentSelectionIsImage = false;
            m_detailTextView->show();
            const PVLAttributedString& pending = *m_compositionItem->tempAttributedString;
            // Shown again as it is, so the insertion point stays where the user left it.
            if (PVLAttributedString::fromDocument(*m_detailTextView->document()) != pending) {
                const int position = m_detailTextView->textCursor().position();
                pending.toDocument(*m_detailTextView->document());
                QTextCursor cursor = m_detailTextView->textCursor();
                cursor.setPosition(qMin(position, int(pending.text.size())));
                m_detailTextView->setTextCursor(cursor);
            }
        }
        m_detailTextView->setAcceptRichText(true);
        return;
    }
    m_doCopyPathButton->hide();
    m_imageEditButton->hide();
    m_imageSaveButton->show();
    m_showInFinderButton->hide();
    if (!clip) {
        // Nothing highlighted (the list is empty, its clip was deleted): nothing shown.
        m_currentSelectionIsImage = false;
        m_previewImage = QImage();
        m_previewImageView->clear();
        m_previewImageView->hide();
        m_detailTextView->clear();
        return;
    }
    if (const QImage image = clip->imageForItem(); !image.isNull()) {
        m_imageEditButton->show();
        m_imageSaveButton->show();
        m_detailTextView->hide();
        showImage(image);
        m_currentSelectionIsImage = true;
    } else if (auto cached = m_attributedStringsForCells.constFind(clip->uuid);
               cached != m_attributedStringsForCells.constEnd()) {
        showText([rich = cached.value()](QTextDocument& document) { rich.toDocument(document); });
    } else if (const auto rich = clip->attributedStringForItem()) {
        m_attributedStringsForCells.insert(clip->uuid, *rich);
        showText([rich = *rich](QTextDocument& document) { rich.toDocument(document); });
    } else if (const QString plain = clip->stringForItem(); !plain.isNull()) {
        showText([this, plain](QTextDocument& document) {
            m_detailTextView->setTextColor(QApplication::palette().color(QPalette::Text));
            document.setPlainText(plain);
        });
    } else {
        m_currentSelectionIsImage = false;
    }

    const QString path = clip->filePathForItem();
    if (!path.isNull()) {
        m_showInFinderButton->show();
        m_clipTitleInfo->show();
        m_clipTitleInfo->setText(QStringLiteral("Path: ") + path);
        if (clip->stringForItem() == path) {
            // Only a file reference: its picture instead of its text.
            m_imageSaveButton->hide();
            m_detailTextView->hide();
            m_imageEditButton->hide();
            m_showInFinderButton->show();
            m_doCopyPathButton->show();
            // An image file keeps showing the image itself; another file shows its
            // picture, which is no image of the clip to save or mark up.
            const QImage picture = QImage::fromData(clip->previewImage);
            if (!m_currentSelectionIsImage && !picture.isNull()) {
                showImage(picture);
                m_previewImage = QImage();
            }
        }
    } else {
        m_clipTitleInfo->setText(QString());
    }
    m_detailTextView->setAcceptRichText(true);
    QPalette p = m_detailTextView->palette();
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    p.setColor(QPalette::Base,
               dark ? QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.5f) : QApplication::palette().color(QPalette::Base));
    m_detailTextView->setPalette(p);
}

bool PVLClipboardOverviewVC::textViewShouldChangeText(const PVLClipboardTextView::Change&)
{
    if (!m_compositionItem) {
        // The first change starts a new clip at the top that takes the edit; the clip
        // shown stays as it was.
        m_compositionItem = m_manager.store().addClippingWithDate(
            pvl::clock().currentDateTime(), pvl::PasteboardItems{}, false, QLatin1String(kOwnBundleIdentifier), true);
        m_compositionFollowing = true;
        if (m_model->rowOfUuid(m_compositionItem->uuid) < 0) {
            // A search or the favourites filter would hide it.
            m_searchField->clear();
            m_favoritesButton->setChecked(false);
        }
        m_tableView->scrollToTop();
        const int row = m_model->rowOfUuid(m_compositionItem->uuid);
        PVLControlHelpers::selectOnly(*m_tableView, m_model->index(qMax(0, row)));
        later([this] {
            const QTextCursor cursor = m_detailTextView->textCursor();
            m_detailTextView->setFocus();
            m_detailTextView->setTextCursor(cursor);
        });
        return true;
    }
    if (selectedClip() != m_compositionItem) {
        m_modifiedWarningField->show();
        later([this] { m_modifiedWarningField->hide(); }, kWarningSeconds);
        return false;
    }
    m_compositionFollowing = true;
    m_compositionItem->previewText = m_detailTextView->toPlainText();
    m_model->clipChanged(m_compositionItem);
    m_modifiedWarningField->hide();
    return true;
}

void PVLClipboardOverviewVC::saveComposition()
{
    if (!m_compositionItem)
        return;
    const PVLClipPtr clip = std::exchange(m_compositionItem, nullptr);
    // The edit as it is now: the preview while it follows, else the text kept when
    // another clip was selected (never that other clip's text).
    const PVLAttributedString text = m_compositionFollowing
        ? PVLAttributedString::fromDocument(*m_detailTextView->document())
        : clip->tempAttributedString.value_or(PVLAttributedString());
    m_compositionFollowing = false;
    clip->tempAttributedString.reset();
    const QByteArray rtf = PVLRTFWriter::write(text);
    pvl::PasteboardItem item;
    // Rich text with attachments is kept as RTF bytes under its own type.
    item.setDataForType(rtf, QLatin1String(Pasteboard::kRTFD));
    item.setDataForType(rtf, QLatin1String(Pasteboard::kRTF));
    item.setStringForType(text.text, QLatin1String(Pasteboard::kPlainText));
    if (!m_manager.store().storeComposition(clip, {item}, text.text, pvl::clock().currentDateTime()))
        PVLLog(QLatin1String(PVLClipboardCoreData::kLogTag), "the edited clip could not be saved");
    m_attributedStringsForCells.remove(clip->uuid);
}
