/*
 * Shows a file or folder chooser without blocking the caller and reports the outcome through a
 * callback. The work is posted to the main thread, where the dialog is built, opened and left to
 * delete itself on closing. The answer is collected when the dialog finishes, accepted or not.
 */
#include "platform/x11/X11ChooserPanel.h"

#include "platform/core/MainThread.h"
#include "platform/x11/X11PlainTitle.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>

namespace pvl {

void X11ChooserPanel::beginChooserPanel(const ChooserPanelRequest& request,
                                        std::function<void(const ChooserPanelResponse&)> completion)
{
    // The request and the completion are captured by value, since the caller's objects may be gone
    // when this runs.
    MainThread::post([request, completion = std::move(completion)] {
        const OpenPanelRequest& panel = request.panel;
        auto* dialog = new QFileDialog(nullptr, panel.message, panel.directory);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        // Folders only: the folder mode. Files (and folders besides): an existing item;
        // Qt's dialog then takes a folder whose path is typed into the name field.
        if (request.canChooseDirectories && !request.canChooseFiles)
            dialog->setFileMode(QFileDialog::Directory);
        else
            dialog->setFileMode(panel.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        if (!panel.allowedFileTypes.isEmpty()) {
            QStringList filters;
            // Each type becomes a filter of its own: "png" gives "png (*.png)", and the user
            // switches between them.
            for (const QString& type : panel.allowedFileTypes)
                filters << QStringLiteral("%1 (*.%1)").arg(type);
            dialog->setNameFilters(filters);
        }
        QCheckBox* accessory = nullptr;
        // Qt's own dialog is laid out in a grid, and the checkbox goes into a new row across all
        // its columns. If the cast fails, the dialog opens without it.
        auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
        if (grid && !request.accessoryCheckboxTitle.isEmpty()) {
            accessory = new QCheckBox(plainWidgetTitle(request.accessoryCheckboxTitle), dialog);
            accessory->setChecked(request.accessoryCheckboxChecked);
            grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
        }
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, accessory, completion](int result) {
            ChooserPanelResponse r;
            r.panel.ok = result == QDialog::Accepted;
            if (r.panel.ok)
                for (const QString& f : dialog->selectedFiles())
                    r.panel.paths << QFileInfo(f).absoluteFilePath();
            // Reported after a cancel too; without a checkbox it is false.
            r.accessoryChecked = accessory && accessory->isChecked();
            if (completion)
                completion(r);
        });
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        dialog->open();
    });
}

} // namespace pvl
