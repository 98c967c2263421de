/*
 * Publishes the process-wide delegate while it exists, and offers helpers for running code on the
 * main thread and for the machine's identifier.
 */
#include "app/PivolanAppDelegate.h"

#include "platform/core/MainThread.h"

#include <QSysInfo>
#include <QUuid>

namespace {
PivolanAppDelegate* g_delegate = nullptr;
}

PivolanAppDelegate::PivolanAppDelegate(QObject* parent) : QObject(parent)
{
    g_delegate = this;
    m_storeEngines.triggerCaches = &m_triggerCacheUpdater;
    installPowerAndServices();
}

PivolanAppDelegate::~PivolanAppDelegate()
{
    // A delegate made later has replaced the pointer and must stay reachable.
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

QString PivolanAppDelegate::getMachineUUID()
{
    const QByteArray id = QByteArray::fromHex(QSysInfo::machineUniqueId());
    // A UUID needs 16 bytes, which is 32 hex digits.
    if (id.size() != 16)
        return {};
    return QUuid::fromRfc4122(id).toString(QUuid::WithoutBraces).toUpper();
}
