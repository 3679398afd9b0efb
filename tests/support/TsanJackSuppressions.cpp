// ThreadSanitizer cannot see the synchronisation inside the uninstrumented JACK and RtMidi
// libraries (lock-free ring buffers between a client's threads and its process thread), so
// their internal accesses are not reported. Races in our own code still are.

#if defined(__SANITIZE_THREAD__)
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "race:libjack.so\n"
           "race:librtmidi.so\n";
}
#endif
