#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The application delegate: the hub that starts the program and holds the state the
// other parts read.
class PivolanAppDelegate : public QObject
{
    Q_OBJECT
public:
    explicit PivolanAppDelegate(QObject* parent = nullptr);
    ~PivolanAppDelegate() override;

    // The one instance of the process (null before it is made).
    static PivolanAppDelegate* shared();

    // Runs block at once on the main thread; from any other thread it runs it on the
    // main queue and waits until it has run.
    static void runOnMainQueueWithoutDeadlocking(const std::function<void()>& block);

    // The machine's hardware identifier (the machine id in the 8-4-4-4-12 form, upper
    // case), or an empty string when the system has none.
    static QString getMachineUUID();
};
