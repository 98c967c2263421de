#pragma once

#include "legacyprefs/PVLSheet.h"
#include "platform/core/Clock.h"

#include <QObject>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <memory>

class Gesture;

namespace pvl {
class InputTap;
}

// The sheet of "Move Mouse To Position" (153): the target point and the base it is
// measured from. While it is open it shows the live pointer position, measured from the
// base, every 0.07 s, and a press of the space bar copies it into the X and Y fields:
// in the program's own windows a local event filter takes the key (and swallows it, so
// no field types a blank); with another application in front the listen-only key stream
// of the event taps reports it. The live position only reads frames, it never raises or
// activates a window, and the key stream is read for the space bar alone while the sheet
// is open. Timer, filter and tap go on every way the sheet ends. Saving writes the row
// (launchPath, additionalInteger, action 153, an empty shortcut); its opener saves.
class MoveMouseToPositionWindowController : public QObject, public PVLSheetModel
{
public:
    static inline const QString kClassName = QStringLiteral("MoveMouseToPositionWindowController");
    static inline const QString kPositionDropdown = QStringLiteral("positionDropdown");
    static inline const QString kXField = QStringLiteral("xField");
    static inline const QString kYField = QStringLiteral("yField");
    static inline const QString kCurrentPositionLabel = QStringLiteral("currentPositionLabel");
    static constexpr double kTimerInterval = 0.07;
    static constexpr int kSpaceKeyCode = 49;
    static constexpr qint64 kFirstHiddenBase = 6;

    // The pointer and the focused window's frame, both in top-left screen coordinates.
    using PointerSource = std::function<QPointF()>;
    using FrameSource = std::function<QRectF()>;

    MoveMouseToPositionWindowController();
    ~MoveMouseToPositionWindowController() override;

    // The live position for a base: the pointer m measured from the frame r. Bases 6 and
    // up show m and set *hidden.
    static QPointF livePosition(qint64 base, const QPointF& m, const QRectF& r, bool* hidden = nullptr);
    // The focused window's frame as the desktop reports it, read only; for the program's
    // own windows the window the sheet is shown on. The zero rectangle without one.
    static QRectF focusedWindowFrame();

    // ---- PVLSheetModel
    QString className() const override { return kClassName; }
    PVLSheetDescription description() const override;
    // initWithGesture: and windowDidLoad (timer, filter and key stream start).
    void loadFromRow(Gesture* row) override;
    void saveIntoRow(Gesture* row) const override;
    QVariant fieldValue(const QString& id) const override;
    void setFieldValue(const QString& id, const QVariant& value) override;
    void confirm() override;

    // ---- properties
    Gesture* gesture = nullptr;
    qint64 positionBase = 0;
    QString positionString;
    QPointF tempPosition;
    qint64 hidePosition = 0;
    QString xField;
    QString yField;
    QString currentPositionLabel;

    // Where pointer and frame come from (tests give fakes before loadFromRow).
    PointerSource pointerSource;
    FrameSource frameSource;

    // ---- operations
    void windowDidLoad();
    void updateMousePosition();
    void putCurrentPositionInTextFields();
    void toggleRelativePosition(qint64 base);
    void removeMonitors();
    bool monitorsInstalled() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void sheetDidEnd(int code) override;

private:
    void installMonitors();

    pvl::Timer m_mouseMoveTimer;
    bool m_localMonitor = false;
    std::shared_ptr<pvl::InputTap> m_globalMonitor;
};
