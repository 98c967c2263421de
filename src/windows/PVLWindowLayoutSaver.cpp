/*
 * Captures the present window arrangement into one action row. The constructor builds a name field
 * and two buttons; the save button runs saveCurrentWindowLayout(), which asks the window handler
 * for its descriptions, writes them to the gesture and closes the dialog. Every way of cancelling
 * ends in cancel(), which only closes. The gesture and the handler are borrowed, so both must
 * outlive the dialog.
 */
#include "windows/PVLWindowLayoutSaver.h"

#include "model/Gesture.h"
#include "platform/core/Clock.h"
#include "windows/VXMacWinHandler.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

PVLWindowLayoutSaver::PVLWindowLayoutSaver(Gesture* gesture, VXMacWinHandler& windows, QWidget* parent)
    : QDialog(parent), m_gesture(gesture), m_windows(windows)
{
    setWindowTitle(tr("Save Window Layout"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Saves the position and size of every visible window. Running the action "
                                    "puts the windows back there."),
                                 this));
    auto* form = new QFormLayout();
    m_nameField = new QLineEdit(this);
    m_nameField->setPlaceholderText(tr("Layout name"));
    form->addRow(tr("Name:"), m_nameField);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* save = buttons->addButton(tr("Save Current Window Layout"), QDialogButtonBox::AcceptRole);
    QPushButton* cancelButton = buttons->addButton(QDialogButtonBox::Cancel);
    // As the default button it also answers Enter typed in the name field.
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, [this] { saveCurrentWindowLayout(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    layout->addWidget(buttons);

    // A row that already has a name offers it again, so saving a second time keeps it unless the
    // user edits it.
    if (m_gesture && !m_gesture->launchPath().isEmpty())
        m_nameField->setText(m_gesture->launchPath());
}

QString PVLWindowLayoutSaver::defaultName()
{
    // The clock counts in seconds while Qt wants whole milliseconds: 1.5 becomes 1500.
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(qint64(pvl::clock().now() * 1000));
    const QLocale locale;
    return locale.toString(now.date(), QLocale::ShortFormat) + QStringLiteral(", ") +
        locale.toString(now.time(), QLocale::LongFormat);
}

void PVLWindowLayoutSaver::saveCurrentWindowLayout()
{
    // Collected as a variant list so that fromVariant() below yields a JSON array; with no windows
    // the row gets "[]".
    QVariantList layout;
    for (const QVariantMap& description : m_windows.generateAllWindowLayoutDescription(false))
        layout.append(description);
    if (m_gesture) {
        const QString name = m_nameField->text();
        // "A" is replaced by the date and time, "AB" is kept.
        m_gesture->setLaunchPath(name.size() > 1 ? name : defaultName());
        m_gesture->setAdditionalActionString(
            QString::fromUtf8(QJsonDocument::fromVariant(layout).toJson(QJsonDocument::Compact)));
        m_gesture->setAction(kLayoutAction);
    }
    done(kSaved);
}

void PVLWindowLayoutSaver::cancel()
{
    // The code is -1 and not QDialog::Rejected (0), so finished() is emitted but rejected() is
    // not; callers have to look at the result.
    done(kCancelled);
}
