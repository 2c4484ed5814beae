# Every library and program of ours carries "<version> <build date>" in the ELF section
# .qelbuildinfo, which GetBuildInfo reads back. SOURCE_DATE_EPOCH fixes the date when set.
string(TIMESTAMP QEL_BUILD_DATE "%Y-%m-%d" UTC)
set(QEL_BUILD_INFO "${PROJECT_VERSION} ${QEL_BUILD_DATE}")
set(QEL_BUILDINFO_C "${PROJECT_BINARY_DIR}/generated/qel_buildinfo.c")
file(CONFIGURE OUTPUT "${QEL_BUILDINFO_C}" CONTENT
"/* Generated at configure time. */
__attribute__((section(\".qelbuildinfo\"), used)) static const char qel_build_info[] =
    \"@QEL_BUILD_INFO@\";
" @ONLY)

function(qel_buildinfo target)
  target_sources(${target} PRIVATE "${QEL_BUILDINFO_C}")
endfunction()
