// Fontconfig 2.14 loses a few hundred bytes while parsing the system configuration, once per
// process, however many fonts, font maps or canvases are made. Those allocations are suppressed
// by the parse (expat's XML_ParseBuffer) that makes them, which needs full stacks: the frame
// pointer unwinder stops inside fontconfig. Read by sanitizer builds only.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:XML_ParseBuffer\n";
}
