// ThreadSanitizer sees the memory accesses of these system libraries only through the calls it
// intercepts (memcpy, malloc, ...), not the futexes and atomics they synchronise with (GLib's
// mutexes and slices, Cairo's and HarfBuzz's caches, glibc's time zone lock), so it reports
// every handover inside them as a race. Races in our own code still stop the test. Read by
// -DQELPRT_SANITIZE=thread builds only.
extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_suppressions() {
    return "race:libglib-2.0.so.0\n"
           "race:libgobject-2.0.so.0\n"
           "race:libcairo.so.2\n"
           "race:libpango-1.0.so.0\n"
           "race:libpangoft2-1.0.so.0\n"
           "race:libpangocairo-1.0.so.0\n"
           "race:libharfbuzz.so.0\n"
           "race:libfontconfig.so.1\n"
           "race:libfreetype.so.6\n"
           "race:libpixman-1.so.0\n"
           "race:tzset_internal\n"
           // cairo_destroy hands a context back to cairo's pool of them with atomics.
           "race:qelprt::cairo::Releaser\n";
}

extern "C" __attribute__((visibility("default"), used)) const char* __tsan_default_options() {
    return "halt_on_error=1:second_deadlock_stack=1";
}
