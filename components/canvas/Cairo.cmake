# The Cairo canvas and the fonts it draws with. The fontconfig alias file is compiled into the
# library, so no install path has to be found at run time.
# GLOBAL: the tests link the library from another directory.
pkg_check_modules(QELCANVAS_CAIRO REQUIRED IMPORTED_TARGET GLOBAL cairo pangocairo pangoft2 fontconfig)

set(QEL_FONT_ALIAS_FILE ${CMAKE_CURRENT_SOURCE_DIR}/fonts/qelprt-fonts.conf)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${QEL_FONT_ALIAS_FILE})
file(READ ${QEL_FONT_ALIAS_FILE} QEL_FONT_ALIAS_XML)
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/FontAliases.cpp @ONLY CONTENT [[
// Made by Cairo.cmake from components/canvas/fonts/qelprt-fonts.conf.
namespace qelprt::fontdetail {
extern const char kFontAliasXml[];
const char kFontAliasXml[] = R"qelfontconf(@QEL_FONT_ALIAS_XML@)qelfontconf";
}  // namespace qelprt::fontdetail
]])

list(APPEND QEL_CANVAS_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/CairoCanvas.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/FontLibrary.cpp
  ${CMAKE_CURRENT_BINARY_DIR}/FontAliases.cpp)
list(APPEND QEL_CANVAS_LINKS PkgConfig::QELCANVAS_CAIRO)
