#pragma once

#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

class QListWidget;

// One row of the settings sidebar: a page, or a heading when icon is null.
struct PVLSettingsEntry
{
    const char* identifier;
    const char* label;
    const char* icon;
    bool isHeading() const { return icon == nullptr; }
};

// The sidebar of the settings window: the pages under their two headings. Headings
// cannot be selected; choosing a page row asks the container to show that page.
class PVLSettingsLeft : public QWidget
{
    Q_OBJECT
public:
    explicit PVLSettingsLeft(QWidget* parent = nullptr);

    // Every row shows a picture of this size (an empty one where it has none), so that
    // all texts start at the same place.
    static constexpr QSize kIconSize{18, 18};

    // The 17 rows, in order.
    static const QList<PVLSettingsEntry>& menuItems();
    // The row of the identifier; -1 when no row has it.
    static int rowOfIdentifier(const QString& identifier);

    QListWidget* tableView() const { return m_table; }
    // Selects the first row with the identifier without telling the container; an
    // identifier no row has changes nothing.
    void selectRowWithIdentifier(const QString& identifier);
    // The identifier of the selected row, empty when none is selected.
    QString selectedIdentifier() const;

    // Called with the identifier when the user chooses a page row.
    std::function<void(const QString& identifier)> onPageChosen;

private:
    void tableViewSelectionDidChange();

    QListWidget* m_table;
};
