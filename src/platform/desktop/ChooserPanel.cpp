/*
 * Decides which panel answers the choosers: an installed one, or a fallback that forwards to the
 * desktop's open panel. The simulated panel answers from its queue instead. Both take over the
 * completion and tolerate an empty one.
 */
#include "platform/desktop/ChooserPanel.h"

#include "platform/core/MainThread.h"

namespace pvl {

namespace {

// Without a panel of its own the desktop's open panel answers; it has no checkbox.
class PlainOpenPanel : public ChooserPanel
{
public:
    void beginChooserPanel(const ChooserPanelRequest& request,
                           std::function<void(const ChooserPanelResponse&)> completion) override
    {
        desktop().beginOpenPanel(request.panel, [completion = std::move(completion)](const OpenPanelResponse& r) {
            if (completion)
                completion(ChooserPanelResponse{r, false});
        });
    }
};

// Not owned: an installed panel must outlive its use here, and setting null brings the fallback
// back.
ChooserPanel* s_panel = nullptr;

} // namespace

ChooserPanel& chooserPanel()
{
    static PlainOpenPanel plain;
    return s_panel ? *s_panel : plain;
}

void setChooserPanel(ChooserPanel* panel)
{
    s_panel = panel;
}

void SimChooserPanel::beginChooserPanel(const ChooserPanelRequest& request,
                                        std::function<void(const ChooserPanelResponse&)> completion)
{
    m_shown << request;
    ChooserPanelResponse answer;
    if (!m_responses.empty()) {
        answer = m_responses.front();
        m_responses.pop_front();
    }
    // Posted, not called directly, so the caller's code finishes before its completion runs, as
    // with a real panel.
    MainThread::post([answer, completion = std::move(completion)] {
        if (completion)
            completion(answer);
    });
}

} // namespace pvl
