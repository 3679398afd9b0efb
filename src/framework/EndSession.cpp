#include "framework/EndSession.h"

#include "framework/App.h"
#include "framework/Frame.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace fw {

namespace {

int g_signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t g_ending = 0;
bool g_endScheduled = false;
int g_levelToLeave = 0; // the loop level a menu or dialog was closed in, until it has returned

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
// How long menus and dialogs get to go before the main window is closed over them.
constexpr int kRetryMs = 50;
constexpr int kRetries = 40;

// Async-signal-safe: one byte into the pipe; a second signal finds the end under way and takes
// its default action.
void OnSignal(int signal) {
    if (g_ending) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    g_ending = 1;
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

void TryEnd(int triesLeft) {
    g_endScheduled = false;
    // From here on a signal is a new request (a test's next one, or one during shut-down).
    struct Done {
        ~Done() {
            if (!g_endScheduled)
                g_ending = 0;
        }
    } done;
    QWidget* popup = QApplication::activePopupWidget();
    QWidget* modal = QApplication::activeModalWidget();
    // A closed dialog's loop runs until its exec has returned, and the main window must outlive
    // that: the loop level falls below the one it was closed in.
    const int level = QThread::currentThread()->loopLevel();
    if (g_levelToLeave > 0 && level < g_levelToLeave)
        g_levelToLeave = 0;
    const bool nested = g_levelToLeave > 0;
    if ((popup || modal || nested) && triesLeft > 0) {
        if (popup || modal)
            g_levelToLeave = std::max(g_levelToLeave, level);
        if (popup)
            popup->close();
        else if (modal)
            modal->close();
        g_endScheduled = true;
        QTimer::singleShot(kRetryMs, qApp, [triesLeft] { TryEnd(triesLeft - 1); });
        return;
    }
    App* app = GetApp();
    if (!app)
        return;
    if (MainFrame* main = app->GetMainWnd(); main && main->IsAlive() && !popup && !modal &&
                                             !nested) {
        main->SendMessage(WM_CLOSE);
        return;
    }
    // Something would not close: keep what the session did, then end every loop.
    app->SaveSession();
    QCoreApplication::exit(0);
}

void AtExit() {
    SaveSessionAtExit();
}

} // namespace

void RequestEnd() {
    if (!g_endScheduled)
        TryEnd(kRetries);
}

void EndOnTerminationSignals() {
    static bool installed = false;
    if (installed)
        return;
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    installed = true;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char bytes[16];
        while (::read(g_signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        RequestEnd();
    });
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

void SaveSessionOnSystemRequests() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, qApp, [](QSessionManager&) {
        if (App* app = GetApp())
            app->SaveSession();
    });
    std::atexit(&AtExit);
}

void SaveSessionAtExit() {
    if (App* app = GetApp())
        app->SaveSession();
}

} // namespace fw
