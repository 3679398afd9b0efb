// ThreadSanitizer reports for libraries that are not built with it. It cannot see the
// synchronisation inside them, so a race with one of their frames on its stack is not reported;
// races between our own threads still are.
// - JACK and RtMidi: lock-free ring buffers between a client's threads and its process thread,
//   port buffers handed on by the server's semaphores (the process callbacks included). Without
//   these lines every report on the JACK tests was data handed over by libjack.
// - Qt: its thread pool and the threads it starts for fonts and the platform plugin hand data
//   over through its own atomics and mutexes; every report on the Qt tests was inside Qt.
// One definition for every test executable: mavon_test_support brings this file along.

#if defined(__SANITIZE_THREAD__)
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "race:libjack.so\n"
           "race:librtmidi.so\n"
           "race:libQt6Core.so\n"
           "race:libQt6Gui.so\n"
           "race:libQt6Widgets.so\n"
           "race:libQt6PrintSupport.so\n";
}
#endif
