#include "legacyprefs/web/PVLLegacyPrintJob.h"

#include "app/PVLLog.h"
#include "legacyprefs/PVLLegacyPrintout.h"

#include <QApplication>
#include <QMarginsF>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// The margins the print settings leave as they are by default.
constexpr qreal kDefaultBottomMargin = 36;

} // namespace

void PVLPrintDialogOutput::print(QWebEngineView& view, const QPageLayout& layout, std::function<void()> done)
{
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageLayout(layout);
    // The dialog belongs to the window the user printed from, never to the page's hidden
    // view (a dialog's parent window is mapped with it).
    QPrintDialog dialog(printer.get(), QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted) {
        done();
        return;
    }
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        QObject::connect(
            &view, &QWebEngineView::pdfPrintingFinished, &view, [done](const QString&, bool) { done(); },
            Qt::SingleShotConnection);
        view.printToPdf(printer->outputFileName(), printer->pageLayout());
        return;
    }
    // The printer stays alive until the engine has finished with it.
    QObject::connect(
        &view, &QWebEngineView::printFinished, &view, [printer, done](bool) { done(); }, Qt::SingleShotConnection);
    view.print(printer.get());
}

PVLLegacyPrintJob::PVLLegacyPrintJob(const QString& html, std::unique_ptr<PVLPrintOutput> output)
    : m_output(std::move(output))
{
    m_view = new QWebEngineView;
    // Laid out at its size but never seen: not mapped where the platform allows it, and
    // where the engine maps a window of its own anyway, a frameless helper far outside
    // every screen that takes neither focus nor input.
    m_view->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::WindowTransparentForInput);
    m_view->setAttribute(Qt::WA_DontShowOnScreen);
    m_view->setAttribute(Qt::WA_ShowWithoutActivating);
    m_view->resize(kWidth, kHeight);
    m_view->move(kOffScreen, kOffScreen);
    m_view->show();
    m_view->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    m_view->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    connect(m_view, &QWebEngineView::loadFinished, this, &PVLLegacyPrintJob::loaded);
    // No base address: the document refers to nothing outside itself.
    m_view->setHtml(html, QUrl(QStringLiteral("about:blank")));
}

PVLLegacyPrintJob::~PVLLegacyPrintJob()
{
    delete m_view.data();
}

QPageLayout PVLLegacyPrintJob::pageLayout()
{
    return QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(20, 37, 20, kDefaultBottomMargin),
                       QPageLayout::Point);
}

void PVLLegacyPrintJob::loaded(bool ok)
{
    if (m_started)
        return;
    m_started = true;
    if (!ok || !m_output) {
        PVLLog("PREFS", "printout: the page did not load");
        emit finished(false);
        deleteLater();
        return;
    }
    m_output->print(*m_view, pageLayout(), [this] {
        emit finished(true);
        deleteLater();
    });
}

void PVLLegacyPrintJob::install(std::function<std::unique_ptr<PVLPrintOutput>()> makeOutput)
{
    PVLLegacyPrintout::printer() = printer(std::move(makeOutput));
}

PVLLegacyPrintout::Printer PVLLegacyPrintJob::printer(std::function<std::unique_ptr<PVLPrintOutput>()> makeOutput)
{
    return [makeOutput = std::move(makeOutput)](const QString& html) {
        new PVLLegacyPrintJob(html, makeOutput ? makeOutput() : std::make_unique<PVLPrintDialogOutput>());
    };
}
