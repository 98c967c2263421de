#pragma once

#include <QWidget>

class QSplitter;
class PVLConfigurationVC;

// The split view of outline mode: item 0 the outline, item 1 the configuration column.
class PVLOutlineSplitViewController : public QWidget
{
    Q_OBJECT
public:
    explicit PVLOutlineSplitViewController(QWidget* parent = nullptr);

    QSplitter* splitView() const { return m_split; }
    PVLConfigurationVC* configurationItem() const;
    // Collapses or shows item 1.
    void setConfigurationCollapsed(bool collapsed);
    bool isConfigurationCollapsed() const;

private:
    QSplitter* m_split = nullptr;
};
