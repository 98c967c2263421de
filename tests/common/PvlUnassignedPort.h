#pragma once

// A loopback port for a program that has to be told its port before it listens: a port a
// user types, or the web engine's debugging port (which refuses port 0). Wherever the
// program can choose, let it bind port 0 and ask it which port it got instead.
//
// The system hands out ports of its ephemeral range on its own, for every bind to port 0
// and every outgoing connection of any process; a port from that range that is free now
// may be taken before the program binds it. This port lies below that range and is free
// when chosen: only a process told that very number can take it.

#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>

#include <algorithm>

// 0 when no free port was found.
inline quint16 pvlUnassignedPort()
{
    constexpr int kFirstUnprivileged = 1024;
    int ephemeralStart = 32768;
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        const QStringList bounds =
            QString::fromLatin1(range.readAll()).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        ephemeralStart = bounds.value(0, QStringLiteral("32768")).toInt();
    }
    const int end = std::max(ephemeralStart, kFirstUnprivileged + 1);
    // Candidates at random, so that two tests choosing at once rarely meet; each checked
    // free by binding it.
    for (int i = 0; i < 1000; ++i) {
        const auto port = quint16(QRandomGenerator::global()->bounded(kFirstUnprivileged, end));
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, port))
            return port;
    }
    return 0;
}
