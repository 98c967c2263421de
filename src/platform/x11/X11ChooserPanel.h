#pragma once

#include "platform/desktop/ChooserPanel.h"

namespace pvl {

// The chooser panel on an X display: Qt's own file dialog (so that the accessory
// checkbox can sit in it), kept above the program's windows.
class X11ChooserPanel : public ChooserPanel
{
public:
    void beginChooserPanel(const ChooserPanelRequest& request,
                           std::function<void(const ChooserPanelResponse&)> completion) override;
};

} // namespace pvl
