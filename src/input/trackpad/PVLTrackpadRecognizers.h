#pragma once

#include "platform/multitouch/MultitouchContact.h"

#include <atomic>
#include <vector>

class PVLContactPipeline;
class PVLGestureObserver;

// The gesture recognisers as the contact-frame pipeline calls them, by finger count,
// on the device's delivery thread. A frame's contacts are the pipeline's filtered copy
// and are valid only during the call. A YES result means the frame produced a report.
class PVLTrackpadRecognizers
{
public:
    virtual ~PVLTrackpadRecognizers() = default;

    // The pipeline that calls them (owner of the recognition state) and the touch
    // observer; called once, before the first frame.
    virtual void attach(PVLContactPipeline&, PVLGestureObserver&) { }

    // ---- by finger count
    virtual void tp_0Fingers(double timestamp) = 0;
    virtual bool tp_1finger(const MultitouchContact& contact, double timestamp) = 0;
    virtual bool tp_2finger(const MultitouchContact& first, const MultitouchContact& second) = 0;
    virtual bool tp_3finger(const MultitouchContact* three, const MultitouchContact* all, int count,
                            double timestamp) = 0;
    virtual bool tp_4finger(const MultitouchContact* four, const MultitouchContact* all, int count,
                            double timestamp) = 0;
    // Five or six contacts: the first five.
    virtual bool tp_5finger(const MultitouchContact* five, const MultitouchContact* all, int count,
                            double timestamp) = 0;

    // ---- hooks of the pipeline's steps
    // Corner triangle swipes: YES when the one-finger frame completed one and must reach
    // no other recogniser.
    virtual bool tp_1Finger_HandleTriangleSwipes(const MultitouchContact& contact) = 0;
    virtual void clearTriangleState() = 0;
    virtual bool triangleSwipeBlocksMouseMove() const = 0;
    // Edge taps of a single contact that the filter removed.
    virtual void tp_1Finger_RecordOneFingerTapPositionAndTime(const MultitouchContact& contact) = 0;
    virtual bool wouldThisTouchTriggerAnEdgeTap() = 0;
    // Raw frames whose finger count changed, before filtering.
    virtual void tp_pre_filter_2finger_lastCountDifferent(const MultitouchContact& first,
                                                          const MultitouchContact& second) = 0;
    virtual void tp_3Finger_RecordSucTapValues(const MultitouchContact* three) = 0;
    virtual void tp_4Finger_Handle4FingerTapSequence(const MultitouchContact* four) = 0;
    // A touch continues: a pending wait for the end of touches is cancelled.
    virtual void cancelNamedTriggerWait() = 0;
    // Per-frame housekeeping before a frame is dispatched (n = its finger count), and the
    // per-count flag resets that precede the call by count.
    virtual void performGeneralChecks(int count) = 0;
    virtual void willDispatchCount(int count) = 0;
    // The button of a trackpad with a mechanical button: 1 pressed, else released.
    virtual void buttonStateChanged(int state) = 0;
    // YES while the button's press holds a synthetic button down: a release then always
    // passes the button's debounce, so that no button stays down.
    virtual bool holdsSyntheticButton() const { return false; }
    // The recognition state is reset (wake, start, settings), on the delivery thread or
    // while no frame is being handled.
    virtual void resetRecognitionState() = 0;
};

// Recognisers that only record what reached them, for the finger counts the later
// recognisers will handle: a count per entry and, while recording is on, one line per
// call in a buffer reserved up front, so that recording allocates nothing per frame.
class PVLRecordingRecognizers : public PVLTrackpadRecognizers
{
public:
    enum Entry
    {
        Zero,
        One,
        Two,
        Three,
        Four,
        Five,
        Triangle,
        EdgeTapRecord,
        PreFilter2,
        SucTap3,
        Sequence4,
        NamedTriggerCancel,
        GeneralChecks,
        Button,
        Reset,
        EntryCount
    };
    struct Call
    {
        Entry entry;
        int count; // contacts handed over (button: the state)
        float x, y; // the first contact's position, when there is one
        int identifier;
    };

    explicit PVLRecordingRecognizers(size_t capacity = 4096) { m_calls.reserve(capacity); }

    // Results the stubs give.
    bool triangleConsumes = false;
    bool edgeTapWouldTrigger = false;

    int count(Entry e) const { return m_counts[e].load(std::memory_order_relaxed); }
    // Only while no frame is being delivered.
    const std::vector<Call>& calls() const { return m_calls; }
    void clear();

    void tp_0Fingers(double) override { record(Zero, 0, nullptr); }
    bool tp_1finger(const MultitouchContact& c, double) override { return record(One, 1, &c); }
    bool tp_2finger(const MultitouchContact& a, const MultitouchContact&) override { return record(Two, 2, &a); }
    bool tp_3finger(const MultitouchContact* c, const MultitouchContact*, int, double) override
    {
        return record(Three, 3, c);
    }
    bool tp_4finger(const MultitouchContact* c, const MultitouchContact*, int, double) override
    {
        return record(Four, 4, c);
    }
    bool tp_5finger(const MultitouchContact* c, const MultitouchContact*, int n, double) override
    {
        return record(Five, n, c);
    }
    bool tp_1Finger_HandleTriangleSwipes(const MultitouchContact& c) override
    {
        record(Triangle, 1, &c);
        return triangleConsumes;
    }
    void clearTriangleState() override { }
    bool triangleSwipeBlocksMouseMove() const override { return false; }
    void tp_1Finger_RecordOneFingerTapPositionAndTime(const MultitouchContact& c) override
    {
        record(EdgeTapRecord, 1, &c);
    }
    bool wouldThisTouchTriggerAnEdgeTap() override { return edgeTapWouldTrigger; }
    void tp_pre_filter_2finger_lastCountDifferent(const MultitouchContact& a, const MultitouchContact&) override
    {
        record(PreFilter2, 2, &a);
    }
    void tp_3Finger_RecordSucTapValues(const MultitouchContact* c) override { record(SucTap3, 3, c); }
    void tp_4Finger_Handle4FingerTapSequence(const MultitouchContact* c) override { record(Sequence4, 4, c); }
    void cancelNamedTriggerWait() override { bump(NamedTriggerCancel); }
    void performGeneralChecks(int) override { bump(GeneralChecks); }
    void willDispatchCount(int) override { }
    void buttonStateChanged(int state) override { record(Button, state, nullptr); }
    void resetRecognitionState() override { bump(Reset); }

    // Recording of individual calls (counts are always kept).
    void setRecordCalls(bool on) { m_recordCalls = on; }

private:
    void bump(Entry e) { m_counts[e].fetch_add(1, std::memory_order_relaxed); }
    bool record(Entry e, int n, const MultitouchContact* first);

    std::atomic<int> m_counts[EntryCount] = {};
    std::vector<Call> m_calls;
    bool m_recordCalls = true;
};
