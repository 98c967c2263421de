/*
 * Creates configuration dialogs by class name, opens them over the preferences window and reports
 * their end to the form service. showSheet asks the registered factory for a dialog, and
 * showDialog wraps it in a PVLFormSheet that the service holds, so a newer sheet destroys the
 * older one with its dialog. Before opening, a dialog too tall for the screen is rebuilt around a
 * scroll area. Its finished signal leads to genericDidEnd once.
 */
#include "preferences/forms/PVLFormSheets.h"

#include "app/PVLLog.h"
#include "app/ui/PVLScreenFit.h"
#include "model/Gesture.h"
#include "preferences/PVLRootPreferencesWC.h"
#include "preferences/forms/PVLFormService.h"
#include "preferences/forms/PVLWindowFormServiceBridge.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Room left for the window manager's frame and title bar around a sheet.
constexpr int kSheetFrameAllowance = 60;

} // namespace

PVLFormSheet::PVLFormSheet(QDialog* dialog) : m_dialog(dialog) { }

PVLFormSheet::~PVLFormSheet()
{
    // The QPointer is null when the parent window has already deleted the dialog. Disconnecting
    // first keeps the finished handler, which holds this sheet's address, from running during the
    // deletion.
    if (m_dialog) {
        m_dialog->disconnect();
        delete m_dialog.data();
    }
}

PVLFormSheets& PVLFormSheets::shared()
{
    static PVLFormSheets sheets;
    return sheets;
}

void PVLFormSheets::registerSheet(const QString& className, Factory factory)
{
    m_factories.insert(className, std::move(factory));
}

QDialog* PVLFormSheets::makeSheet(const QString& className, Gesture* row) const
{
    const auto it = m_factories.constFind(className);
    // An empty factory counts as none, since calling an empty std::function throws.
    return it != m_factories.constEnd() && *it ? (*it)(row) : nullptr;
}

PVLFormSheet* PVLFormSheets::showSheet(const QString& className, PVLFormService& service, QWidget* window) const
{
    QDialog* dialog = makeSheet(className, dynamic_cast<Gesture*>(service.currentlyEditingGesture()));
    if (!dialog) {
        PVLLog("FORM", "no configuration sheet %1: nothing opened", className);
        return nullptr;
    }
    return showDialog(dialog, service, window);
}

PVLFormSheet* PVLFormSheets::showDialog(QDialog* dialog, PVLFormService& service, QWidget* window)
{
    if (!dialog)
        return nullptr;
    auto sheet = std::make_shared<PVLFormSheet>(dialog);
    // setParent without flags would clear the window flags and embed the dialog in the window as a
    // plain child.
    if (window)
        dialog->setParent(window, dialog->windowFlags() | Qt::Sheet);
    dialog->setWindowModality(Qt::WindowModal);
    PVLFormSheet* raw = sheet.get();
    PVLFormService* target = &service;
    // The sheet belongs to the service (its currentCWC); a newer sheet replaces it and
    // takes the connection with it.
    QObject::connect(dialog, &QDialog::finished, dialog, [raw, target](int code) {
        if (raw->m_ended)
            return;
        raw->m_ended = true;
        raw->m_endCode = code;
        target->genericDidEnd();
    });
    // The service must hold the sheet before this function returns, or the local pointer would
    // delete it together with the open dialog.
    service.setCurrentCWC(sheet);
    openOnScreen(dialog, window);
    return raw;
}

QWidget* PVLFormSheets::preferencesWindowOf(const PVLFormService& service)
{
    auto* bridge = dynamic_cast<PVLWindowFormServiceBridge*>(service.window());
    PVLRootPreferencesWC* root = bridge ? bridge->rootWC() : nullptr;
    return root ? root->window() : nullptr;
}

void PVLFormSheets::openOnScreen(QDialog* dialog, QWidget* window)
{
    fitToScreen(dialog, window);
    dialog->open();
    // Centred on its window, a tall sheet may reach above the screen once the window
    // manager adds its title bar.
    PVLScreenFit::keepOnScreen(dialog);
}

void PVLFormSheets::fitToScreen(QDialog* dialog, QWidget* window)
{
    QLayout* controls = dialog ? dialog->layout() : nullptr;
    QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
    if (!controls || !screen)
        return;
    // With 800 pixels free, room is 740: a dialog wanting 700 stays as it is, one wanting 900 gets
    // a scroll area and a height of 740.
    const int room = screen->availableGeometry().height() - kSheetFrameAllowance;
    if (room <= 0 || dialog->sizeHint().height() <= room)
        return;
    // The button box, a direct item of the dialog's layout, stays outside the scroll area.
    QDialogButtonBox* buttons = nullptr;
    // Taken out before the layout moves, as setLayout would carry the button box into the scrolled
    // content.
    for (int i = 0; i < controls->count() && !buttons; ++i)
        if ((buttons = qobject_cast<QDialogButtonBox*>(controls->itemAt(i)->widget())))
            controls->removeWidget(buttons);
    auto* content = new QWidget;
    content->setLayout(controls); // takes the layout and its controls from the dialog
    auto* scroll = new QScrollArea(dialog);
    scroll->setObjectName(QStringLiteral("sheetScrollArea"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    // Possible only now that the old layout has moved to content; a widget accepts a single
    // layout.
    auto* outer = new QVBoxLayout(dialog);
    outer->addWidget(scroll, 1);
    if (buttons)
        outer->addWidget(buttons);
    // Horizontal scrolling is off, so the width has to include the vertical bar, or the controls
    // would be cut off beside it.
    const int width = content->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width();
    scroll->setMinimumWidth(width);
    dialog->resize(width + outer->contentsMargins().left() + outer->contentsMargins().right(), room);
    PVLLog("FORM", "sheet %1 scrolls: %2 pixels of controls, %3 of screen", dialog->windowTitle(),
           content->sizeHint().height(), room);
}
