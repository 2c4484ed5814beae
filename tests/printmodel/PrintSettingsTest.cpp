#include <gtest/gtest.h>

#include <string>

#include "printmodel/PrintSettings.h"
#include "support/TempDir.h"

namespace qelprt {
namespace {

using test::ScopedEnv;
using test::TempDir;

// Every override unset, whatever the environment the tests run in.
class PrintSettingsTest : public testing::Test {
protected:
    ScopedEnv printer_{"QELPRT_PRINTER", nullptr};
    ScopedEnv output_{"QELPRT_OUTPUT", nullptr};
    ScopedEnv previewOutput_{"QELPRT_PREVIEWOUTPUT", nullptr};
    ScopedEnv resolution_{"QELPRT_RESOLUTION", nullptr};
    ScopedEnv previewCommand_{"QELPRT_PREVIEWCOMMAND", nullptr};
    ScopedEnv server_{"QELPRT_SERVER", nullptr};
    TempDir dir_;
    ScopedEnv configDir_{"QELPRT_CONFIG_DIR", dir_.path().c_str()};
};

void ExpectDefaults(const PrintSettings& s) {
    EXPECT_EQ(s.Printer, "");
    EXPECT_EQ(s.Output, "~/qelsorvel/reports/report-{unique}.{ext}");
    EXPECT_EQ(s.PreviewOutput, "~/.cache/qelsorvel/preview/preview-{unique}.{ext}");
    EXPECT_EQ(s.Resolution, 300);
    EXPECT_EQ(s.PreviewCommand, "");
    EXPECT_EQ(s.Server, "");
}

TEST_F(PrintSettingsTest, NoFileGivesTheDefaults) { ExpectDefaults(ReadPrintSettings()); }

TEST_F(PrintSettingsTest, UnreadableFileGivesTheDefaults) {
    std::filesystem::create_directory(dir_.path() / "qelsorvel.ini");
    ExpectDefaults(ReadPrintSettings());
}

TEST_F(PrintSettingsTest, ReadsSectionPrintModel) {
    dir_.Write("qelsorvel.ini",
               "[PRINTCFG]\nOutput=/wrong/section.{ext}\n"
               "[PrintModel]\n"
               "Printer = Ward_3_Laser\n"
               "Output=/srv/ecg/{unique}.{ext}\n"
               "PreviewOutput=/tmp/pv/{unique}.{ext}\n"
               "Resolution=600\n"
               "PreviewCommand=\"/opt/view er/bin/view\" --fit\n"
               "Server=print.ward3.local:8631\n");
    const PrintSettings s = ReadPrintSettings();
    EXPECT_EQ(s.Server, "print.ward3.local:8631");
    EXPECT_EQ(s.Printer, "Ward_3_Laser");
    EXPECT_EQ(s.Output, "/srv/ecg/{unique}.{ext}");
    EXPECT_EQ(s.PreviewOutput, "/tmp/pv/{unique}.{ext}");
    EXPECT_EQ(s.Resolution, 600);
    EXPECT_EQ(s.PreviewCommand, "\"/opt/view er/bin/view\" --fit");
}

TEST_F(PrintSettingsTest, MissingKeysKeepTheirDefaults) {
    dir_.Write("qelsorvel.ini", "[PRINTMODEL]\nPrinter=Front_Desk\n");
    PrintSettings s = ReadPrintSettings();
    EXPECT_EQ(s.Printer, "Front_Desk");
    s.Printer = "";
    ExpectDefaults(s);
}

TEST_F(PrintSettingsTest, EnvironmentOverridesTheFile) {
    dir_.Write("qelsorvel.ini",
               "[PRINTMODEL]\nPrinter=FromFile\nOutput=/file/{unique}.{ext}\n"
               "PreviewOutput=/file/pv.{ext}\nResolution=600\nPreviewCommand=file-viewer\n"
               "Server=/file/cups.sock\n");
    ScopedEnv server("QELPRT_SERVER", "/env/cups.sock");
    ScopedEnv printer("QELPRT_PRINTER", "FromEnv");
    ScopedEnv output("QELPRT_OUTPUT", "/env/{unique}.{ext}");
    ScopedEnv previewOutput("QELPRT_PREVIEWOUTPUT", "/env/pv.{ext}");
    ScopedEnv resolution("QELPRT_RESOLUTION", "150");
    ScopedEnv previewCommand("QELPRT_PREVIEWCOMMAND", "env-viewer -x");
    const PrintSettings s = ReadPrintSettings();
    EXPECT_EQ(s.Printer, "FromEnv");
    EXPECT_EQ(s.Output, "/env/{unique}.{ext}");
    EXPECT_EQ(s.PreviewOutput, "/env/pv.{ext}");
    EXPECT_EQ(s.Resolution, 150);
    EXPECT_EQ(s.PreviewCommand, "env-viewer -x");
    EXPECT_EQ(s.Server, "/env/cups.sock");
}

TEST_F(PrintSettingsTest, EmptyEnvironmentVariablesOverrideNothing) {
    dir_.Write("qelsorvel.ini", "[PRINTMODEL]\nPrinter=FromFile\nResolution=600\n");
    ScopedEnv printer("QELPRT_PRINTER", "");
    ScopedEnv resolution("QELPRT_RESOLUTION", "");
    const PrintSettings s = ReadPrintSettings();
    EXPECT_EQ(s.Printer, "FromFile");
    EXPECT_EQ(s.Resolution, 600);
}

TEST_F(PrintSettingsTest, EmptyPatternsMeanTheDefaultPlaces) {
    dir_.Write("qelsorvel.ini", "[PRINTMODEL]\nOutput=\nPreviewOutput=\n");
    ExpectDefaults(ReadPrintSettings());
}

TEST_F(PrintSettingsTest, ResolutionOutsideTheRangeGivesTheDefault) {
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {{"72", 72},   {"2400", 2400},      {"71", 300},   {"2401", 300},
                          {"0", 300},   {"-600", 300},       {"+600", 600}, {"600dpi", 300},
                          {"abc", 300}, {"99999999999", 300}};
    for (const Case& c : cases) {
        dir_.Write("qelsorvel.ini", std::string("[PRINTMODEL]\nResolution=") + c.text + "\n");
        EXPECT_EQ(ReadPrintSettings().Resolution, c.expected) << "file: " << c.text;
        std::filesystem::remove(dir_.path() / "qelsorvel.ini");
        ScopedEnv env("QELPRT_RESOLUTION", c.text);
        EXPECT_EQ(ReadPrintSettings().Resolution, c.expected) << "environment: " << c.text;
    }
}

TEST_F(PrintSettingsTest, ExplicitPathIsRead) {
    const auto path = dir_.Write("other.ini", "[PRINTMODEL]\nPreviewCommand=viewer\n");
    EXPECT_EQ(ReadPrintSettings(path.string()).PreviewCommand, "viewer");
    EXPECT_EQ(ReadPrintSettings().PreviewCommand, "");
}

TEST_F(PrintSettingsTest, AReportsDestinationReplacesOnlyWhatItSets) {
    PrintSettings read;
    read.Printer = "Ward";
    read.Output = "/a/{unique}.{ext}";
    read.PreviewOutput = "/b/{unique}.{ext}";
    read.Resolution = 600;
    read.PreviewCommand = "view";
    read.Server = "/run/cups.sock";

    const PrintSettings same = WithDestination(read, {});
    EXPECT_EQ(same.Printer, "Ward");
    EXPECT_EQ(same.Output, read.Output);
    EXPECT_EQ(same.PreviewOutput, read.PreviewOutput);
    EXPECT_EQ(same.Resolution, 600);
    EXPECT_EQ(same.Server, read.Server);

    TPrintDestination to;
    to.Output = "/mine/";
    to.Printer = "";
    to.Server = "host:631";
    to.Resolution = 150;
    const PrintSettings mine = WithDestination(read, to);
    EXPECT_EQ(mine.Output, "/mine/");
    EXPECT_EQ(mine.PreviewOutput, "/mine/");
    EXPECT_EQ(mine.Printer, "");
    EXPECT_EQ(mine.Server, "host:631");
    EXPECT_EQ(mine.Resolution, 150);
    EXPECT_EQ(mine.PreviewCommand, "view");
}

}  // namespace
}  // namespace qelprt
