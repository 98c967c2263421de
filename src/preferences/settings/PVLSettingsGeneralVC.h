#pragma once

#include "preferences/settings/PVLSettingsBaseVC.h"

class QPushButton;

// The "General" page: login item, updates and their beta channel, restart, and the
// process-priority helper with the priority the program runs at.
class PVLSettingsGeneralVC : public PVLSettingsBaseVC
{
    Q_OBJECT
public:
    explicit PVLSettingsGeneralVC(QWidget* parent = nullptr);

    // A nice value below 0 is a raised priority.
    static bool isRaised(int niceValue) { return niceValue < 0; }
    // Reads the program's priority again and shows it on the status button.
    void checkStatus();
    bool priorityIncreasedSuccessfully() const { return m_raised; }
    QPushButton* statusButton() const { return m_status; }

private:
    bool m_raised = false;
    QPushButton* m_status = nullptr;
};
