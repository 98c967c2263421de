#pragma once

#include "platform/desktop/Desktop.h"

#include <QString>

#include <deque>
#include <functional>

namespace pvl {

// An open panel for the choosers that configure actions: the desktop's open panel with
// the choice of files, folders or both, and an accessory checkbox under the file list.
struct ChooserPanelRequest
{
    OpenPanelRequest panel;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    QString accessoryCheckboxTitle{}; // empty: no checkbox
    bool accessoryCheckboxChecked = false;
};

struct ChooserPanelResponse
{
    OpenPanelResponse panel; // ok false: cancelled; paths may be empty when the item has none
    bool accessoryChecked = false;
};

// Shows chooser panels; the real desktop's shows a file dialog, tests answer from a queue.
class ChooserPanel
{
public:
    virtual ~ChooserPanel() = default;
    // Shows the panel and returns at once; completion gets the answer on the main thread.
    virtual void beginChooserPanel(const ChooserPanelRequest& request,
                                   std::function<void(const ChooserPanelResponse&)> completion) = 0;
};

// The panel the program uses (never null: without one installed, the desktop's plain open
// panel, without the checkbox, answers).
ChooserPanel& chooserPanel();
void setChooserPanel(ChooserPanel* panel);

// A chooser panel for tests: records the requests and answers each from the queue (an
// empty queue cancels) on the next turn of the main queue.
class SimChooserPanel : public ChooserPanel
{
public:
    void beginChooserPanel(const ChooserPanelRequest& request,
                           std::function<void(const ChooserPanelResponse&)> completion) override;
    void queueResponse(ChooserPanelResponse response) { m_responses.push_back(std::move(response)); }
    const QList<ChooserPanelRequest>& shown() const { return m_shown; }

private:
    std::deque<ChooserPanelResponse> m_responses;
    QList<ChooserPanelRequest> m_shown;
};

} // namespace pvl
