/*
 * Runs the dialog in which a shape is drawn, named and written to the store. The draw view holds
 * the current drawing and stroke, and the list offers a blank entry followed by the drawings
 * fetched from the store; picking a row makes that drawing the draw view's current one. Store
 * Variation adds the stroke to the drawing, and save does the same before it checks the result and
 * writes a Trait. Loading is split over two queued steps, the fetch first and the selection after
 * it. Each way out passes through endSheet, which acts only once.
 */
#include "input/mouse/PVLMouseGestureRecorder.h"

#include "app/PVLLog.h"
#include "app/ui/PVLScalingBezierPathView.h"
#include "app/ui/PVLScreenFit.h"
#include "input/mouse/HLVStrokeController.h"
#include "input/mouse/PVLDrawingArchive.h"
#include "input/mouse/PVLDrawingNeighbours.h"
#include "input/mouse/PVLGestureDrawView.h"
#include "model/Gesture.h"
#include "model/Trait.h"
#include "platform/core/MainThread.h"
#include "platform/desktop/Desktop.h"
#include "platform/store/ObjectContext.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

constexpr qint64 kDrawingTrigger = 620;
constexpr qint64 kDrawingClass = 1000;
constexpr int kSliderSteps = 100;
// The time after the recorder is decorated in which the window manager's placing of it
// is still brought back onto the screen (nothing else moves it then).
constexpr double kSettleSeconds = 1.5;
const QSize kItemSize(176, 90);

} // namespace

PVLMouseGestureRecorder::PVLMouseGestureRecorder(PVLDrawingNeighbours& neighbours, Gesture* gesture, QWidget* parent)
    : QDialog(parent), m_n(neighbours), m_gesture(gesture)
{
    setObjectName(QStringLiteral("PVLMouseGestureRecorder"));
    setWindowTitle(tr("Record Drawing"));
    resize(720, 560);

    m_drawView = new PVLGestureDrawView(neighbours, true, this);
    m_drawView->setMinimumSize(400, 300);
    m_drawView->setAccessibleName(tr("Drawing Area"));
    m_drawView->didFinishDrawing = [this] { didFinishDrawing(); };
    m_collectionView = new QListWidget(this);
    m_collectionView->setViewMode(QListView::IconMode);
    m_collectionView->setFlow(QListView::LeftToRight);
    // This comes to 120, ten more than the height of 110 that addCollectionItem asks for per item.
    m_collectionView->setFixedHeight(kItemSize.height() + 30);
    m_gestureNameField = new QLineEdit(this);
    m_gestureNameField->setPlaceholderText(tr("Drawing name"));
    m_gestureNameField->setAccessibleName(tr("Drawing Name"));
    m_certaintySlider = new QSlider(Qt::Horizontal, this);
    m_certaintySlider->setRange(0, kSliderSteps);
    m_drawingDirectionCheckbox = new QCheckBox(tr("Drawing direction does not matter"), this);
    m_infoLabel = new QLabel(tr("Draw the shape with the mouse button held, then store it as a variation."), this);
    m_lastStoredVariationLabel = new QLabel(tr("Last stored variation:"), this);
    m_lastStoredVariationLabel->hide();
    m_lastRecordedPath = new PVLScalingBezierPathView(this);
    m_lastRecordedPath->setFixedSize(kItemSize);
    m_lastRecordedPath->hide();
    m_scalingView = new PVLScalingBezierPathView(this);
    m_scalingView->setFixedSize(kItemSize);
    m_addGestureButton = new QPushButton(tr("Finish & Save Gesture"), this);
    m_addVariationButton = new QPushButton(tr("Store Variation"), this);
    m_finishSaveButton = new QPushButton(tr("Save"), this);
    m_cancel = new QPushButton(tr("Cancel"), this);
    auto* reset = new QPushButton(tr("Reset"), this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_collectionView);
    layout->addWidget(m_lastStoredVariationLabel);
    layout->addWidget(m_lastRecordedPath);
    layout->addWidget(m_infoLabel);
    layout->addWidget(m_drawView, 1);
    auto* settings = new QHBoxLayout;
    settings->addWidget(m_gestureNameField, 1);
    settings->addWidget(new QLabel(tr("Certainty:"), this));
    settings->addWidget(m_certaintySlider, 1);
    settings->addWidget(m_drawingDirectionCheckbox);
    layout->addLayout(settings);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_scalingView);
    buttons->addStretch(1);
    buttons->addWidget(reset);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_addVariationButton);
    buttons->addWidget(m_finishSaveButton);
    layout->addLayout(buttons);

    connect(m_addVariationButton, &QPushButton::clicked, this, [this] { storeDrawing(); });
    connect(m_finishSaveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(m_addGestureButton, &QPushButton::clicked, this, [this] { save(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(reset, &QPushButton::clicked, this, [this] { resetCurrentDrawing(); });
    // Clearing the list can report row -1, and rows count only as far as m_existingDrawings
    // reaches, so both ends are checked before the lookup.
    connect(m_collectionView, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < m_existingDrawings.size())
            selectDrawing(m_existingDrawings.at(row));
    });
    // This button is in no layout and stays hidden, although it is wired to save() and
    // selectDrawing still sets its text.
    m_addGestureButton->hide();

    // initWithGesture: the row's drawing is selected when the sheet opens.
    Trait* trait = gesture ? gesture->trait() : nullptr;
    // A trait without a stored path has nothing to select, so the sheet then opens on the blank
    // entry. Its certainty and direction are still taken over below; with no trait the defaults
    // stay, 0.7 and a direction that matters.
    if (trait && !trait->bezierPath().isEmpty())
        m_shouldSelect = PVLExistingDrawing::initWithTrait(trait);
    if (trait) {
        m_requiredCertainty = trait->leaveRSSI().toDouble();
        m_drawingDirectionShouldNotMatter = trait->comeRSSI().toInt() != 0;
    }
    windowDidLoad();
}

PVLMouseGestureRecorder::~PVLMouseGestureRecorder() = default;

double PVLMouseGestureRecorder::sliderCertainty() const
{
    return double(m_certaintySlider->value()) / kSliderSteps;
}

void PVLMouseGestureRecorder::setSliderCertainty(double certainty)
{
    // Rounding is needed because the product can fall just short of a step: 0.29 * 100 is slightly
    // less than 29 in a double, and plain truncation would put the slider on 28.
    m_certaintySlider->setValue(int(std::lround(certainty * kSliderSteps)));
}

std::shared_ptr<PVLExistingDrawing> PVLMouseGestureRecorder::selectedDrawing() const
{
    // With no current row this is -1 and the result is null.
    const int row = m_collectionView->currentRow();
    return row >= 0 && row < m_existingDrawings.size() ? m_existingDrawings.at(row) : nullptr;
}

void PVLMouseGestureRecorder::showWindow()
{
    // For a window of 720 by 560 and a pointer at (1000, 600) the top left corner goes to (640,
    // 320), before the correction below.
    const QPointF pointer = pvl::desktop().pointerLocation();
    move(int(pointer.x() - width() / 2.0), int(pointer.y() - height() / 2.0));
    // Around the pointer, but all of it on the screen: a pointer near an edge would put
    // part of the recorder, or its title bar, off the screen.
    PVLScreenFit::keepOnScreen(this, {}, kSettleSeconds);
    setObjectName(QStringLiteral("RecordWindow"));
    show();
    m_drawView->update();
    m_drawView->startRecording();
}

void PVLMouseGestureRecorder::windowDidLoad()
{
    loadExistingDrawings();
    // After the queued fetch of the existing drawings.
    pvl::MainThread::post([this, alive = std::weak_ptr<int>(m_alive)] {
        if (!alive.lock())
            return;
        m_drawingDirectionCheckbox->setChecked(m_drawingDirectionShouldNotMatter);
        setSliderCertainty(m_requiredCertainty);
        if (!m_shouldSelect) {
            m_collectionView->setCurrentRow(0);
            return;
        }
        // Drawings are matched by name, the key save() also uses. If the name is not in the list,
        // the blank entry chosen by loadExistingDrawings stays current in the draw view.
        for (qsizetype i = 0; i < m_existingDrawings.size(); ++i) {
            if (m_existingDrawings.at(i)->name == m_shouldSelect->name) {
                m_collectionView->setCurrentRow(int(i));
                // Called directly as well, because setCurrentRow sends no change signal when the
                // row is already current.
                selectDrawing(m_existingDrawings.at(i));
                break;
            }
        }
        showLastVariation();
    });
}

void PVLMouseGestureRecorder::loadExistingDrawings()
{
    // The drawings are emptied before the list, so a row change sent while the list clears finds
    // no drawing to select.
    m_existingDrawings.clear();
    m_collectionView->clear();
    // The blank entry is added at once, so it is always row 0 and the draw view has a drawing
    // before the queued fetch has run.
    auto fresh = std::make_shared<PVLExistingDrawing>(tr("New Drawing"));
    addCollectionItem(fresh);
    selectDrawing(fresh);
    pvl::MainThread::post([this, alive = std::weak_ptr<int>(m_alive)] {
        pvl::ObjectContext* store = alive.lock() ? m_n.managedObjectContext() : nullptr;
        if (!store)
            return;
        const QList<Trait*> traits = store->fetch<Trait>(
            pvl::FetchRequest(Trait::entityName(), pvl::Predicate::fromFormat(QStringLiteral("bezierPath != nil"))));
        for (Trait* t : traits) {
            const QList<Gesture*> rows = t->assignedTo();
            // Only the first assigned row decides whether the trait belongs to a drawing trigger;
            // a trait that no row uses is left out.
            if (!rows.isEmpty() && rows.first()->isTouchpad() == kDrawingClass)
                addCollectionItem(PVLExistingDrawing::initWithTrait(t));
        }
    });
}

void PVLMouseGestureRecorder::addCollectionItem(const std::shared_ptr<PVLExistingDrawing>& drawing)
{
    // Row i of the list stands for entry i of m_existingDrawings. Both are appended here and
    // cleared together in loadExistingDrawings; sorting or removing in just one of them would make
    // a click select the wrong drawing.
    m_existingDrawings.append(drawing);
    auto* item = new QListWidgetItem(drawing->name, m_collectionView);
    item->setSizeHint(kItemSize + QSize(0, 20));
    auto* preview = new PVLScalingBezierPathView;
    preview->setFixedSize(kItemSize);
    if (!drawing->paths.isEmpty())
        preview->setBezierPath(drawing->paths.first());
    m_collectionView->setItemWidget(item, preview);
}

void PVLMouseGestureRecorder::selectDrawing(const std::shared_ptr<PVLExistingDrawing>& drawing)
{
    // This comes first because applyButtonFonts reads the drawing back from the draw view.
    m_drawView->setCurrentDrawing(drawing);
    // A path with fewer than two elements holds no line, so the drawing counts as new and the name
    // field is left empty instead of showing its placeholder name.
    const bool isNew = !drawing || drawing->paths.isEmpty() || drawing->paths.first().elementCount() < 2;
    m_gestureNameField->setText(isNew ? QString() : drawing->name);
    m_addGestureButton->setText(tr("Finish & Save Gesture"));
    applyButtonFonts();
    const bool hasVariations = drawing && !drawing->paths.isEmpty();
    m_addVariationButton->setEnabled(hasVariations);
    m_finishSaveButton->setEnabled(hasVariations);
    m_drawView->update();
}

// Moves the emphasis from storing to saving once the drawing has at least two variations. With
// fewer it returns early and leaves the fonts as they are, so a bold Save button is not set back.
void PVLMouseGestureRecorder::applyButtonFonts()
{
    const std::shared_ptr<PVLExistingDrawing> drawing = m_drawView->currentDrawing();
    if (!drawing || drawing->paths.size() <= 1)
        return;
    QFont bold = m_finishSaveButton->font();
    bold.setBold(true);
    bold.setPointSize(12);
    m_finishSaveButton->setFont(bold);
    QFont plain = m_addVariationButton->font();
    plain.setBold(false);
    plain.setPointSize(12);
    m_addVariationButton->setFont(plain);
}

// Shows the stroke just drawn, or the drawing's last stored variation when there is no stroke. The
// list is hidden from here on, so another drawing can no longer be picked in this sheet.
void PVLMouseGestureRecorder::showLastVariation()
{
    m_lastStoredVariationLabel->show();
    m_collectionView->hide();
    m_lastRecordedPath->show();
    const auto& stroke = m_drawView->currentPath();
    const std::shared_ptr<PVLExistingDrawing> drawing = m_drawView->currentDrawing();
    if (stroke && !stroke->isEmpty())
        m_lastRecordedPath->setBezierPath(*stroke);
    else if (drawing && !drawing->paths.isEmpty())
        m_lastRecordedPath->setBezierPath(drawing->paths.last());
}

void PVLMouseGestureRecorder::resetCurrentDrawing()
{
    m_drawView->resetCurrentStroke();
}

void PVLMouseGestureRecorder::didFinishDrawing()
{
    m_addVariationButton->setEnabled(true);
    m_finishSaveButton->setEnabled(true);
}

void PVLMouseGestureRecorder::makeMini()
{
    if (const auto& stroke = m_drawView->currentPath())
        m_scalingView->setBezierPath(*stroke);
}

void PVLMouseGestureRecorder::storeDrawing()
{
    // The fonts and the preview are done before the stroke is stored, so the preview shows the
    // stroke still held by the draw view and the font check counts only the variations stored
    // earlier.
    applyButtonFonts();
    showLastVariation();
    m_drawView->storeCurrentDrawing();
}

void PVLMouseGestureRecorder::refuse(const QString& message, const QString& informative)
{
    pvl::AlertRequest alert;
    alert.messageText = message;
    alert.informativeText = informative;
    alert.buttons = {QStringLiteral("OK")};
    pvl::desktop().runModalAlert(alert);
}

bool PVLMouseGestureRecorder::save()
{
    if (m_gestureNameField->text().isEmpty()) {
        refuse(QStringLiteral("Enter Name"),
               QStringLiteral("Please enter a unique name for your drawing (existing "
                              "drawings with the same name will be overriden)"));
        return false;
    }
    // Stores a stroke that the user drew but did not store, so that pressing Save alone is enough.
    storeDrawing();
    m_drawingDirectionShouldNotMatter = m_drawingDirectionCheckbox->isChecked();
    m_requiredCertainty = sliderCertainty();
    m_scribbleName = m_gestureNameField->text();
    const std::shared_ptr<PVLExistingDrawing> drawing = m_drawView->currentDrawing();
    // Only a usable drawing is kept here; the shared pointer then holds it for the writing below.
    if (drawing && drawing->hasUsableFirstVariation())
        m_createdDrawingGesture = drawing;
    // Without a usable variation the save would store a drawing that can never be
    // recognised, and under an existing name it would wipe that drawing's variations:
    // the sheet stays open and says why.
    if (!m_createdDrawingGesture || !m_createdDrawingGesture->hasUsableFirstVariation()) {
        PVLLog("DRAW", "error, here should be an alert");
        refuse(tr("No Drawing"), tr("Draw the shape in the drawing area and store it before saving."));
        return false;
    }
    pvl::ObjectContext* store = m_n.managedObjectContext();
    if (!store) {
        refuse(tr("Not Saved"), tr("The configuration is not available."));
        return false;
    }
    // All refusals stand above this line: the dialog is already reported as accepted here, before
    // the Trait is written, so a new check that can return false belongs before it.
    endSheet(kSaved);

    const QByteArray data = PVLDrawingArchive::archivedPaths(m_createdDrawingGesture->paths);
    const QList<Trait*> existing = store->fetch<Trait>(pvl::FetchRequest(
        Trait::entityName(), pvl::Predicate::fromFormat(QStringLiteral("bezierName == %@"), {m_scribbleName})));
    // The name is the key: a Trait already stored under it is reused and overwritten, otherwise a
    // new one is inserted.
    Trait* trait = existing.isEmpty() ? store->insert<Trait>() : existing.first();
    trait->setBezierName(m_scribbleName);
    trait->setComeRSSI(QString::number(m_drawingDirectionShouldNotMatter ? 1 : 0));
    // The certainty is kept as text, so a slider at 85 gives "0.850000"; the constructor reads
    // that back as 0.85 and the slider returns to 85.
    trait->setLeaveRSSI(QString::number(m_requiredCertainty, 'f', 6));
    trait->setBezierPath(data);
    // Without a row the drawing is still saved under its name, but no trigger is changed.
    if (m_gesture) {
        m_gesture->setTrait(trait);
        m_gesture->setGestureType(kDrawingTrigger);
    }
    m_n.saveAction();
    if (HLVStrokeController* overlay = HLVStrokeController::sharedInstance())
        overlay->unregisterAllNotNeededForCurrentApp();
    return true;
}

void PVLMouseGestureRecorder::cancel()
{
    endSheet(kCancelled);
}

void PVLMouseGestureRecorder::endSheet(int code)
{
    if (m_ended)
        return;
    // Set before done(), so that a nested or later call, such as the one from closeEvent, returns
    // at once and cannot replace the first return code.
    m_ended = true;
    m_returnCode = code;
    if (m_drawView->started())
        m_drawView->cancelRecording();
    // QDialog's own result only knows accepted or rejected; returnCode() keeps the 1 or -1, and
    // stays 0 until the sheet has ended.
    done(code == kSaved ? QDialog::Accepted : QDialog::Rejected);
    hide();
}

// After a save the cancel below changes nothing, because endSheet has already run.
void PVLMouseGestureRecorder::closeEvent(QCloseEvent* event)
{
    // Closing the sheet any other way cancels it.
    cancel();
    QDialog::closeEvent(event);
}
