#include "app/PivolanAppDelegate.h"

#include "platform/core/MainThread.h"

namespace {
PivolanAppDelegate* g_delegate = nullptr;
}

PivolanAppDelegate::PivolanAppDelegate(QObject* parent) : QObject(parent)
{
    g_delegate = this;
}

PivolanAppDelegate::~PivolanAppDelegate()
{
    if (g_delegate == this)
        g_delegate = nullptr;
}

PivolanAppDelegate* PivolanAppDelegate::shared()
{
    return g_delegate;
}

void PivolanAppDelegate::runOnMainQueueWithoutDeadlocking(const std::function<void()>& block)
{
    pvl::MainThread::runSync(block);
}
