#pragma once

// Printing needs Qt's application object: the first test that prints makes it, and the test
// environment (registered once, in PhraseViewTest.cpp) removes it before the program's static
// objects go.

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace training_test {

class PrintEnvironment : public ::testing::Environment {
public:
    static void Need() {
        if (!s_app) {
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
                qputenv("QT_QPA_PLATFORM", "offscreen");
            s_app = std::make_unique<QApplication>(s_argc, s_argv);
        }
    }
    void TearDown() override { s_app.reset(); }

private:
    static inline int s_argc = 1;
    static inline char s_name[16] = "training_tests";
    static inline char* s_argv[2] = {s_name, nullptr};
    static inline std::unique_ptr<QApplication> s_app;
};

} // namespace training_test
