#pragma once

#include "input/mouse/PVLExistingDrawing.h"

#include <QDialog>

#include <memory>

class Gesture;
class PVLDrawingNeighbours;
class PVLGestureDrawView;
class PVLScalingBezierPathView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSlider;

// The sheet in which the user records the shape of a drawing trigger: draws one or more
// variations, names the drawing, chooses whether the direction matters and how certain
// the recognition must be, or picks a drawing that exists already. Saving writes the
// drawing into the trigger's Trait (shared by every trigger saved under that name), makes
// the row a drawing trigger, saves the store and has the overlay register its templates
// again.
class PVLMouseGestureRecorder : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kSaved = 1;
    static constexpr int kCancelled = -1;

    // initWithGesture: the row being edited (none: the recorder alone).
    PVLMouseGestureRecorder(PVLDrawingNeighbours& neighbours, Gesture* gesture, QWidget* parent = nullptr);
    ~PVLMouseGestureRecorder() override;

    // Centres the sheet on the pointer, shows it and starts recording.
    void showWindow();
    // Loads the existing drawings and selects the row's drawing (or the new one); the
    // selection follows once the queued fetch has run.
    void windowDidLoad();
    void loadExistingDrawings();
    void selectDrawing(const std::shared_ptr<PVLExistingDrawing>& drawing);
    void resetCurrentDrawing();
    void storeDrawing();
    // Refuses (with a message) an empty name and a drawing without a usable variation;
    // otherwise writes the drawing and ends the sheet with kSaved.
    bool save();
    void cancel();
    void makeMini();
    void didFinishDrawing();

    // ---- state
    Gesture* gesture() const { return m_gesture; }
    double requiredCertainty() const { return m_requiredCertainty; }
    bool drawingDirectionShouldNotMatter() const { return m_drawingDirectionShouldNotMatter; }
    QString scribbleName() const { return m_scribbleName; }
    const QList<std::shared_ptr<PVLExistingDrawing>>& existingDrawings() const { return m_existingDrawings; }
    std::shared_ptr<PVLExistingDrawing> selectedDrawing() const;
    int returnCode() const { return m_returnCode; }

    // ---- controls
    PVLGestureDrawView* drawView() const { return m_drawView; }
    QLineEdit* gestureNameField() const { return m_gestureNameField; }
    QSlider* certaintySlider() const { return m_certaintySlider; }
    QCheckBox* drawingDirectionCheckbox() const { return m_drawingDirectionCheckbox; }
    QListWidget* collectionView() const { return m_collectionView; }
    QPushButton* addVariationButton() const { return m_addVariationButton; }
    QPushButton* finishSaveButton() const { return m_finishSaveButton; }
    PVLScalingBezierPathView* lastRecordedPath() const { return m_lastRecordedPath; }
    // The slider's value as a certainty (0 .. 1 in steps of 0.01).
    double sliderCertainty() const;
    void setSliderCertainty(double certainty);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void applyButtonFonts();
    void showLastVariation();
    void endSheet(int code);
    void addCollectionItem(const std::shared_ptr<PVLExistingDrawing>& drawing);
    void refuse(const QString& message, const QString& informative);

    PVLDrawingNeighbours& m_n;
    Gesture* m_gesture = nullptr;
    double m_requiredCertainty = 0.7;
    bool m_drawingDirectionShouldNotMatter = false;
    QString m_scribbleName;
    std::shared_ptr<PVLExistingDrawing> m_createdDrawingGesture;
    std::shared_ptr<PVLExistingDrawing> m_shouldSelect;
    QList<std::shared_ptr<PVLExistingDrawing>> m_existingDrawings;
    int m_returnCode = 0;
    bool m_ended = false;

    PVLGestureDrawView* m_drawView = nullptr;
    QListWidget* m_collectionView = nullptr;
    QLineEdit* m_gestureNameField = nullptr;
    QSlider* m_certaintySlider = nullptr;
    QCheckBox* m_drawingDirectionCheckbox = nullptr;
    QLabel* m_infoLabel = nullptr;
    QLabel* m_lastStoredVariationLabel = nullptr;
    PVLScalingBezierPathView* m_lastRecordedPath = nullptr;
    PVLScalingBezierPathView* m_scalingView = nullptr;
    QPushButton* m_addGestureButton = nullptr;
    QPushButton* m_addVariationButton = nullptr;
    QPushButton* m_finishSaveButton = nullptr;
    QPushButton* m_cancel = nullptr;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
