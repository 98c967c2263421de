/*
 * Asks for a line of text in a modal message box and hands back the pressed button's index
 * together with the text. The dialog lives and dies inside one block that runs synchronously on
 * the main thread; the block fills a response owned by the calling frame, which is why capturing
 * by reference works.
 */
#include "platform/x11/X11TextPrompter.h"

#include "platform/core/MainThread.h"
#include "platform/x11/X11PlainTitle.h"

#include <QApplication>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace pvl {

TextPromptResponse X11TextPrompter::runModalTextPrompt(const TextPromptRequest& request)
{
    TextPromptResponse response;
    MainThread::runSync([&] {
        QMessageBox box;
        box.setWindowTitle(request.messageText.isEmpty() ? QApplication::applicationName() : request.messageText);
        box.setText(request.messageText);
        QHash<QAbstractButton*, int> indexOf;
        for (qsizetype i = 0; i < request.buttons.size(); ++i) {
            // The first button accepts even if it is titled "Cancel"; a later one titled exactly
            // that rejects, which Qt ties to Escape.
            const auto role = i == 0
                ? QMessageBox::AcceptRole
                : (request.buttons[i] == QLatin1String("Cancel") ? QMessageBox::RejectRole : QMessageBox::ActionRole);
            QAbstractButton* b = box.addButton(plainWidgetTitle(request.buttons[i]), role);
            indexOf.insert(b, int(i));
            if (i == 0)
                box.setDefaultButton(qobject_cast<QPushButton*>(b));
        }
        auto* field = new QLineEdit(request.text, &box);
        field->setObjectName(QStringLiteral("promptTextField"));
        field->setFixedSize(200, 24);
        if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
            grid->addWidget(field, grid->rowCount(), 0, 1, grid->columnCount());
        // The box gives its default button the focus when it shows; the field takes it
        // right after.
        QMetaObject::invokeMethod(
            field, [field] { field->setFocus(); }, Qt::QueuedConnection);
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        box.exec();
        // Closed without a button: the last one, the cancel.
        response.buttonIndex = indexOf.value(box.clickedButton(), int(qMax<qsizetype>(0, request.buttons.size() - 1)));
        // The field is a child of the box, so its text must be read before the block ends.
        response.text = field->text();
    });
    return response;
}

} // namespace pvl
