// What one long host text costs a report: the seconds of a report whose hospital name (printed
// in every page's title) is a text of N bytes, N doubling, for a few kinds of text. The time
// should grow linearly for every kind (tabs once grew with the square of their number).
//   qelprt-text-cost [MODEL]      default 1 (PDF)
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "SoakRecord.h"
#include "qelprt/qelprt.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    const int model = argc > 1 ? std::atoi(argv[1]) : 1;
    std::string pattern = (fs::temp_directory_path() / "qelprt-text-cost-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return 2;
    const fs::path folder = pattern;
    setenv("QELPRT_OUTPUT", (folder / "r-{unique}.{ext}").c_str(), 1);
    setenv("QELPRT_CONFIG_DIR", (folder / "no-settings").c_str(), 1);

    struct Kind {
        const char* name;
        const char* piece;
    };
    for (const Kind kind : {Kind{"letters and blanks", "ab "}, Kind{"letters and tabs", "ab\t"},
                            Kind{"Chinese", "\xD5\xC5\xC8\xFD"}}) {
        for (std::size_t bytes = 2000; bytes <= 32000; bytes *= 2) {
            qelsoak::Record record;
            std::string text;
            while (text.size() < bytes) text += kind.piece;
            record.info.HOSPITAL_NAME = record.Bytes(text);
            record.info.PRINT_MODEL = model;
            const auto start = std::chrono::steady_clock::now();
            char message[256];
            const int code = QelPrintTaskEx(&record.ecg, record.info, message, sizeof message);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("%-18s %6zu bytes: %7.2f s%s%s\n", kind.name, text.size(), seconds,
                        code == QELPRT_OK ? "" : ", failed: ", code == QELPRT_OK ? "" : message);
            std::fflush(stdout);
            std::error_code ignored;
            for (const auto& entry : fs::directory_iterator(folder, ignored))
                fs::remove_all(entry.path(), ignored);
        }
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
