#include <QApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Every test executable runs with a QApplication on the offscreen platform, so widget
// tests need no display.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName("Pivolan");
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
