// A thousand reports in one process, as a workstation prints them over a long day: the resident
// memory after the 10th report and after the last, for the trace model and the PDF model. The
// growth between them should stay within 1 MiB; the exit status is 1 when it does not.
//   qelprt-soak [REPORTS] [MODEL...]      default: 1000 reports, models 4 (trace) and 1 (PDF)
// Each report is printed to a temporary folder and its file removed afterwards.
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "SoakRecord.h"
#include "qelprt/qelprt.h"

namespace {

namespace fs = std::filesystem;
using qelsoak::Record;

constexpr long kTargetGrowthKiB = 1024;

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

const char* ModelName(int model) {
    switch (model) {
        case 0:
            return "printer";
        case 1:
            return "PDF";
        case 2:
            return "PNG";
        case 3:
            return "SVG";
        case 4:
            return "trace";
        default:
            return "?";
    }
}

// 0 within the target, 1 over it, 2 when a report failed.
int Soak(Record& record, int model, int reports, const fs::path& folder) {
    record.info.PRINT_MODEL = model;
    long after10 = -1;
    for (int n = 1; n <= reports; ++n) {
        char message[512];
        const std::int32_t code = QelPrintTaskEx(&record.ecg, record.info, message, sizeof message);
        if (code == QELPRT_E_NO_MODEL && n == 1) {
            std::printf("%-5s: not in this build, left out\n", ModelName(model));
            return 0;
        }
        if (code != QELPRT_OK) {
            std::printf("%-5s: report %d failed with %d: %s\n", ModelName(model), n, code, message);
            return 2;
        }
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(folder, ignored))
            fs::remove(entry.path(), ignored);
        if (n == std::min(10, reports)) after10 = ResidentKiB();
    }
    const long last = ResidentKiB();
    const long growth = last - after10;
    std::printf(
        "%-5s: %d reports, VmRSS %ld KiB after the 10th, %ld KiB after the last: %+ld KiB "
        "(target %+ld KiB at most) %s\n",
        ModelName(model), reports, after10, last, growth, kTargetGrowthKiB,
        growth <= kTargetGrowthKiB ? "ok" : "OVER");
    return growth <= kTargetGrowthKiB ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const int reports = argc > 1 ? std::atoi(argv[1]) : 1000;
    std::vector<int> models;
    for (int i = 2; i < argc; ++i) models.push_back(std::atoi(argv[i]));
    if (models.empty()) models = {4, 1};
    if (reports < 10) {
        std::fprintf(stderr, "usage: %s [REPORTS (10 or more)] [MODEL...]\n", argv[0]);
        return 2;
    }

    std::string pattern = (fs::temp_directory_path() / "qelprt-soak-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path folder = pattern;
    setenv("QELPRT_OUTPUT", (folder / "soak-{unique}.{ext}").c_str(), 1);
    setenv("QELPRT_CONFIG_DIR", (folder / "no-settings").c_str(), 1);

    int status = 0;
    {
        Record record;
        for (int model : models) status = std::max(status, Soak(record, model, reports, folder));
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return status;
}
