# Picture loading: Windows bitmaps decoded by gdk-pixbuf. Its BMP decoder is a loader module,
# found through the loaders.cache of the library's own architecture (the libgdk-pixbuf-2.0-0
# package writes it, for amd64 and i386 alike).
# GLOBAL: the tests link the library from another directory.
pkg_check_modules(QELCANVAS_GDKPIXBUF REQUIRED IMPORTED_TARGET GLOBAL gdk-pixbuf-2.0)
list(APPEND QEL_CANVAS_SOURCES ${CMAKE_CURRENT_LIST_DIR}/PixbufBitmapFile.cpp)
list(APPEND QEL_CANVAS_LINKS PkgConfig::QELCANVAS_GDKPIXBUF)
# fstat with 64-bit sizes in the 32-bit build as well.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/PixbufBitmapFile.cpp PROPERTIES
  COMPILE_DEFINITIONS _FILE_OFFSET_BITS=64)
