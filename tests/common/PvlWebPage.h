#pragma once

#include "PvlWaitUntil.h"

#include <QVariant>
#include <QWebEnginePage>

#include <gtest/gtest.h>

// Runs a script in a loaded page and waits for its result (an invalid variant when the
// page never answered, which also fails the test).
inline QVariant pvlEvaluate(QWebEnginePage& page, const QString& script)
{
    QVariant result;
    bool done = false;
    page.runJavaScript(script, [&](const QVariant& v) {
        result = v;
        done = true;
    });
    EXPECT_TRUE(pvlWaitUntil([&] { return done; })) << script.toStdString();
    return result;
}
