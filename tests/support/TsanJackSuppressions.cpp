// ThreadSanitizer cannot see the synchronisation inside the uninstrumented JACK and RtMidi
// libraries (lock-free ring buffers between a client's threads and its process thread, port
// buffers handed on by the server's semaphores), so a race with one of their frames on its stack
// is not reported; that includes the process callbacks. Races between our other threads still
// are. Without these lines every report on the JACK tests was data handed over by libjack.

#if defined(__SANITIZE_THREAD__)
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "race:libjack.so\n"
           "race:librtmidi.so\n";
}
#endif
