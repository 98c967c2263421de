#pragma once

// The command loop of a probe program that a real-desktop test starts on its display:
// one command a line on standard input, split into words, and one answer line on
// standard output per command. The program's event loop keeps running between lines;
// the loop quits when the input ends.

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QSocketNotifier>

#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

// Reads commands for as long as the returned notifier lives.
inline std::unique_ptr<QSocketNotifier> pvlServeProbeCommands(
    std::function<QByteArray(const QList<QByteArray>& words)> answer)
{
    auto notifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    auto pending = std::make_shared<QByteArray>();
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [pending, answer = std::move(answer)] {
        char buffer[65536];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending->append(buffer, qsizetype(n));
        for (qsizetype end; (end = pending->indexOf('\n')) >= 0;) {
            const QList<QByteArray> words = pending->left(end).split(' ');
            pending->remove(0, end + 1);
            const QByteArray line = answer(words);
            std::printf("%s\n", line.constData());
            std::fflush(stdout);
        }
    });
    return notifier;
}
