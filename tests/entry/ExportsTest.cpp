// The library as a host sees it: the shared library, its exports, their errors and its version.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "qelprt/error.hpp"
#include "qelprt/hostrt.h"
#include "qelprt/qelprt.h"
#include "support/HostRecords.h"
#include "support/Programs.h"
#include "support/TempDir.h"

namespace {

std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
    std::string command = "nm -D --defined-only '" + library + "'";
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    std::set<std::string> names;
    if (!pipe) return names;
    char line[1024];
    while (fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name) names.insert(name);
    }
    return names;
}

TEST(Exports, TheReportLibraryExportsItsEntryPointsAndVersionAndNothingElse) {
    EXPECT_EQ(DefinedDynamicSymbols(QEL_REPORT_LIBRARY),
              (std::set<std::string>{"QelPrintTask", "QelPrintTaskEx", "QelPrintVersion"}));
}

TEST(Exports, TheLibrarysVersionIsTheHeadersAndTheProjects) {
    EXPECT_STREQ(QelPrintVersion(), QELPRT_VERSION_STRING);
    EXPECT_STREQ(QelPrintVersion(), QEL_PROJECT_VERSION);
    EXPECT_EQ(std::to_string(QELPRT_VERSION_MAJOR) + "." + std::to_string(QELPRT_VERSION_MINOR) +
                  "." + std::to_string(QELPRT_VERSION_PATCH),
              QELPRT_VERSION_STRING);
}

TEST(Exports, TheSonameCarriesTheMajorVersion) {
    const std::string soname = "libqelprt.so." + std::to_string(QELPRT_VERSION_MAJOR);
    const std::string dynamic = qelprt::test::ToolOutput({"readelf", "-d", QEL_REPORT_LIBRARY});
    EXPECT_NE(dynamic.find("Library soname: [" + soname + "]"), std::string::npos) << dynamic;
}

class EntryPoints : public ::testing::Test {
protected:
    EntryPoints() { records.ecg.PageList = records.Bytes("0"); }
    qelprt::test::ScopedEnv noSettings_{"QELPRT_CONFIG_DIR", "/nonexistent-qelprt-config"};
    qelprt::test::HostRecords records;
};

TEST_F(EntryPoints, AnUnknownPrintModelIsAnErrorWithCodeAndMessage) {
    records.info.PRINT_MODEL = 99;
    char message[200] = "untouched";
    EXPECT_EQ(QelPrintTaskEx(&records.ecg, records.info, message, sizeof message),
              QELPRT_E_NO_MODEL);
    EXPECT_NE(std::string(message).find("PRINT_MODEL 99"), std::string::npos) << message;
}

TEST_F(EntryPoints, TheExceptionCrossesTheLibraryBoundaryAsQelError) {
    records.info.PRINT_MODEL = -3;
    try {
        QelPrintTask(&records.ecg, records.info);
        FAIL() << "no error";
    } catch (const qelprt::QelError& e) {
        EXPECT_EQ(e.code(), QELPRT_E_NO_MODEL);
    }
}

TEST_F(EntryPoints, MessagesAreCutToTheBufferAndAlwaysTerminated) {
    char small[8];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(QelPrintTaskEx(nullptr, records.info, small, sizeof small), QELPRT_E_ARGUMENT);
    EXPECT_EQ(std::strlen(small), 7u);
    EXPECT_EQ(QelPrintTaskEx(nullptr, records.info, nullptr, 0), QELPRT_E_ARGUMENT);
}

}  // namespace
