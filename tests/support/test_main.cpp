// Test programs run headless: one application object, real windows, the
// seams scripted per test.
#include "shell/Forms.h"
#include "support/LumoFixture.h"

#include <QLocale>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    VorlenApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // Windows place labelled boxes: the library built with the tests serves them.
    registerLumoForTests();
    return RUN_ALL_TESTS();
}
