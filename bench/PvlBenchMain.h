#pragma once

#include <QCoreApplication>

#include <benchmark/benchmark.h>

// Runs the registered benchmarks; the caller has made the application object the code
// under measurement needs.
inline int pvlRunBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// A benchmark program's main() with a QCoreApplication around the benchmarks.
#define PVL_QT_BENCHMARK_MAIN()                                                                                        \
    int main(int argc, char** argv)                                                                                    \
    {                                                                                                                  \
        QCoreApplication app(argc, argv);                                                                              \
        return pvlRunBenchmarks(argc, argv);                                                                           \
    }
