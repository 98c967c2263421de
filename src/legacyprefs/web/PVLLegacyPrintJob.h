#pragma once

#include "legacyprefs/PVLLegacyPrintout.h"

#include <QObject>
#include <QPageLayout>
#include <QPointer>

#include <functional>
#include <memory>

class QWebEngineView;

// Where a loaded printout goes: the program asks the print dialog and prints to the
// printer chosen there; tests write a PDF. `done` runs once printing has finished (or
// was cancelled).
class PVLPrintOutput
{
public:
    virtual ~PVLPrintOutput() = default;
    virtual void print(QWebEngineView& view, const QPageLayout& layout, std::function<void()> done) = 0;
};

// The print dialog of the desktop: the chosen printer gets the page; a PDF printer
// (print to file) gets the engine's own PDF of the page.
class PVLPrintDialogOutput : public PVLPrintOutput
{
public:
    void print(QWebEngineView& view, const QPageLayout& layout, std::function<void()> done) override;
};

// One printout: the document loads into an off-screen page of 500 x 700 points with
// scripts off; once loaded it goes to the output with the printout's page layout (US
// letter, portrait, margins left and right 20, top 37 points). The job deletes itself
// when printing has finished or the page failed to load.
class PVLLegacyPrintJob : public QObject
{
    Q_OBJECT
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 700;
    // Where the helper view sits when the platform maps it: outside every screen.
    static constexpr int kOffScreen = -30000;

    PVLLegacyPrintJob(const QString& html, std::unique_ptr<PVLPrintOutput> output);
    ~PVLLegacyPrintJob() override;

    static QPageLayout pageLayout();
    QWebEngineView* view() const { return m_view; }

    // Makes the legacy window print through jobs with outputs from `makeOutput` (the
    // print dialog when unset).
    static void install(std::function<std::unique_ptr<PVLPrintOutput>()> makeOutput = {});
    // The printer install() sets: each document a job of its own.
    static PVLLegacyPrintout::Printer printer(std::function<std::unique_ptr<PVLPrintOutput>()> makeOutput = {});

signals:
    void finished(bool printed);

private:
    void loaded(bool ok);

    QPointer<QWebEngineView> m_view;
    std::unique_ptr<PVLPrintOutput> m_output;
    bool m_started = false;
};
