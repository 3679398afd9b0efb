/*
 * Keeps one shared dialog-host pointer in an atomic, so reading needs no lock.
 */
#include "platform/DialogHost.h"

#include <atomic>

namespace platform {

DialogHost::~DialogHost() = default;

namespace {
std::atomic<DialogHost*> g_host{nullptr};
}

DialogHost* SetDialogHost(DialogHost* host) {
    // Reads and replaces in one step, so no other set falls between.
    return g_host.exchange(host);
}

DialogHost* GetDialogHost() {
    return g_host.load();
}

} // namespace platform
