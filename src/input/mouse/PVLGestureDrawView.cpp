/*
 * Collects pointer positions into a stroke, paints it, and either matches it against the
 * registered templates or leaves it to the recorder. Positions come from
 * mouseMovedToGlobalPosition, which counts them under a mutex and posts them to the main thread,
 * or straight from the recorder's mouse events; both end in addGlobalPositionMT. startRecordingMT
 * has to run first, since positions extend no stroke while m_started is false. stopRecordingMT
 * ends the session by recognising the stroke or calling didFinishDrawing. Posted work holds a weak
 * reference to m_alive and does nothing once the view is gone.
 */
#include "input/mouse/PVLGestureDrawView.h"

#include "app/PVLLog.h"
#include "app/ui/PVLOverlayShape.h"
#include "input/mouse/PVLDrawingArchive.h"
#include "input/mouse/PVLDrawingNeighbours.h"
#include "model/Trait.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ObjectContext.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

constexpr const char* kTag = "DRAW";
const char* const kStopRecordingMouseGesture = "PVLStopRecordingMouseGesture";
// A stroke with more path elements than this has moved (else the press was a click).
constexpr int kMovedElements = 5;
// Below this minimum score (or without one) a drawing needs this score.
constexpr double kLowestMinimumScore = 0.2;
constexpr double kDefaultMinimumScore = 0.7;
constexpr double kStartPointDiameter = 14;
constexpr double kPreviewInsetFraction = 0.2;
constexpr double kPreviewStartRadius = 10;
const QColor kRecorderBackground(255, 255, 255, int(0.9 * 255));

QString scoreText(float score)
{
    return QString::number(double(score), 'f', 6);
}

} // namespace

PVLGestureDrawView::PVLGestureDrawView(PVLDrawingNeighbours& neighbours, bool inRecorder, QWidget* parent)
    : QWidget(parent),
      m_n(neighbours),
      m_inRecorder(inRecorder),
      m_templates(VellocRTemplatesNew()),
      m_options(VellocROptionsNew())
{
    setObjectName(inRecorder ? QLatin1String(kRecorderIdentifier) : QStringLiteral("GestureDrawView"));
    setMouseTracking(inRecorder);
    pvl::NotificationCenter& center = pvl::NotificationCenter::defaultCenter();
    // The callbacks capture this, so their registrations are kept in m_observers and the
    // destructor clears that list before anything else.
    const auto observe = [&](const char* name, std::function<void()> fn) {
        const pvl::ObserverId id =
            center.addObserver(QLatin1String(name), nullptr, [fn = std::move(fn)](const pvl::Notification&) { fn(); });
        m_observers.emplace_back(center, id);
    };
    if (inRecorder)
        observe(kStopRecordingMouseGesture, [this] { stopRecording(); });
    observe(pvl::UserDefaults::didChangeNotification, [this] { userDefaultsChanged(); });
    // The colour is loaded separately: userDefaultsChanged reads the width and the switches but
    // not the colour, so a new colour needs a call to updateStrokeColor.
    updateStrokeColor();
    userDefaultsChanged();
}

PVLGestureDrawView::~PVLGestureDrawView()
{
    m_observers.clear();
    // A recording that is still running has left this view as the delegate; without the reset the
    // neighbours would keep a pointer to a destroyed object.
    if (m_started)
        m_n.setDrawViewDelegate(nullptr);
    VellocROptionsDelete(m_options);
    VellocRTemplatesDelete(m_templates);
}

void PVLGestureDrawView::userDefaultsChanged()
{
    const pvl::UserDefaults& d = pvl::UserDefaults::standard();
    m_neverHighlightImmediately = d.boolForKey(QStringLiteral("PVLDrawingsNeverHighlightWithoutMoving"));
    m_strokeWidth = d.doubleForKey(QStringLiteral("PVLDrawingStrokeWidth"));
    m_restoreMousePosition = d.boolForKey(QStringLiteral("PVLDrawingsRestoreMousePosition"));
    m_drawStartPoint = d.boolForKey(QStringLiteral("PVLDrawingsHighlightStartPoint"));
}

void PVLGestureDrawView::updateStrokeColor()
{
    m_strokeColor = PVLDrawingArchive::colorForKey(QStringLiteral("PVLDrawingStrokeColor"), Qt::red);
    update();
}

// ---- recording -----------------------------------------------------------------------------

void PVLGestureDrawView::startRecording()
{
    // A stroke that was opened but has no line yet counts as empty and does not block a new start.
    if (m_currentPath && !m_currentPath->isEmpty())
        return;
    if (pvl::MainThread::isMainThread())
        startRecordingMT();
    else
        pvl::MainThread::post([this, alive = std::weak_ptr<int>(m_alive)] {
            if (alive.lock())
                startRecordingMT();
        });
}

void PVLGestureDrawView::startRecordingMT()
{
    PVLLog(kTag, "start recording");
    // The view becomes the delegate before the event taps are enabled, so that their positions
    // have a receiver. stopRecordingMT goes the other way and gives up the delegate last.
    m_n.setDrawViewDelegate(this);
    m_n.enableEventTapMouseMoved();
    m_n.enableEventTapMouseDragged();
    m_currentPath.reset();
    m_lastGlobal.reset();
    {
        // These counters belong to one stroke; left over from the previous one, they would make
        // hasMoved() report movement for a plain click.
        std::lock_guard lock(m_queuedMutex);
        m_lastQueued.reset();
        m_changedQueued = 0;
    }
    m_started = true;
    // Decided anew for every recording, and before extendShape, which returns at once while
    // m_shaped is false. The recorder is never shaped.
    m_shaped = !m_inRecorder && PVLOverlayShape::needed();
    extendShape(std::nullopt);
    update();
    m_n.setIsRecordingMouseGesture(true);
}

void PVLGestureDrawView::stopRecording()
{
    // Posted even when the caller is already on the main thread, so the stop queues behind
    // positions posted earlier and they still join the stroke.
    pvl::MainThread::post([this, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.lock())
            stopRecordingMT();
    });
}

void PVLGestureDrawView::stopRecordingMT()
{
    // Makes a second stop harmless, for example a release in the recorder after the recording was
    // already ended by the notification.
    if (!m_started)
        return;
    if (m_inRecorder) {
        // The stroke stays in m_currentPath here, because the recorder may still store it with
        // storeCurrentDrawing.
        if (didFinishDrawing)
            didFinishDrawing();
    } else {
        // Recognition reads m_currentPath, so it has to come before the reset.
        recognizeUnistroke();
        m_currentPath.reset();
        // The point (-100, -100) stands for "no start point"; paintEvent and extendShape compare
        // against exactly this value.
        m_startPoint = QPointF(-100, -100);
        extendShape(std::nullopt);
        update();
    }
    m_n.setIsRecordingMouseGesture(false);
    m_n.disableEventTapMouseMoved();
    m_n.setDrawViewDelegate(nullptr);
    m_started = false;
}

void PVLGestureDrawView::cancelRecording()
{
    // With the stroke gone, recognizeUnistroke leaves at its "no stroke" branch. The
    // beforeRecognition and didFinishDrawing callbacks still run as for a normal stop.
    m_currentPath.reset();
    stopRecordingMT();
}

void PVLGestureDrawView::mouseMovedToGlobalPosition(QPointF position)
{
    {
        std::lock_guard lock(m_queuedMutex);
        // Compared with the last queued position, not the last applied one, so a resting pointer
        // that reports the same place repeatedly adds nothing to the count.
        if (!m_lastQueued || *m_lastQueued != position)
            ++m_changedQueued;
        m_lastQueued = position;
    }
    pvl::MainThread::post([this, position, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.lock())
            addGlobalPositionMT(position);
    });
}

void PVLGestureDrawView::addGlobalPositionMT(QPointF position)
{
    // The comparison uses global coordinates, so it does not depend on where the view currently
    // lies. The position is remembered even when no recording runs.
    const bool changed = !m_lastGlobal || *m_lastGlobal != position;
    m_lastGlobal = position;
    const QPointF local = mapFromGlobal(position);
    if (m_started) {
        // Four different positions A, B, C, D give four elements: A only creates the path, B adds
        // a move and a line, C and D add one line each.
        if (!m_currentPath) {
            m_currentPath.emplace();
        } else if (changed) {
            if (m_currentPath->elementCount() == 0) {
                m_startPoint = local;
                m_currentPath->moveTo(local);
            }
            m_currentPath->lineTo(local);
            extendShape(QLineF(m_lastPoint, local));
            update();
        }
    }
    // Stored last because extendShape above needs the previous point as the start of the segment.
    m_lastPoint = local;
}

bool PVLGestureDrawView::hasMoved() const
{
    // The first changed position opens the stroke, each later one adds an element (the
    // second two): as many elements as changed positions once the queue has run.
    std::lock_guard lock(m_queuedMutex);
    // Five changed positions still pass for a click; the sixth is movement, whether it was applied
    // to the path or is still waiting in the queue.
    return (m_currentPath && m_currentPath->elementCount() > kMovedElements) || m_changedQueued > kMovedElements;
}

bool PVLGestureDrawView::recognizeUnistroke()
{
    // Runs before the templates are read, and also when there turns out to be no stroke.
    if (beforeRecognition)
        beforeRecognition();
    if (!m_currentPath) {
        PVLLog(kTag, "no drawing matched: no stroke, %1 drawings registered", templateCount());
        return false;
    }
    // The converted points belong to this method and are deleted on both ways out below.
    _VellocRPath* points = pathFromBezierPath(*m_currentPath);
    // A click or a stroke without extent matches nothing; the matcher is not asked.
    _VellocRResult* result = unistrokeRecognizerIsDegenerate(points)
        ? nullptr
        : unistrokeRecognizePathFromTemplates(points, m_templates, m_options);
    if (!result || !result->firstName) {
        // Nothing came near enough to its minimum score (or nothing was there to match).
        PVLLog(kTag, "no drawing matched: %1 positions, %2 drawings registered", int(points->count), templateCount());
        VellocRPathDelete(points);
        VellocRResultDelete(result);
        return false;
    }
    VellocRPathDelete(points);
    const _VellocRResult r = *result;
    VellocRResultDelete(result);
    const QString name = QString::fromStdString(*r.firstName);

    // A stored minimum of 0.3 is used as it is; a stored 0.1, a text that is no number, a failed
    // fetch or an unknown name all leave 0.7.
    double minimum = kDefaultMinimumScore;
    if (pvl::ObjectContext* store = m_n.managedObjectContext()) {
        QString error;
        const QList<Trait*> traits = store->fetch<Trait>(
            pvl::FetchRequest(Trait::entityName(),
                              pvl::Predicate::fromFormat(QStringLiteral("bezierName == %@"), {name})),
            &error);
        bool ok = false;
        const double stored = traits.isEmpty() ? 0 : traits.first()->leaveRSSI().toDouble(&ok);
        if (error.isEmpty() && ok && stored >= kLowestMinimumScore)
            minimum = stored;
    }
    if (double(r.firstScore) < minimum) {
        PVLLog(kTag, "not recognized");
        return false;
    }
    // The finished text is passed as the argument of "%1", which keeps the drawing's name out of
    // the format string.
    if (r.thirdName)
        PVLLog(kTag, "%1",
               QStringLiteral("recognized %1 score %2 | next alternatives would have been: %3 (%4) and %5 (%6)")
                   .arg(name, scoreText(r.firstScore), QString::fromStdString(*r.secondName), scoreText(r.secondScore),
                        QString::fromStdString(*r.thirdName), scoreText(r.thirdScore)));
    else if (r.secondName)
        PVLLog(
            kTag, "%1",
            QStringLiteral("recognized %1 score %2 | next alternatives would have been: %3 (%4) ")
                .arg(name, scoreText(r.firstScore), QString::fromStdString(*r.secondName), scoreText(r.secondScore)));
    else
        PVLLog(kTag, "%1", QStringLiteral("recognized %1 score %2  ").arg(name, scoreText(r.firstScore)));
    m_n.performDrawingTrigger(name);
    return true;
}

// ---- templates -----------------------------------------------------------------------------

void PVLGestureDrawView::registerUnistrokeWithName(const QString& name, const QPainterPath& path, bool bidirectional,
                                                   double requiredScore)
{
    // The options object is shared by all registrations, so the score has to be in place before
    // the calls to VellocRTemplatesAdd that receive it.
    m_options->requiredScore = float(requiredScore);
    if (name.isEmpty() || path.isEmpty())
        return;
    const QByteArray utf8 = name.toUtf8();
    _VellocRPath* points = pathFromBezierPath(path);
    VellocRTemplatesAdd(m_templates, utf8.constData(), points, m_options);
    // The same points are added a second time in reverse order under the same name, so a stroke
    // drawn from the other end leads to the same drawing.
    if (bidirectional) {
        VellocRPathReverse(points);
        VellocRTemplatesAdd(m_templates, utf8.constData(), points, m_options);
    }
    VellocRPathDelete(points);
}

void PVLGestureDrawView::unregisterAll()
{
    // Replaces the whole collection; the options object stays. A pointer to the old templates must
    // not be used after this.
    VellocRTemplatesDelete(m_templates);
    m_templates = VellocRTemplatesNew();
}

// An empty path still asks for room for one point and comes back without any points.
_VellocRPath* PVLGestureDrawView::pathFromBezierPath(const QPainterPath& path)
{
    // Qt keeps a curve as one CurveTo element (the first control point) followed by two
    // data elements (the second control point and the end point); quadratic curves are
    // stored as cubic ones. Every element therefore adds its point.
    _VellocRPath* points = VellocRPathNewWithSize(uint32_t(std::max(path.elementCount(), 1)));
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        VellocRPathAddPoint(points, float(e.x), float(e.y));
    }
    return points;
}

// ---- the drawing recorder -------------------------------------------------------------------

void PVLGestureDrawView::setCurrentDrawing(std::shared_ptr<PVLExistingDrawing> drawing)
{
    m_currentDrawing = std::move(drawing);
    update();
}

void PVLGestureDrawView::storeCurrentDrawing()
{
    // Both members now share one object, so the variation added below shows up in the stored
    // drawing too. A stored drawing also switches off the preview in paintEvent. Without a current
    // drawing the stored one becomes null.
    m_storedCreatedDrawing = m_currentDrawing;
    if (m_currentDrawing) {
        // addPaths drops strokes of fewer than three elements, so a click in the recorder adds no
        // variation although it leaves a path.
        if (m_currentPath)
            m_currentDrawing->addPaths({*m_currentPath});
        else if (!m_currentDrawing->paths.isEmpty())
            PVLLog(kTag, "adding to existing gesture");
    }
    resetCurrentStroke();
}

void PVLGestureDrawView::resetCurrentStroke()
{
    m_currentPath.reset();
    m_startPoint = QPointF(-100, -100);
    update();
}

void PVLGestureDrawView::mousePressEvent(QMouseEvent* event)
{
    if (!m_inRecorder)
        return QWidget::mousePressEvent(event);
    m_currentPath.reset();
    // Called directly and not through startRecording, so that the recording is already running
    // when the next line adds the press position.
    startRecordingMT();
    // The press is the stroke's first position (the first call only opens the stroke).
    addGlobalPositionMT(event->globalPosition());
    // Without forgetting the last position the second call would see no change and add nothing.
    // With it, a press leaves a move and a line to the same point, two elements in all.
    m_lastGlobal.reset();
    addGlobalPositionMT(event->globalPosition());
}

void PVLGestureDrawView::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking is on in the recorder, so moves also arrive with no button held; m_started
    // keeps them out of the stroke.
    if (m_inRecorder && m_started)
        addGlobalPositionMT(event->globalPosition());
    QWidget::mouseMoveEvent(event);
}

void PVLGestureDrawView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_inRecorder)
        return QWidget::mouseReleaseEvent(event);
    stopRecordingMT();
}

// ---- drawing -------------------------------------------------------------------------------

bool PVLGestureDrawView::highlighted() const
{
    // A path that was opened but has no elements yet does not count, so the overlay is not tinted
    // before the pointer moves unless immediate highlighting applies.
    const bool hasElements = m_currentPath && m_currentPath->elementCount() > 0;
    return hasElements || (m_immediatelyHighlight && !m_neverHighlightImmediately);
}

void PVLGestureDrawView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_inRecorder) {
        painter.fillRect(rect(), kRecorderBackground);
        // The preview appears while nothing was stored and no stroke is being drawn; the first
        // line of a new stroke replaces it.
        if (!m_storedCreatedDrawing && m_currentDrawing && !m_currentDrawing->paths.isEmpty() &&
            m_currentDrawing->paths.first().elementCount() > 1 && !(m_currentPath && !m_currentPath->isEmpty())) {
            drawRecorderPreview(painter);
            return;
        }
    } else if (highlighted() && !m_shaped) {
        const QColor fallback = QColor::fromRgbF(0, 0, 0, 0.09f);
        painter.fillRect(event->rect(), m_backgroundColor.isValid() ? m_backgroundColor : fallback);
    }
    // A shaped overlay has no translucency: the trail is drawn in its full colour.
    QColor strokeColor = m_strokeColor;
    if (m_shaped)
        strokeColor.setAlphaF(1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(strokeColor);
    // The ellipse takes radii, hence half the diameter. The comparison skips the dot while no
    // start point is set.
    if (m_drawStartPoint && (m_inRecorder || highlighted()) && m_startPoint != QPointF(-100, -100))
        painter.drawEllipse(m_startPoint, kStartPointDiameter / 2, kStartPointDiameter / 2);
    if (m_currentPath) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(strokeColor, m_strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(*m_currentPath);
    }
}

void PVLGestureDrawView::extendShape(const std::optional<QLineF>& segment)
{
    if (!m_shaped)
        return;
    if (!segment) {
        m_shape = QRegion();
    } else {
        QPainterPath piece(segment->p1());
        piece.lineTo(segment->p2());
        // A pixel of margin keeps the anti-aliased edge inside the shape.
        m_shape += PVLOverlayShape::strokeRegion(piece, m_strokeWidth + 2);
        if (m_drawStartPoint && m_startPoint != QPointF(-100, -100)) {
            // Half of 14 plus one pixel gives a radius of 8, and toAlignedRect rounds outward, so
            // the painted dot fits inside the shape.
            const double r = kStartPointDiameter / 2 + 1;
            m_shape +=
                QRegion(QRectF(m_startPoint - QPointF(r, r), QSizeF(2 * r, 2 * r)).toAlignedRect(), QRegion::Ellipse);
        }
    }
    // m_shape is kept in view coordinates while the window's shape uses those of the window, so it
    // is moved by the view's offset each time.
    PVLOverlayShape::setShape(window(), m_shape.translated(mapTo(window(), QPoint(0, 0))));
}

void PVLGestureDrawView::drawRecorderPreview(QPainter& painter)
{
    // The first variation, scaled uniformly into the bounds inset by a fifth on each side.
    const QRectF inset = QRectF(rect()).adjusted(width() * kPreviewInsetFraction, height() * kPreviewInsetFraction,
                                                 -width() * kPreviewInsetFraction, -height() * kPreviewInsetFraction);
    // A 300 by 200 view leaves an area of 180 by 120. A collapsed view leaves next to nothing and
    // gets no preview.
    if (!std::isfinite(inset.width()) || inset.width() < 0.1 || inset.height() < 0.1)
        return;
    const QPainterPath& path = m_currentDrawing->paths.first();
    QRectF box;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPointF p = path.elementAt(i);
        box = i == 0 ? QRectF(p, QSizeF(0, 0)) : box.united(QRectF(p, QSizeF(0, 0)));
    }
    const double sx = box.width() > 0 ? inset.width() / box.width() : 1;
    const double sy = box.height() > 0 ? inset.height() / box.height() : 1;
    const double scale = std::min(sx, sy);
    QTransform t;
    // A point passes through these calls from last to first: the centre of the box goes to the
    // origin, is scaled, and then moves to the middle of the inset area.
    t.translate(inset.center().x(), inset.center().y());
    t.scale(scale, scale);
    t.translate(-box.center().x(), -box.center().y());
    // The path is mapped instead of scaling the painter, so the line width and the start dot keep
    // their size in pixels at any scale.
    painter.setPen(QPen(m_strokeColor, m_strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(t.map(path));
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_strokeColor);
    painter.drawEllipse(t.map(QPointF(path.elementAt(0))), kPreviewStartRadius, kPreviewStartRadius);
}
