#pragma once

// What every fuzz target shares: the Qt application (offscreen) made once per process,
// a test fixture of the suite kept set up for the whole run as the target's environment,
// and checks that end the run with a finding.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The QApplication of the process (offscreen), made on first use.
void pvlFuzzApplication();

// A finding: the message on stderr, then abort() (which the fuzzer reports with the input).
[[noreturn]] inline void pvlFuzzFinding(const QString& what)
{
    std::fprintf(stderr, "FUZZ FINDING: %s\n", what.toUtf8().constData());
    std::abort();
}

inline QByteArray pvlFuzzBytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A fixture of the suite as a long-lived environment: set up once, on first use, and
// never torn down (the process ends with the fuzzer). Fixture is a gtest fixture class;
// its protected members are reached through a subclass, Env.
template <class Env> Env& pvlFuzzEnvironment()
{
    static Env* env = [] {
        pvlFuzzApplication();
        auto* e = new Env();
        e->setUp();
        return e;
    }();
    return *env;
}

// The target's one-time set-up (the application, its environment) before the first input,
// outside the time the fuzzer allows each input.
#define PVL_FUZZ_INITIALIZE(...)                                                                                       \
    extern "C" int LLVMFuzzerInitialize(int*, char***)                                                                 \
    {                                                                                                                  \
        pvlFuzzApplication();                                                                                          \
        __VA_ARGS__;                                                                                                   \
        return 0;                                                                                                      \
    }

// Makes a fixture usable outside a test run; Env derives from it.
#define PVL_FUZZ_FIXTURE_BODY                                                                                          \
public:                                                                                                                \
    void TestBody() override { }                                                                                       \
    void setUp()                                                                                                       \
    {                                                                                                                  \
        SetUp();                                                                                                       \
    }
