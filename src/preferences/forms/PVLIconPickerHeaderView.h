#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The header of one icon set in the icon picker: the set's name (tag 1), a link to its
// home page (tag 2) and one to its licence (tag 3); each link opens its address with the
// desktop.
class PVLIconPickerHeaderView : public QWidget
{
    Q_OBJECT
public:
    explicit PVLIconPickerHeaderView(QWidget* parent = nullptr);

    void setupIconset(const QString& name, const QString& link, const QString& licenseLink);
    void openLink();
    void openLicenseLink();

    QLabel* iconsetNameField() const { return m_iconsetNameField; }
    QPushButton* linkButton() const { return m_linkButton; }
    QPushButton* licenseLinkButton() const { return m_licenseLinkButton; }

private:
    static void openAddress(const QPushButton* button);

    QLabel* m_iconsetNameField = nullptr;
    QPushButton* m_linkButton = nullptr;
    QPushButton* m_licenseLinkButton = nullptr;
};
