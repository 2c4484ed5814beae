/*
 * Checks how the print settings are put together: built-in defaults, then the values of
 * qelsorvel.ini, then the QELPRT_ variables, and at the end a single report's own destination laid
 * over the result. The fixture points the reader at a fresh temporary directory, so a test begins
 * with the defaults and adds just the file or the variables it is about. ReadPrintSettings looks
 * at file and environment anew on each call, which lets a test write, read, change something and
 * read again. A number or writer name that cannot be used does not fail the read: a usable value
 * takes its place and a text goes into Warnings.
 */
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
    ScopedEnv serviceTimeout_{"QELPRT_PRINTSERVICETIMEOUT", nullptr};
    ScopedEnv previewCommand_{"QELPRT_PREVIEWCOMMAND", nullptr};
    ScopedEnv server_{"QELPRT_SERVER", nullptr};
    ScopedEnv pdfWriter_{"QELPRT_PDFWRITER", nullptr};
    // Must stay above configDir_: members are initialised in the order of their declaration, and
    // configDir_ takes its value from this directory's path. They are destroyed in reverse, so the
    // directory outlives the variable that names it.
    TempDir dir_;
    ScopedEnv configDir_{"QELPRT_CONFIG_DIR", dir_.path().c_str()};
};

// Compares patterns with {unique}, {ext} and ~ still in them, since reading the settings does not
// expand them. PrintServiceTimeout and Warnings are not compared here; a test about those has to
// check them itself.
void ExpectDefaults(const PrintSettings& s) {
    EXPECT_EQ(s.Printer, "");
    EXPECT_EQ(s.Output, "~/qelsorvel/reports/report-{unique}.{ext}");
    EXPECT_EQ(s.PreviewOutput, "~/.cache/qelsorvel/preview/preview-{unique}.{ext}");
    EXPECT_EQ(s.Resolution, 300);
    EXPECT_EQ(s.PreviewCommand, "");
    EXPECT_EQ(s.Server, "");
    EXPECT_EQ(s.Writer, PdfWriter::Qpdf);
}

TEST_F(PrintSettingsTest, NoFileGivesTheDefaults) { ExpectDefaults(ReadPrintSettings()); }

TEST_F(PrintSettingsTest, UnreadableFileGivesTheDefaults) {
    // A directory under the file's name is there but cannot be read as text. Unlike a file with
    // its permissions taken away, this also works when the tests run as root.
    std::filesystem::create_directory(dir_.path() / "qelsorvel.ini");
    ExpectDefaults(ReadPrintSettings());
}

TEST_F(PrintSettingsTest, ReadsSectionPrintModel) {
    // The section is found without regard to case, [PrintModel] here and [PRINTMODEL] elsewhere,
    // and the Output of another section must not leak in although it comes first. Spaces around
    // the equals sign after Printer do not become part of the value.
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
    // The quotes survive the read, because they hold the program path with its space together.
    EXPECT_EQ(s.PreviewCommand, "\"/opt/view er/bin/view\" --fit");
}

TEST_F(PrintSettingsTest, MissingKeysKeepTheirDefaults) {
    dir_.Write("qelsorvel.ini", "[PRINTMODEL]\nPrinter=Front_Desk\n");
    PrintSettings s = ReadPrintSettings();
    EXPECT_EQ(s.Printer, "Front_Desk");
    // Putting the one key from the file back to its default lets ExpectDefaults check the others.
    s.Printer = "";
    ExpectDefaults(s);
}

TEST_F(PrintSettingsTest, EnvironmentOverridesTheFile) {
    dir_.Write("qelsorvel.ini",
               "[PRINTMODEL]\nPrinter=FromFile\nOutput=/file/{unique}.{ext}\n"
               "PreviewOutput=/file/pv.{ext}\nResolution=600\nPreviewCommand=file-viewer\n"
               "Server=/file/cups.sock\n");
    // The locals set what the fixture had unset, for this test body only. Each value differs from
    // the one in the file, so a match shows which source won.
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
    // An empty variable counts as unset. Taken as a value, it would clear the printer name, and as
    // text that is no number it would turn the 600 of the file into the default 300.
    ScopedEnv printer("QELPRT_PRINTER", "");
    ScopedEnv resolution("QELPRT_RESOLUTION", "");
    const PrintSettings s = ReadPrintSettings();
    EXPECT_EQ(s.Printer, "FromFile");
    EXPECT_EQ(s.Resolution, 600);
}

TEST_F(PrintSettingsTest, EmptyPatternsMeanTheDefaultPlaces) {
    // A key that is present but empty must not lead to an empty pattern; it acts like a missing
    // key.
    dir_.Write("qelsorvel.ini", "[PRINTMODEL]\nOutput=\nPreviewOutput=\n");
    ExpectDefaults(ReadPrintSettings());
}

// Numbers outside the range give its nearest limit, the highest keeping a page's memory within
// its bound; other text gives the default; each with a warning naming value and source.
TEST_F(PrintSettingsTest, ResolutionOutsideTheRangeIsLimitedAndWarnedAbout) {
    struct Case {
        const char* text;
        int expected;
        const char* warning;  // nullptr: none
    };
    // 71 and 601 lie one step outside the limits. 99999999999 does not fit a 32-bit int and must
    // still count as too high, not as text that is no number. A leading sign is accepted, but
    // digits followed by letters, or a sign alone, spoil the whole value and give 300.
    const Case cases[] = {
        {"72", 72, nullptr},
        {"600", 600, nullptr},
        {"+600", 600, nullptr},
        {"71", 72, "is below the lowest, 72 dpi: 72 dpi is used"},
        {"1", 72, "is below the lowest, 72 dpi: 72 dpi is used"},
        {"-5", 72, "is below the lowest"},
        {"0", 72, "is below the lowest"},
        {"601", 600, "is above the highest, 600 dpi, beyond which a page takes more than 160 MB"},
        {"2400", 600, "600 dpi is used"},
        {"100000", 600, "600 dpi is used"},
        {"99999999999", 600, "is above the highest"},
        {"abc", 300, "is not a whole number: 300 dpi is used"},
        {"600dpi", 300, "is not a whole number"},
        {"-", 300, "is not a whole number"},
    };
    for (const Case& c : cases) {
        const auto ini =
            dir_.Write("qelsorvel.ini", std::string("[PRINTMODEL]\nResolution=") + c.text + "\n");
        const PrintSettings fromFile = ReadPrintSettings();
        // The file goes before the second read, so that the value can come from the variable alone
        // and the single warning names that source.
        std::filesystem::remove(ini);
        // Set only after the file has been read, since a variable wins over the file. It lasts
        // until the end of this round; the file read of the next round relies on it being gone.
        ScopedEnv env("QELPRT_RESOLUTION", c.text);
        const PrintSettings fromEnvironment = ReadPrintSettings();
        for (const auto& [settings, source] :
             {std::pair{&fromFile, ini.string()},
              std::pair{&fromEnvironment, std::string("QELPRT_RESOLUTION")}}) {
            SCOPED_TRACE(source + ": " + c.text);
            EXPECT_EQ(settings->Resolution, c.expected);
            if (c.warning == nullptr) {
                EXPECT_TRUE(settings->Warnings.empty());
                continue;
            }
            // An assertion, not an expectation, because the next line takes the first element.
            ASSERT_EQ(settings->Warnings.size(), 1u);
            const std::string& w = settings->Warnings[0];
            // Searching backwards from position 0 can match only at the very start, so this is a
            // prefix check. For 71 from the variable the warning has to begin with: Resolution
            // "71" (QELPRT_RESOLUTION).
            EXPECT_EQ(w.rfind("Resolution \"" + std::string(c.text) + "\" (" + source + ") ", 0),
                      0u)
                << w;
            EXPECT_NE(w.find(c.warning), std::string::npos) << w;
        }
    }
}

TEST_F(PrintSettingsTest, PrintServiceTimeoutIsReadLimitedAndWarnedAbout) {
    struct Case {
        const char* text;
        int expected;
        const char* warning;  // nullptr: none
    };
    // The range is 1 to 300 seconds with both ends allowed. 0 and -3 are raised to 1, 3600 is cut
    // to 300, and a word gives the default of 5.
    const Case cases[] = {
        {"10", 10, nullptr},
        {"1", 1, nullptr},
        {"300", 300, nullptr},
        {"0", 1,
         "PrintServiceTimeout \"0\" (QELPRT_PRINTSERVICETIMEOUT) is below the lowest, 1 s: 1 s is "
         "used"},
        {"-3", 1, "is below the lowest, 1 s"},
        {"3600", 300, "is above the highest, 300 s: 300 s is used"},
        {"soon", 5, "is not a whole number: 5 s is used"},
    };
    EXPECT_EQ(ReadPrintSettings().PrintServiceTimeout, kDefaultPrintServiceTimeoutSeconds);
    // Pins the number itself; the line above would pass with whatever value the constant had.
    EXPECT_EQ(kDefaultPrintServiceTimeoutSeconds, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ScopedEnv env("QELPRT_PRINTSERVICETIMEOUT", c.text);
        const PrintSettings settings = ReadPrintSettings();
        EXPECT_EQ(settings.PrintServiceTimeout, c.expected);
        if (c.warning == nullptr) {
            EXPECT_TRUE(settings.Warnings.empty());
        } else {
            ASSERT_EQ(settings.Warnings.size(), 1u);
            EXPECT_NE(settings.Warnings[0].find(c.warning), std::string::npos)
                << settings.Warnings[0];
        }
    }
    // The variables of the loop are gone by now, so the 12 can only come from the file.
    dir_.Write("qelsorvel.ini", "[PRINTMODEL]\nPrintServiceTimeout=12\n");
    EXPECT_EQ(ReadPrintSettings().PrintServiceTimeout, 12);
}

TEST_F(PrintSettingsTest, PdfWriterIsReadFromFileAndEnvironment) {
    struct Case {
        const char* file;         // PdfWriter in the file, nullptr: none
        const char* environment;  // QELPRT_PDFWRITER, nullptr: unset
        PdfWriter expected;
        const char* warning;  // nullptr: none
    };
    // Names match in either case, a variable that is not empty beats the file, and an unknown name
    // falls back to Qpdf with a warning. The text expected for haru stops at the bracket, because
    // the source named after it is a path in the temporary directory.
    const Case cases[] = {
        {nullptr, nullptr, PdfWriter::Qpdf, nullptr},
        {"cairo", nullptr, PdfWriter::Cairo, nullptr},
        {"Cairo", nullptr, PdfWriter::Cairo, nullptr},
        {"QPDF", nullptr, PdfWriter::Qpdf, nullptr},
        {"cairo", "qpdf", PdfWriter::Qpdf, nullptr},
        {nullptr, "CAIRO", PdfWriter::Cairo, nullptr},
        {"cairo", "", PdfWriter::Cairo, nullptr},
        {"haru", nullptr, PdfWriter::Qpdf, "PdfWriter \"haru\" ("},
        {nullptr, "poppler", PdfWriter::Qpdf,
         "PdfWriter \"poppler\" (QELPRT_PDFWRITER) is neither qpdf nor cairo: the default is used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file ? c.file : "-") + " / " +
                     (c.environment ? c.environment : "-"));
        // A case without a file value still writes the bare section, which replaces the PdfWriter
        // left by the case before.
        dir_.Write("qelsorvel.ini", c.file ? std::string("[PRINTMODEL]\nPdfWriter=") + c.file + "\n"
                                           : std::string("[PRINTMODEL]\n"));
        ScopedEnv env("QELPRT_PDFWRITER", c.environment);
        const PrintSettings settings = ReadPrintSettings();
        EXPECT_EQ(settings.Writer, c.expected);
        if (c.warning == nullptr) {
            EXPECT_TRUE(settings.Warnings.empty());
        } else {
            ASSERT_EQ(settings.Warnings.size(), 1u);
            EXPECT_NE(settings.Warnings[0].find(c.warning), std::string::npos)
                << settings.Warnings[0];
        }
    }
}

TEST(PageMemory, TheHighestResolutionKeepsAnA4PageWithinItsBound) {
    // 210 x 297 mm at 600 dpi: 4961 x 7016 pixels of 4 bytes.
    EXPECT_EQ(A4PageBytes(600), std::int64_t{4961} * 7016 * 4);
    EXPECT_LE(A4PageBytes(kMaxResolutionDpi), kMaxPageBytes);
    // Four times 600 dpi means sixteen times the pixels: 16 * 139,225,504 = 2,227,608,064 bytes.
    // That is beyond a 32-bit int, so the size has to be computed in 64 bits.
    EXPECT_GT(A4PageBytes(2400), std::int64_t{2'200'000'000});
}

TEST_F(PrintSettingsTest, ExplicitPathIsRead) {
    const auto path = dir_.Write("other.ini", "[PRINTMODEL]\nPreviewCommand=viewer\n");
    EXPECT_EQ(ReadPrintSettings(path.string()).PreviewCommand, "viewer");
    // A read without a path still goes to the configured directory and does not pick up other.ini
    // lying there.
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

    // A destination with nothing set must hand back the settings as they were read.
    const PrintSettings same = WithDestination(read, {});
    EXPECT_EQ(same.Printer, "Ward");
    EXPECT_EQ(same.Output, read.Output);
    EXPECT_EQ(same.PreviewOutput, read.PreviewOutput);
    EXPECT_EQ(same.Resolution, 600);
    EXPECT_EQ(same.Server, read.Server);

    TPrintDestination to;
    to.Output = "/mine/";
    // An empty printer name counts as set and replaces Ward, unlike an empty variable, which
    // overrides nothing.
    to.Printer = "";
    to.Server = "host:631";
    to.Resolution = 150;
    const PrintSettings mine = WithDestination(read, to);
    EXPECT_EQ(mine.Output, "/mine/");
    // Output of a destination also replaces the preview pattern, so previews of such a report do
    // not go to the place that was read from the settings.
    EXPECT_EQ(mine.PreviewOutput, "/mine/");
    EXPECT_EQ(mine.Printer, "");
    EXPECT_EQ(mine.Server, "host:631");
    EXPECT_EQ(mine.Resolution, 150);
    EXPECT_EQ(mine.PreviewCommand, "view");
}

}  // namespace
}  // namespace qelprt
