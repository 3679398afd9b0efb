#pragma once

// Qt offscreen fixture of the user-interface tests: one QApplication for the test program, the
// Qt backend, an application with a main frame and its command actions, and a place for PNGs.

#include "framework/App.h"
#include "framework/Frame.h"
#include "framework/Menu.h"
#include "framework/QtBackend.h"

#include <QApplication>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace uitest {

// The QApplication, made before the first test (offscreen unless the caller chose a platform).
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 1;
        static char name[] = "framework_ui_tests";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

inline std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

class TestMainFrame : public fw::MainFrame {
public:
    using fw::MainFrame::AddCommand;
    using fw::MainFrame::AddUpdate;
};

class TestApp : public fw::App {
public:
    TestApp() : fw::App("Test App") {}
};

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        m_folder = std::filesystem::temp_directory_path() /
                   ("fwui-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
        auto frame = std::make_unique<TestMainFrame>();
        m_main = frame.get();
        ASSERT_TRUE(m_main->Create("Main", 2));
        m_app.SetMainWnd(std::move(frame));
        m_actions = std::make_unique<fw::CommandActions>(*m_main);
        Window()->resize(640, 400);
        Window()->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        m_actions.reset();
        // Widgets of windows closed by the test go now, as a running loop would delete them.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    QMainWindow* Window() { return fw::QtFrameWindow(*m_main); }
    std::string Path(const std::string& name) const { return (m_folder / name).string(); }
    // Where the images made for a person to look at go.
    static std::string ImagePath(const std::string& name) {
        std::filesystem::create_directories("/tmp/fwui");
        return "/tmp/fwui/" + name;
    }

    fw::QtBackend m_backend;
    TestApp m_app;
    TestMainFrame* m_main = nullptr;
    std::unique_ptr<fw::CommandActions> m_actions;
    std::filesystem::path m_folder;
};

} // namespace uitest
