/*
 * Builds no bar but notes the calls it gets as text lines in m_calls, which takeCalls hands over
 * and empties. The two setup methods also pass their rows to the attached center as its previous
 * buttons. Icon and row lookups leave no line and answer from the public fields.
 */
#include "touchbar/PVLRecordingTouchBarBuild.h"

#include "model/Gesture.h"
#include "touchbar/PVLTouchBarButton.h"
#include "touchbar/PVLTouchBarCenter.h"

namespace {
QString flag(bool v)
{
    return v ? QStringLiteral("1") : QStringLiteral("0");
}
QString uuidOf(Gesture* row)
{
    return row ? row->uniqueIdentifier() : QStringLiteral("nil");
}
} // namespace

void PVLRecordingTouchBarBuild::resetTouchBar()
{
    m_calls << QStringLiteral("reset");
}

void PVLRecordingTouchBarBuild::appChanged()
{
    m_calls << QStringLiteral("appChanged");
}

void PVLRecordingTouchBarBuild::setupTouchBarForCurrentApplication(bool reset)
{
    m_calls << QStringLiteral("setup ") + flag(reset);
    // Before attach() there is no center; the call is still recorded.
    if (m_center)
        m_center->setPreviousButtons(buttonRows);
}

void PVLRecordingTouchBarBuild::setupTouchBarForCurrentApplicationWithGestures(const QList<Gesture*>& rows, bool reset)
{
    // Two rows with a reset give "setupWith 2 1".
    m_calls << QStringLiteral("setupWith %1 %2").arg(rows.size()).arg(flag(reset));
    if (m_center)
        m_center->setPreviousButtons(rows);
}

void PVLRecordingTouchBarBuild::showGroupForGesture(Gesture* group, bool forceRefresh)
{
    m_calls << QStringLiteral("showGroup %1 %2").arg(uuidOf(group), flag(forceRefresh));
}

void PVLRecordingTouchBarBuild::updateFramesAfterWidgetChange()
{
    m_calls << QStringLiteral("updateFrames");
}

QImage PVLRecordingTouchBarBuild::resizedIconForGesture(Gesture*, const QVariantMap&)
{
    return icon;
}

void PVLRecordingTouchBarBuild::configureTouchBarButton(PVLTouchBarButton*, Gesture* row, const QVariantMap& settings)
{
    m_calls << QStringLiteral("configure ") + uuidOf(row);
    lastSettings = settings;
}

QStringList PVLRecordingTouchBarBuild::takeCalls()
{
    QStringList out;
    // The swap leaves m_calls empty, so the next take returns only the calls made after this one.
    out.swap(m_calls);
    return out;
}

void PVLRecordingTouchBarBuild::triggerAction(PVLTouchBarButton* sender)
{
    // A missing sender and a button without a row both read "nil".
    m_calls << QStringLiteral("triggerAction ") + uuidOf(sender ? sender->representedObject() : nullptr);
}
