#pragma once

// A test suite whose tests share one private X display: it starts before the suite's
// first test and ends after its last. Suites that start clients of their own call
// startDisplay() first in their SetUpTestSuite.

#include "PvlXDisplayFixture.h"

#include <gtest/gtest.h>

template <typename Base> class PvlXDisplaySuite : public Base
{
protected:
    static void startDisplay(const PvlXDisplayOptions& options = {})
    {
        display = new PvlXDisplay;
        ASSERT_TRUE(display->start(options)) << display->error().toStdString();
    }
    static void SetUpTestSuite() { startDisplay(); }
    static void TearDownTestSuite()
    {
        delete display;
        display = nullptr;
    }

    static inline PvlXDisplay* display = nullptr;
};
