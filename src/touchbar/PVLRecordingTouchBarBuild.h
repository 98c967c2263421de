#pragma once

#include "touchbar/PVLTouchBarBuild.h"

#include <QStringList>

// The build until the bar's items are made: it records every call, one line each, and
// answers the row lookups from lists that tests (or nobody) fill. A rebuild makes the
// rows it was given (or the current rows) the bar's shown rows.
class PVLRecordingTouchBarBuild : public PVLTouchBarBuild
{
public:
    void attach(PVLTouchBarCenter* center) override { m_center = center; }
    void resetTouchBar() override;
    void appChanged() override;
    void setupTouchBarForCurrentApplication(bool reset) override;
    void setupTouchBarForCurrentApplicationWithGestures(const QList<Gesture*>& rows, bool reset) override;
    QList<Gesture*> currentButtonGestures() override { return buttonRows; }
    QList<Gesture*> currentControlStripButtons() override { return controlStripRows; }
    void showGroupForGesture(Gesture* group, bool forceRefresh) override;
    void updateFramesAfterWidgetChange() override;
    QImage resizedIconForGesture(Gesture* row, const QVariantMap& settings) override;
    void configureTouchBarButton(PVLTouchBarButton* button, Gesture* row, const QVariantMap& settings) override;
    void triggerAction(PVLTouchBarButton* sender) override;

    const QStringList& calls() const { return m_calls; }
    QStringList takeCalls();

    // What the lookups answer.
    QList<Gesture*> buttonRows;
    QList<Gesture*> controlStripRows;
    // The icon of every row that asks for one (null: none).
    QImage icon;
    // The settings the last configuration got.
    QVariantMap lastSettings;

private:
    QStringList m_calls;
    PVLTouchBarCenter* m_center = nullptr;
};
