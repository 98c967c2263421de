#pragma once

#include <QWidget>

class QSplitter;
class PVLConfigurationVC;

// The split view of outline mode: item 0 the outline, item 1 the configuration column.
// Its sizes are kept in the user defaults under the autosave name "PVLOutlineSplitNew".
class PVLOutlineModeSplitController : public QWidget
{
    Q_OBJECT
public:
    explicit PVLOutlineModeSplitController(QWidget* parent = nullptr);

    static constexpr const char* kAutosaveName = "PVLOutlineSplitNew";

    QSplitter* splitView() const { return m_split; }
    PVLConfigurationVC* configurationItem() const;
    // Collapses or shows item 1.
    void setConfigurationCollapsed(bool collapsed);
    bool isConfigurationCollapsed() const;

private:
    QSplitter* m_split = nullptr;
    bool m_restoring = false;
};
