// The host's per-call print options (QelPrintOptions): read as far as its Size reaches, and the
// files the report wrote handed back in it.
#pragma once

#include <string>
#include <vector>

#include "job/TQelPrtDllClass.h"
#include "qelprt/qelprt.h"

namespace qelprt {

// What the record sets. Throws QelError(QELPRT_E_ARGUMENT) naming the field that cannot be
// used.
ReportRequest ReadPrintOptions(const QelPrintOptions& options);

// Puts the paths into the record's output fields that lie within its Size: the whole paths
// that fit, each followed by '\n', then a NUL; their full length and count. Never throws.
void WritePaths(QelPrintOptions& options, const std::vector<std::string>& paths) noexcept;

// Puts the warnings into the record's warning fields that lie within its Size, as WritePaths
// puts the paths. Never throws.
void WriteWarnings(QelPrintOptions& options, const std::vector<std::string>& warnings) noexcept;

}  // namespace qelprt
