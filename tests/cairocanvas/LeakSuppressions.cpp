// Fontconfig 2.14 loses a few hundred bytes while parsing the system configuration, once per
// process, however many fonts, font maps or canvases are made. Those allocations are suppressed
// by the parse (expat's XML_ParseBuffer) that makes them, which needs full stacks: the frame
// pointer unwinder stops inside fontconfig. Read by sanitizer builds only.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}

// Pango 1.50 matches fontsets on a worker thread of its own; when a process ends while that
// thread is behind (a busy machine), the patterns it was handed are still in its queue and are
// reported, a few dozen kB in fontconfig's allocations under Pango's fontconfig backend. They
// are Pango's, not ours: a font map or layout of ours that is not released is still reported,
// since its own allocation is not made under that library.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:XML_ParseBuffer\n"
           "leak:libpangoft2-1.0.so\n";
}
