/*
 * Routes messages and beeps to the hook that a shared atomic pointer holds at the moment of the
 * call; with none, a message is printed and answered from its own flags, while a beep does
 * nothing.
 */
#include "platform/MessageBox.h"

#include <atomic>
#include <cstdio>

namespace platform {

MessageHook::~MessageHook() = default;

namespace {

std::atomic<MessageHook*> g_hook{nullptr};

int DefaultResult(unsigned type) {
    // The low four bits select the button set: 0x124 (yes/no, question icon, second button
    // default) masks to 4 and gives IDNO.
    switch (type & 0x0F) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return (type & MB_DEFBUTTON2) ? IDNO : IDYES;
    case MB_RETRYCANCEL:
        return (type & MB_DEFBUTTON2) ? IDCANCEL : IDRETRY;
    case MB_OKCANCEL:
        return (type & MB_DEFBUTTON2) ? IDCANCEL : IDOK;
    default:
        return IDOK;
    }
}

} // namespace

MessageHook* SetMessageHook(MessageHook* hook) { return g_hook.exchange(hook); }

int MessageBox(const char* text, const char* caption, unsigned type) {
    text = text ? text : "";
    caption = caption ? caption : "";
    // One load serves both the test and the call, so a concurrent swap cannot turn the pointer
    // null in between.
    if (MessageHook* hook = g_hook.load())
        return hook->Show(text, caption, type);
    std::fprintf(stderr, "[%s] %s\n", caption, text);
    return DefaultResult(type);
}

void MessageBeep(unsigned type) {
    if (MessageHook* hook = g_hook.load())
        hook->Beep(type);
}

} // namespace platform
