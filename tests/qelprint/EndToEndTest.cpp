// The built qelprint program on the real recordings: traces, PDFs, windows, batches, errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ecg/EdfBuilder.h"
#include "ecg/Helpers.h"
#include "ecg/ScpBuilder.h"
#include "formats/Synthetic.h"
#include "formats/WfdbRecording.h"
#include "qelprt/qelprt.h"
#include "signal/Resample.h"
#include "support/Programs.h"
#include "support/SilentService.h"
#include "support/TempDir.h"

// Runs the built program as a child process and judges it by its exit code, its two output streams
// and the files it leaves. The fixture gives each test a directory of its own; Start spawns the
// program there, Wait collects the result, and Run joins the two. Reports of type jsonl are traces
// with one JSON object per drawing call, which Trace reads back and the small helpers search, so
// page content can be checked without rendering. Successive runs of a test write to the same
// stdout and stderr files, so a result must be collected with Wait before the next Start.
extern char** environ;

namespace qelprint {
using namespace qelecg;
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// What one run left behind. The code stays -1 when the program could not be started, and is 128
// plus the signal number when a signal ended it.
struct Result {
    int code = -1;
    std::string out, err;
    long peakKiB = 0;  // the program's largest resident memory, when measured
};

// GoogleTest builds a new fixture object for each test, so tests do not see one another's files.
// Runs inside one test do share the folders, and some tests use that to run twice over the same
// output.
class EndToEnd : public ::testing::Test {
protected:
    // The config folder that Start names is deliberately absent from this list: without it there
    // is no settings file, and a test that wants one creates the folder itself.
    EndToEnd() {
        for (const char* sub : {"tmp", "cache", "home", "work"})
            fs::create_directory(dir.path() / sub);
    }

    // Runs qelprint in `work` with a private temporary folder, cache and no settings file, and
    // the environment's entries `more` besides, in place of those of the same name.
    Result Run(const std::vector<std::string>& args, const std::vector<std::string>& more = {}) {
        // The process is finished when this returns, so the caller may read the output files at
        // once and start the next run.
        return Wait(Start(args, more));
    }

    // Runs qelprint as Run does, measuring its peak memory.
    Result RunMeasured(const std::vector<std::string>& args,
                       const std::vector<std::string>& more = {}) {
        // The measuring program is started in place of qelprint. It receives the file for its
        // figure, then the program to run, then that program's own arguments, and the code in the
        // result is the measuring program's exit status.
        const fs::path peak = dir.path() / "peak";
        std::vector<std::string> all = {peak.string(), QELPRINT_PROGRAM};
        all.insert(all.end(), args.begin(), args.end());
        Result r = Wait(Start(all, more, QEL_PEAK_MEMORY_PROGRAM));
        // The leading zero lets an empty file parse as 0 instead of making stol throw; \"0\"
        // before \"23456\" still reads as 23456, because stol takes base 10.
        r.peakKiB = std::stol("0" + test::ReadFile(peak));
        return r;
    }

    // Starts qelprint (or `program`, with qelprint's environment) as Run does; its process, or
    // -1.
    pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& more = {},
                std::string program = QELPRINT_PROGRAM) {
        // The environment is built from the parent's rather than from nothing, so PATH, the locale
        // and the like reach the program, while entries that would change its behaviour are taken
        // out first.
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string v = *e;
            // The comparison includes the equals sign: an entry PATH=/x in more removes the
            // inherited PATH=..., but not a variable whose name merely begins with PATH.
            const bool replaced = std::any_of(more.begin(), more.end(), [&](const std::string& m) {
                return v.rfind(m.substr(0, m.find('=') + 1), 0) == 0;
            });
            // A developer's own QELPRT_ settings would alter the reports, so the whole family is
            // dropped. The other three names are set again below, and leaving the inherited ones
            // in would give the child two entries of one name.
            if (!replaced && v.rfind("QELPRT_", 0) != 0 && v.rfind("TMPDIR=", 0) != 0 &&
                v.rfind("XDG_CACHE_HOME=", 0) != 0 && v.rfind("HOME=", 0) != 0)
                env.push_back(v);
        }
        // These point into the test's directory, so settings, scratch files and previews of the
        // user running the tests are neither read nor touched.
        env.push_back("QELPRT_CONFIG_DIR=" + (dir.path() / "config").string());
        env.push_back("TMPDIR=" + (dir.path() / "tmp").string());
        env.push_back("XDG_CACHE_HOME=" + (dir.path() / "cache").string());
        env.push_back("HOME=" + (dir.path() / "home").string());
        // Appended after the filter above has run, so QELPRT_ entries a test passes on purpose
        // survive.
        env.insert(env.end(), more.begin(), more.end());
        // posix_spawn wants arrays of char pointers ended by a null pointer. The pointers refer
        // into the strings of env and all, so both vectors must be complete before this and stay
        // unchanged until the spawn; adding a string later could move the others.
        std::vector<char*> envp, argv;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        // A copy, because the arguments come in as const and argv needs writable characters.
        std::vector<std::string> all = args;
        argv.push_back(program.data());
        for (std::string& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);

        // The child carries out these actions in the order they are added, before the program
        // starts. Standard input is /dev/null, so a program that tried to read would get end of
        // file rather than hang the test.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // O_TRUNC empties what an earlier run of the same test wrote. The path string is a
        // temporary, which is allowed because the call copies it.
        posix_spawn_file_actions_addopen(&actions, 1, OutFile().c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, ErrFile().c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Changes the folder of the child alone, so relative names in the arguments, such as
        // out/report.jsonl, resolve in the work folder while the test process stays where it is.
        posix_spawn_file_actions_addchdir_np(&actions, work().c_str());
        pid_t pid = -1;
        // posix_spawn reports failure through its return value, an error number, not through
        // errno. It does not search PATH, so the program must be given by its path; a test can
        // therefore set a useless PATH and still start qelprint.
        const int spawned =
            posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // The failure is recorded here, once; the -1 then tells Wait that there is nothing to wait
        // for.
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << program;
            return -1;
        }
        return pid;
    }

    // Waits for a qelprint that Start started.
    Result Wait(pid_t pid) {
        Result r;
        // Needed before waitpid, which would take -1 to mean whichever child ends next.
        if (pid < 0) return r;
        int status = 0;
        waitpid(pid, &status, 0);
        // The shell's convention: an exit with 3 gives 3, an end by SIGTERM, signal 15, gives 143.
        // Tests can so tell a program that was killed from one that caught the signal and returned
        // a code.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // Read after the process has ended, when both files are complete.
        r.out = test::ReadFile(OutFile());
        r.err = test::ReadFile(ErrFile());
        return r;
    }

    // One fixed name per stream, shared by all runs of a test.
    fs::path OutFile() const { return dir.path() / "stdout"; }
    fs::path ErrFile() const { return dir.path() / "stderr"; }
    fs::path work() const { return dir.path() / "work"; }
    // The path of a recording's header, which is what the program takes for a WFDB record: HR06002
    // becomes HR06002.hea in the folder of test recordings.
    static std::string Record(const std::string& name) {
        return (test::EcgDir() / (name + ".hea")).string();
    }

    // Reads a jsonl report back, one JSON value per line and in drawing order. A line that is not
    // JSON throws and fails the test; a file that cannot be opened gives an empty list.
    static std::vector<json> Trace(const fs::path& file) {
        std::vector<json> lines;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
        return lines;
    }

    // Searches the texts of the whole trace, whichever drawing call wrote them, for a substring.
    // The contains test must come first, since indexing a const JSON object by a key it lacks is
    // undefined.
    static bool AnyTextHolds(const std::vector<json>& trace, const std::string& part) {
        for (const json& line : trace)
            if (line.contains("text") &&
                line["text"].get<std::string>().find(part) != std::string::npos)
                return true;
        return false;
    }

    // The page count is the page number that the EndDoc line closes. A trace without EndDoc, from
    // a report that was broken off, counts as 0 pages.
    static int Pages(const std::vector<json>& trace) {
        for (const json& line : trace)
            if (line["op"] == "EndDoc") return line["endsPage"];
        return 0;
    }

    // The y pixels of the longest stroke, a MoveTo and the LineTo run after it: a rhythm strip.
    static std::vector<int> LongestStroke(const std::vector<json>& trace, int& y0) {
        // Collects the LineTo values after each MoveTo and keeps the longest run. A MoveTo at y
        // 100 followed by LineTo 98 and 97 gives the run 98, 97 with y0 set to 100; the MoveTo's
        // own y is not in the result. Calls of other kinds in between do not break a run.
        std::vector<int> best, run;
        int start = 0;
        for (const json& line : trace) {
            if (line["op"] == "MoveTo") {
                // A stroke is judged when the next one begins. The strict comparison keeps the
                // first of two equally long strokes, and y0 changes together with best so that the
                // two belong to the same stroke.
                if (run.size() > best.size()) best = run, y0 = start;
                run.clear();
                start = line["y"];
            } else if (line["op"] == "LineTo") {
                run.push_back(line["y"]);
            }
        }
        // The last stroke has no MoveTo after it, so it is compared here. With no LineTo in the
        // trace the result is empty and y0 keeps the caller's value.
        if (run.size() > best.size()) best = run, y0 = start;
        return best;
    }

    // stderr without the warning that leads reach past their neighbours' baselines, which the
    // default gain gives large recordings on the 14 mm rows of the 12x1 landscape page.
    static std::string WithoutRowOverrun(const std::string& err) {
        // Goes through the complete lines and keeps those without the word, so a test can compare
        // the rest of stderr exactly, down to an empty string.
        std::string kept;
        std::size_t at = 0;
        for (std::size_t end; (end = err.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = err.substr(at, end + 1 - at);
            if (line.find(" neighbour") == std::string::npos) kept += line;
        }
        // Text after the last newline is kept as it is: an unfinished message must not vanish from
        // the comparison.
        return kept + err.substr(at);
    }

    // The program makes its private folders below TMPDIR, which Start points here, so an empty
    // folder means that no patient page was left behind.
    bool TemporaryFolderIsEmpty() const { return fs::is_empty(dir.path() / "tmp"); }

    void WritePatient() const {
        // The patient used over several tests. The file gives no patient identifier, and the DICOM
        // test relies on that to see the recording's own identifier printed.
        test::WriteBytes(work() / "patient.json", R"({
            "PATIENT_NAME": "王五",
            "SEX": "男",
            "BIRTHDAY": "1990-04-14",
            "HOSPITAL_NAME": "测试医院",
            "DIAGNOSIS": "窦性心动过缓"
        })");
    }

    qelprt::test::TempDir dir;
};

// The footer as the trace must hold it, compared for equality: the six spaces, the plain colon
// after the first label and the full-width one after the last all count. The build information
// appears twice.
std::string Footer(const std::string& printTime) {
    return "打印时间:" + printTime + "      ECG-Sorvel Ver:" + QEL_EXPECTED_BUILD_INFO +
           " 打印版本：" + QEL_EXPECTED_BUILD_INFO;
}

TEST_F(EndToEnd, TraceHoldsThePatientTheMeasurementsAndTheFooter) {
    WritePatient();
    fs::create_directory(work() / "out");
    // The print time is set by hand because the footer contains it; with the clock's time the
    // expected text could not be written down.
    const Result r = Run({Record("HR06002"), "-p", "patient.json", "--set",
                          "PRINT_TIME=2026-12-22 09:45", "-o", "out/report.jsonl"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "qelprint: wrote " + (work() / "out/report.jsonl").string() +
                         " (filter 0.05-150 Hz)\n");
    // The record states no examination time, so the birthday gives no age.
    EXPECT_EQ(WithoutRowOverrun(r.err), "qelprint: warning: " + Record("HR06002") +
                                            ": EXAM_TIME is empty: no age printed from BIRTHDAY "
                                            "\"1990-04-14\"\n");
    const auto trace = Trace(work() / "out" / "report.jsonl");
    EXPECT_TRUE(AnyTextHolds(trace, "王五"));
    EXPECT_TRUE(AnyTextHolds(trace, "测试医院"));
    EXPECT_TRUE(AnyTextHolds(trace, "41 bpm")) << "the heart rate counted by hand in MeasureTest";
    EXPECT_EQ(Pages(trace), 6);
    // A page is closed either by NewPage or, for the last one, by EndDoc. Six pages therefore give
    // five lines of the first kind and one of the second, and each of them carries the footer of
    // the page it ends.
    int footers = 0;
    for (const json& line : trace)
        if (line["op"] == "NewPage" || line["op"] == "EndDoc") {
            EXPECT_EQ(line["endsFooter"], Footer("2026-12-22 09:45"));
            ++footers;
        }
    EXPECT_EQ(footers, 6);
    // The job is handed over after the document is ended, so a complete report has this as its
    // final line.
    EXPECT_EQ(trace.back()["op"], "Print");
    EXPECT_TRUE(TemporaryFolderIsEmpty());
}

// The shell gives --set's \n as typed: it breaks the line as the patient file's does; a doubled
// backslash keeps one.
TEST_F(EndToEnd, SetBreaksTheLineAtBackslashNAsThePatientFileDoes) {
    // In this raw string the backslash and n reach the file as two characters, and the JSON reader
    // turns them into a line break.
    test::WriteBytes(work() / "patient.json", R"({"DIAGNOSIS": "窦性心律\n正常心电图"})");
    const std::vector<std::string> common = {
        Record("HR06002"), "--format", "1", "--set", "PRINT_TIME=2026-12-22 09:45", "-o"};
    // Runs the same report with one source of the diagnosis and returns its trace. The file name
    // of the output is the other thing that varies, so two traces can be compared whole.
    auto run = [&](const std::string& out, std::vector<std::string> more) {
        std::vector<std::string> args = common;
        args.push_back(out);
        args.insert(args.end(), more.begin(), more.end());
        const Result r = Run(args);
        EXPECT_EQ(r.code, 0) << r.err;
        return Trace(work() / out);
    };
    const auto file = run("file.jsonl", {"-p", "patient.json"});
    const auto set = run("set.jsonl", {"--set", R"(DIAGNOSIS=窦性心律\n正常心电图)"});
    // Equal traces mean equal line breaks and positions, not just equal words; the two checks
    // after it make sure the text is there and that no backslash was printed.
    EXPECT_EQ(set, file);
    EXPECT_TRUE(AnyTextHolds(set, "正常心电图"));
    EXPECT_FALSE(AnyTextHolds(set, R"(\n)"));
    // The doubled backslash is what keeps the n: C:\\new prints as C:\new, whereas a single
    // backslash before the n would break the line after the colon.
    EXPECT_TRUE(AnyTextHolds(run("kept.jsonl", {"--set", R"(DIAGNOSIS=C:\\new)"}), R"(C:\new)"));
}

// HR06002 beats at 41 bpm: a heart rate of 108 from the patient file is printed, and said to
// replace the measured one, as is --set; a value equal to the measured one replaces nothing.
TEST_F(EndToEnd, GivenMeasurementsArePrintedAndSaidToReplaceTheMeasuredOnes) {
    // HeartRate and SV1 are given both here and with --set in the first run, so that run also
    // shows which source wins.
    test::WriteBytes(work() / "patient.json", R"({"HeartRate": 108, "SV1": "4.10"})");
    const Result r =
        Run({Record("HR06002"), "-p", "patient.json", "--set", "QRSAxis=", "--set", "SV1=2.5",
             "--set", "HeartRate=41", "--set", "PRInterval=168", "-o", "r.jsonl"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(AnyTextHolds(Trace(work() / "r.jsonl"), "168"));
    const std::string at = "qelprint: warning: " + Record("HR06002") + ": ";
    // The --set value 41 overrides the file's 108 and equals the measured rate. Nothing is
    // replaced in the end, so HeartRate must not appear in the warnings at all.
    EXPECT_EQ(r.err.find("HeartRate"), std::string::npos) << "given as measured: " << r.err;
    // The replaced values are matched by pattern, here 100 to 199 ms, so that a small change in
    // the measuring does not break a test about the wording.
    EXPECT_TRUE(std::regex_search(r.err, std::regex(at + "--set PRInterval=168 replaces the "
                                                         "measured 1[0-9]{2} ms\n")))
        << r.err;
    EXPECT_TRUE(std::regex_search(
        r.err, std::regex(at + "--set SV1=2\\.5 replaces the measured 0\\.[0-9]{2} mV\n")))
        << r.err;
    // An empty --set value counts as given: it blanks the axis on the page and is reported like a
    // number.
    EXPECT_TRUE(std::regex_search(r.err, std::regex(at + "--set QRSAxis= replaces the measured "
                                                         "-?[0-9]+°\n")))
        << r.err;

    // The same file without --set: now its 108 stands against the measured 41 and the warning
    // names the patient file as the source.
    const Result file = Run({Record("HR06002"), "-p", "patient.json", "-o", "r.jsonl"});
    ASSERT_EQ(file.code, 0) << file.err;
    EXPECT_NE(file.err.find(at + "the patient file's HeartRate 108 replaces the measured 41 bpm\n"),
              std::string::npos)
        << file.err;
}

TEST_F(EndToEnd, BatchNamesTheGivenMeasurementsPerRecordAndInItsSummary) {
    const Result r = Run({"batch", test::EcgDir().string(), "-o", "all", "--type", "jsonl",
                          "--formats", "5", "--set", "HeartRate=108", "--set", "QT=400"});
    EXPECT_EQ(r.code, 0) << r.err;
    // The summary lists the names once for the batch, while stderr carries a line per record, led
    // by the record's name.
    EXPECT_EQ(r.out,
              "qelprint batch: 8 of 8 reports written to all; filter 0.05-150 Hz; given in place "
              "of the measured values: HeartRate QT\n");
    EXPECT_NE(r.err.find("HR06002: qelprint: warning: " + Record("HR06002") +
                         ": --set HeartRate=108 replaces the measured 41 bpm\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("A0001: qelprint: warning: " + Record("A0001") + ": --set QT=400"),
              std::string::npos)
        << r.err;
}

// Counts the texts placed in millimetres, the TextOutMm calls. AnyTextHolds looks at other calls
// as well, so the two helpers can disagree on the same trace.
int TextsHolding(const std::vector<json>& trace, const std::string& part) {
    int count = 0;
    for (const json& line : trace)
        if (line["op"] == "TextOutMm" &&
            line["text"].get<std::string>().find(part) != std::string::npos)
            ++count;
    return count;
}

// Every wave page says how its traces were filtered, beside the speed and gain.
TEST_F(EndToEnd, EveryWavePageNamesTheFilterBesideTheSpeedAndGain) {
    const Result r = Run({Record("HR06002"), "--filter", "muscle", "--notch", "50", "--formats",
                          "012345", "-o", "muscle.jsonl"});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto muscle = Trace(work() / "muscle.jsonl");
    // Six pages are asked for and five must carry the label, since the average-beat page is no
    // wave page. The page has a long dash in 0.5–40 where the program's output line has a plain
    // hyphen.
    EXPECT_EQ(TextsHolding(muscle, " mm/mV  0.5–40 Hz  ~50 Hz"), 5) << "pages 0 to 4";
    const Result none =
        Run({Record("HR06002"), "--filter", "none", "--format", "1", "-o", "none.jsonl"});
    ASSERT_EQ(none.code, 0) << none.err;
    // Unfiltered traces are labelled too, so a page never leaves the reader guessing.
    EXPECT_EQ(TextsHolding(Trace(work() / "none.jsonl"), " mm/mV  未滤波"), 1);
}

// What did not fit reaches the user: the 17-character identifier of the compact page, and the
// eight statements run on in its diagnosis box, all of them printed.
TEST_F(EndToEnd, TextsThatDidNotFitAreWarnedAbout) {
    // The identifier has 17 characters, of which the box on this page takes 14; the last three,
    // 234, are the ones the warning must quote.
    test::WriteBytes(work() / "long.json", R"({
        "TREAD_ID": "MZ202612200081234",
        "DIAGNOSIS": "窦性心律\n左心室高电压\nST-T改变\n频发室性早搏\nⅠ度房室传导阻滞\n完全性右束支传导阻滞\nQT间期延长\n电轴左偏"
    })");
    const Result r =
        Run({Record("HR06002"), "-p", "long.json", "--format", "4", "-o", "long.jsonl"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("qelprint: warning: " + Record("HR06002") +
                         ": page 1 (12x1 landscape): TREAD_ID cut to "
                         "fit: \"234\" left out (3 characters)\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("qelprint: warning: " + Record("HR06002") +
                         ": page 1 (12x1 landscape): DIAGNOSIS "),
              std::string::npos)
        << r.err;
    // The statements are wrapped inside the box, so a single one may be spread over several
    // drawing calls. Joining the pieces in drawing order makes it findable again.
    std::string diagnosis;
    for (const json& line : Trace(work() / "long.jsonl"))
        if (line["op"] == "TextOut") diagnosis += line["text"].get<std::string>();
    for (const char* s : {"ST-T改变", "QT间期延长", "电轴左偏"})
        EXPECT_NE(diagnosis.find(s), std::string::npos) << s;

    // The average-beat page's box holds many more lines, but not sixty statements.
    std::string many;
    // Builds one JSON string of sixty statements with the two characters backslash and n before
    // each. The first pair is cut off by substr(2), so the text does not begin with an empty line.
    for (int i = 1; i <= 60; ++i) many += "\\n诊断第" + std::to_string(i) + "条";
    test::WriteBytes(work() / "many.json", "{\"DIAGNOSIS\": \"" + many.substr(2) + "\"}");
    const Result beats =
        Run({Record("HR06002"), "-p", "many.json", "--format", "5", "-o", "many.jsonl"});
    ASSERT_EQ(beats.code, 0) << beats.err;
    // The page number in the message counts the pages of this report, so format 5 printed alone is
    // page 1.
    EXPECT_NE(beats.err.find(": page 1 (average beats): DIAGNOSIS "), std::string::npos)
        << beats.err;
}

// A challenge header gives age and sex but no date of the examination: both are printed, and
// no examination time.
TEST_F(EndToEnd, TheRecordingsAgeAndSexArePrintedWithoutADate) {
    const Result r = Run({Record("A0001"), "--format", "0", "-o", "a.jsonl"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Age and sex come from the recording here, as neither a patient file nor --set is given.
    const auto trace = Trace(work() / "a.jsonl");
    EXPECT_TRUE(AnyTextHolds(trace, "74 岁"));
    EXPECT_TRUE(AnyTextHolds(trace, "男"));
    EXPECT_FALSE(AnyTextHolds(trace, "2020")) << "the conversion date is no examination time";
}

TEST_F(EndToEnd, PdfHasSixPagesWithThePatientsName) {
    WritePatient();
    const Result r = Run({Record("E07509"), "-p", "patient.json", "-o", "report.pdf"});
    // A build may lack this output type. That is a skip, but only together with a failing exit
    // code and this message; another failure goes on to the assertion below and is reported.
    if (r.code != 0 && r.err.find("no print model") != std::string::npos)
        GTEST_SKIP() << "the PDF print model is not in this build yet: " << r.err;
    ASSERT_EQ(r.code, 0) << r.err;
    const fs::path pdf = work() / "report.pdf";
    // These checks need no outside tool and so run on machines without poppler too, before the
    // test may be skipped.
    ASSERT_TRUE(fs::is_regular_file(pdf));
    EXPECT_EQ(test::ReadFile(pdf).substr(0, 5), "%PDF-");
    // The shell command returns 0 when both tools are found.
    if (std::system("command -v pdfinfo >/dev/null && command -v pdftotext >/dev/null") != 0)
        GTEST_SKIP() << "pdfinfo and pdftotext (poppler-utils) are not installed";
    const fs::path info = dir.path() / "info.txt", text = dir.path() / "text.txt";
    // The tools write to files beside the work folder, so that the work folder holds nothing but
    // what qelprint made.
    ASSERT_EQ(std::system(("pdfinfo '" + pdf.string() + "' > '" + info.string() + "'").c_str()), 0);
    EXPECT_NE(test::ReadFile(info).find("Pages:           6\n"), std::string::npos)
        << test::ReadFile(info);
    ASSERT_EQ(std::system(("pdftotext '" + pdf.string() + "' '" + text.string() + "'").c_str()), 0);
    // Finding the name by text extraction shows that it is stored as text that can be searched,
    // not merely drawn as shapes.
    EXPECT_NE(test::ReadFile(text).find("王五"), std::string::npos);
    EXPECT_TRUE(TemporaryFolderIsEmpty());
}

TEST_F(EndToEnd, StartChoosesTheTenSecondsOfTheLongRecord) {
    // The filter is off because the strip is compared with the raw samples below; a filter would
    // shift them by more than the tolerance.
    const Result r = Run({Record("s0010_re"), "--start", "20", "--format", "1", "--filter", "none",
                          "-o", "six.jsonl"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    int y0 = 0;
    const std::vector<int> strip = LongestStroke(Trace(work() / "six.jsonl"), y0);
    // Must hold before the loop, which pairs stroke point k with sample k. The strip is one LineTo
    // per sample, and the MoveTo before them gives the baseline y0.
    ASSERT_EQ(strip.size(), 5000u) << "the rhythm strip: 10 s of the 1000 Hz record at 500 Hz";
    // At 10 mm/mV and 300 dpi a pixel is 1000 / (10 x 300 / 25.4) = 8.5 µV; the strip is lead II
    // from 20 s on.
    const Recording rec = Resampled(ReadWfdbRecording(Record("s0010_re")), 500);
    const double microvoltsPerPixel = 1000.0 / (10 * 300 / 25.4);
    // Pixels count downwards, hence the minus sign. Sample 10000 is 20 s at 500 Hz. The tolerance
    // of 1.2 pixels, about 10 µV, leaves room for rounding to whole pixels.
    for (std::size_t k = 0; k < strip.size(); ++k)
        ASSERT_NEAR(-(strip[k] - y0) * microvoltsPerPixel, rec.leads[II][10000 + k],
                    1.2 * microvoltsPerPixel)
            << "sample " << k;
}

TEST_F(EndToEnd, TheShortRecordIsPaddedWithTheBaselineNotOverrun) {
    // A0004 has 11.948 s; from 4 s on, the last 2.052 s of the strip lie past its end.
    const Result r = Run(
        {Record("A0004"), "--start", "4", "--format", "1", "--filter", "none", "-o", "six.jsonl"});
    ASSERT_EQ(r.code, 0) << r.err;
    // 11.948 s are 5974 samples at 500 Hz. From sample 2000 on 3974 remain, which is 7.948 s and
    // is printed as 7.95.
    EXPECT_NE(r.err.find("qelprint: note: " + Record("A0004") +
                         " ends 7.95 s after the start; the rest of the "
                         "10 s is printed as the baseline"),
              std::string::npos)
        << r.err;
    int y0 = 0;
    const std::vector<int> strip = LongestStroke(Trace(work() / "six.jsonl"), y0);
    ASSERT_EQ(strip.size(), 5000u);
    const Recording rec = ReadWfdbRecording(Record("A0004"));
    const double microvoltsPerPixel = 1000.0 / (10 * 300 / 25.4);
    // The recorded part of the strip must follow the samples from 4 s on, as in the long record.
    for (std::size_t k = 0; k < 3974; ++k)
        ASSERT_NEAR(-(strip[k] - y0) * microvoltsPerPixel, rec.leads[II][2000 + k],
                    1.2 * microvoltsPerPixel)
            << k;
    // Past the recording's end the strip is compared for equality: padding lies exactly on the
    // baseline, with no rounding to allow for.
    for (std::size_t k = 3974; k < strip.size(); ++k) ASSERT_EQ(strip[k], y0) << k;

    // The default window needs ten of the 11.9 s, so neither the note on padding nor another
    // warning may appear.
    const Result whole = Run({Record("A0004"), "-o", "all.jsonl"});
    ASSERT_EQ(whole.code, 0) << whole.err;
    EXPECT_EQ(WithoutRowOverrun(whole.err), "") << "ten seconds from 0 are all recorded";
}

TEST_F(EndToEnd, BatchRendersTheGoodRecordsAndNamesTheBrokenOne) {
    // The input holds ten records: the eight of the test folder, a second copy of one in a
    // subfolder, and a broken one.
    const fs::path in = dir.path() / "in";
    fs::create_directories(in / "sub");
    for (const auto& e : fs::directory_iterator(test::EcgDir()))
        fs::copy_file(e.path(), in / e.path().filename());
    // The same record name one level down checks that reports keep the input's folder structure
    // instead of overwriting one another.
    test::CopyRecord("HR06002", in / "sub");
    // BROKEN: a copy of A0001 whose signal file ends after 1000 of its 7500 frames.
    test::WriteBytes(in / "BROKEN.hea", [] {
        // Renames the record within its header, including the references to its signal file. The
        // loop ends because the new name does not contain the old one.
        std::string h = test::ReadFile(test::EcgDir() / "A0001.hea");
        for (auto at = h.find("A0001"); at != std::string::npos; at = h.find("A0001", at))
            h.replace(at, 5, "BROKEN");
        return h;
    }());
    // Cuts the signal after the 24 bytes at its front and 1000 frames of 24 bytes, while the
    // header still announces the full length.
    test::WriteBytes(in / "BROKEN.mat",
                     test::ReadFile(test::EcgDir() / "A0001.mat").substr(0, 24 + 1000 * 24));

    const Result r =
        Run({"batch", in.string(), "-o", "out", "-j", "3", "--type", "jsonl", "--format", "0"});
    // The batch as a whole ends with 1 for a failed report; the broken record's own code, 3,
    // appears in the message about it.
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find("BROKEN: failed (exit code 3)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("BROKEN: qelprint: error: " + (in / "BROKEN.mat").string() +
                         ": the signal file is truncated"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << "no progress bar when stderr is no terminal";
    EXPECT_EQ(r.out,
              "qelprint batch: 9 of 10 reports written to out; failed: BROKEN; "
              "filter 0.05-150 Hz\n");
    std::vector<std::string> written;
    // Takes files from subfolders too and names them relative to the output folder, so
    // sub/HR06002.jsonl can be told from HR06002.jsonl.
    for (const auto& e : fs::recursive_directory_iterator(work() / "out"))
        if (e.is_regular_file()) written.push_back(fs::relative(e.path(), work() / "out").string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared
    // with a list.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written,
              (std::vector<std::string>{"A0001.jsonl", "A0004.jsonl", "E07509.jsonl",
                                        "E07514.jsonl", "HR06002.jsonl", "JS00001.jsonl",
                                        "JS20003.jsonl", "s0010_re.jsonl", "sub/HR06002.jsonl"}));
    // A neighbour's failure must not cut a report short: each written trace has its one page and
    // its closing call.
    for (const std::string& f : written) {
        const auto trace = Trace(work() / "out" / f);
        EXPECT_EQ(trace.back()["op"], "Print") << f;
        EXPECT_EQ(Pages(trace), 1) << f;
    }
    EXPECT_TRUE(TemporaryFolderIsEmpty());
}

TEST_F(EndToEnd, BatchOfGoodRecordsSucceeds) {
    const Result r =
        Run({"batch", test::EcgDir().string(), "-o", "all", "--type", "jsonl", "--formats", "5"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "qelprint batch: 8 of 8 reports written to all; filter 0.05-150 Hz\n");
    // Counting the entries also catches leftovers: a partial copy in the output folder would make
    // it nine.
    EXPECT_EQ(std::distance(fs::directory_iterator(work() / "all"), fs::directory_iterator()), 8);
}

// One worker or four, the same reports but for the PDF's time of making: each is made from its
// record alone.
TEST_F(EndToEnd, BatchOnOneWorkerOrFourWritesTheSameFiles) {
    // The trace shows that the drawing calls are the same, the PDF that the bytes written from
    // them are.
    for (const char* type : {"jsonl", "pdf"}) {
        SCOPED_TRACE(type);
        // One map per run, from file name to content, so the comparison does not depend on the
        // order in which workers finished.
        std::map<std::string, std::string> files[2];
        for (int k = 0; k < 2; ++k) {
            const std::string out = std::string(type) + (k == 0 ? "-1" : "-4");
            // The print time fixed: the two runs may fall in different minutes.
            const Result r =
                Run({"batch", test::EcgDir().string(), "-o", out, "-j", k == 0 ? "1" : "4",
                     "--type", type, "--set", "PRINT_TIME=2026-12-25 09:00"});
            ASSERT_EQ(r.code, 0) << r.err;
            // The creation date is the one part of a PDF that may differ between two runs, so it
            // is cut out before the comparison.
            for (const auto& e : fs::directory_iterator(work() / out))
                files[k][e.path().filename().string()] = std::regex_replace(
                    test::ReadFile(e.path()), std::regex("/CreationDate \\(D:[0-9]+Z\\)"), "");
        }
        // Without this check two empty folders would pass as equal.
        EXPECT_EQ(files[0].size(), 8u);
        EXPECT_TRUE(files[0] == files[1]) << "the reports differ";
    }
    EXPECT_TRUE(TemporaryFolderIsEmpty());
}

// SIGTERM to a batch on two workers while it prints: the reports begun are finished, each
// written one is whole, the worker's temporary folders go and the summary counts them.
TEST_F(EndToEnd, InterruptedBatchLeavesWholeReportsOnly) {
    const fs::path in = dir.path() / "in";
    // Six copies of the eight recordings make 48 reports, enough work that the signal arrives
    // while some are not begun.
    for (int copy = 0; copy < 6; ++copy) {
        fs::create_directories(in / std::to_string(copy));
        for (const auto& e : fs::directory_iterator(test::EcgDir()))
            fs::copy_file(e.path(), in / std::to_string(copy) / e.path().filename());
    }
    const pid_t pid = Start({"batch", in.string(), "-o", "out", "-j", "2"});
    ASSERT_GT(pid, 0);
    bool written = false;
    // Waits for the first finished report, for up to 4000 rounds of 2 ms. Until the batch has made
    // its output folder the iterator fails; the error code overload then gives an empty range
    // instead of throwing.
    for (int wait = 0; wait < 4000 && !written; ++wait) {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(work() / "out", ec))
            written = written || e.path().extension() == ".pdf";
        if (!written) usleep(2000);
    }
    ASSERT_TRUE(written) << "no report appeared";
    // Sent only after a report exists, so the test sees an interruption in the middle and not one
    // before the start.
    kill(pid, SIGTERM);
    const Result r = Wait(pid);
    // On a fast machine all 48 may be done by now. That says nothing about interruption, so it is
    // a skip and not a failure.
    if (r.code == 0) GTEST_SKIP() << "the batch was finished before the signal came";
    // 130 is the batch's own code for an interruption, also for SIGTERM. Had the signal simply
    // killed it, Wait would give 143.
    EXPECT_EQ(r.code, 130) << r.err;
    std::size_t pdfs = 0;
    for (const auto& e : fs::recursive_directory_iterator(work() / "out")) {
        if (!e.is_regular_file()) continue;
        ++pdfs;
        const std::string pdf = test::ReadFile(e.path());
        // A whole PDF has its signature at the front and its end marker within the last 8 bytes; a
        // file cut off half-way lacks the second.
        EXPECT_EQ(pdf.substr(0, 5), "%PDF-") << e.path();
        EXPECT_NE(pdf.find("%%EOF", pdf.size() > 8 ? pdf.size() - 8 : 0), std::string::npos)
            << e.path();
    }
    // A report that was begun is finished, so what was not written was not begun: 5 files on disk
    // must be told as 5 of 48 and 43 not begun.
    EXPECT_EQ(r.out, "qelprint batch: interrupted; " + std::to_string(pdfs) +
                         " of 48 reports written to out; not begun: " + std::to_string(48 - pdfs) +
                         "; filter 0.05-150 Hz\n");
    EXPECT_TRUE(TemporaryFolderIsEmpty());
}

// Records far longer than the printed ten seconds, their signal files sparse so that they take
// no disk: memory follows the printed window, not the record.
struct LongRecord {
    // One case of a huge recording. The header's length and the file's size are separate, so a
    // case can make them disagree.
    const char* what;
    std::int64_t headerFrames;  // 0: the header gives no length
    std::int64_t fileBytes;
    const char* start;
};

// EndToEnd is already a test class, so the parameter is added through WithParamInterface;
// TestWithParam would bring in a second test base.
class LongRecords : public EndToEnd, public ::testing::WithParamInterface<LongRecord> {};

// The printed window takes some 23 MB; AddressSanitizer's shadow and quarantine multiply that
// by four to five.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kLongRecordBoundKiB = 160 * 1024;
#else
constexpr long kLongRecordBoundKiB = 100 * 1024;
#endif

TEST_P(LongRecords, PrintInMemoryBoundedByTheWindow) {
    constexpr long kBoundKiB = kLongRecordBoundKiB;
    const LongRecord& c = GetParam();
    // Twelve leads at 500 Hz in one 16-bit file, 24 bytes a frame. With no length in the header
    // the program has to work it out from the file.
    std::string header = "long 12 500";
    if (c.headerFrames > 0) header += " " + std::to_string(c.headerFrames);
    header += "\n";
    for (int k = 0; k < kStandardLeads; ++k)
        header += "long.dat 16 200 16 0 0 0 0 " + std::string(kLeadNames[k]) + "\n";
    test::WriteBytes(work() / "long.hea", header);
    // The file must exist before resize_file can stretch it. The added range reads as zeros and,
    // on a file system with sparse files, takes no blocks.
    test::WriteBytes(work() / "long.dat", "");
    fs::resize_file(work() / "long.dat", static_cast<std::uintmax_t>(c.fileBytes));
    const Result r =
        RunMeasured({"long.hea", "--start", c.start, "--format", "1", "-o", "long.jsonl"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The bound is absolute and far below the file's size of 1 GB or more, so reading the whole
    // signal into memory would fail here.
    EXPECT_LT(r.peakKiB, kBoundKiB) << c.what;
    EXPECT_TRUE(fs::is_regular_file(work() / "long.jsonl"));
}

// 43,200,000 frames; at 24 bytes each the day's file has 1,036,800,000 bytes.
constexpr std::int64_t kDayFrames = 24LL * 3600 * 500;
// The last case starts an hour in: 3 GB without a stated length are 134,217,728 frames, some 74
// hours, so second 3600 lies well inside.
INSTANTIATE_TEST_SUITE_P(
    EndToEnd, LongRecords,
    ::testing::Values(LongRecord{"24 h, its last ten seconds", kDayFrames, kDayFrames * 24,
                                 "86390"},
                      LongRecord{"24 h, from its start", kDayFrames, kDayFrames * 24, "0"},
                      LongRecord{"5000 samples of a 3 GB file", 5000, 3LL << 30, "0"},
                      LongRecord{"no length, 3 GB", 0, 3LL << 30, "3600"}));

#ifdef QELPRINT_TEST_WITH_DICOM
// Bytes of Explicit VR Little Endian.
std::string Le(std::uint64_t v, int bytes) {
    // The low byte goes first: the group number 0x5400 in two bytes becomes 00 54.
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

std::string Element(std::uint16_t group, std::uint16_t element, const std::string& vr,
                    std::string value) {
    // DICOM values have an even length. Identifiers, of type UI, are padded with a zero byte and
    // text with a space; the binary numbers passed here are even already.
    if (value.size() % 2) value += vr == "UI" ? '\0' : ' ';
    // This is the short form of an element, with a length of two bytes, so a value must stay below
    // 64 KB. OW and SQ have two reserved bytes and a four-byte length instead, which is why they
    // are written out elsewhere.
    return Le(group, 2) + Le(element, 2) + vr + Le(value.size(), 2) + value;
}

// A sequence of undefined length of items of undefined length, each holding the elements given.
std::string Sequence(std::uint16_t group, std::uint16_t element,
                     const std::vector<std::string>& items) {
    // The length 0xFFFFFFFF means undefined: a reader goes on until the closing tag. Nothing has
    // to be counted beforehand, and sequences can be nested by passing their bytes as an item.
    std::string s = Le(group, 2) + Le(element, 2) + "SQ" + Le(0, 2) + Le(0xFFFFFFFF, 4);
    for (const std::string& item : items)
        s += Le(0xFFFE, 2) + Le(0xE000, 2) + Le(0xFFFFFFFF, 4) + item + Le(0xFFFE, 2) +
             Le(0xE00D, 2) + Le(0, 4);
    return s + Le(0xFFFE, 2) + Le(0xE0DD, 2) + Le(0, 4);
}

// A General ECG DICOM of the channels named, `samples` samples at 500 Hz, with the annotation
// sequence given. Its WaveformData is a hole in a sparse file but for `filled` samples of a
// synthetic ECG from sample `from`.
void WriteDicomEcg(const fs::path& path, const std::vector<std::string>& channels,
                   std::uint64_t samples, std::uint64_t from, std::uint64_t filled,
                   const std::string& annotations = "") {
    // One definition per channel: its name, a sensitivity of 1 and the unit uV, so that a stored
    // sample of 100 means 100 µV.
    std::vector<std::string> definitions;
    for (const std::string& name : channels)
        definitions.push_back(Sequence(0x003A, 0x0208, {Element(0x0008, 0x0104, "LO", name)}) +
                              Element(0x003A, 0x0210, "DS", "1") +
                              Sequence(0x003A, 0x0211, {Element(0x0008, 0x0100, "SH", "uV")}));
    // Two bytes a sample. The length field has four bytes, which the largest case here, 10^9
    // samples of one channel, still fits with 2,000,000,000.
    const std::uint64_t bytes = samples * channels.size() * 2;
    // The group's elements end with the head of the waveform data, its length stated but its bytes
    // not yet there; the data must follow directly in the file.
    const std::string group =
        Element(0x003A, 0x0005, "US", Le(channels.size(), 2)) +
        Element(0x003A, 0x0010, "UL", Le(samples, 4)) + Element(0x003A, 0x001A, "DS", "500") +
        Sequence(0x003A, 0x0200, definitions) + Element(0x5400, 0x1004, "US", Le(16, 2)) +
        Element(0x5400, 0x1006, "CS", "SS") + Le(0x5400, 2) + Le(0x1010, 2) + "OW" + Le(0, 2) +
        Le(bytes, 4);
    // The transfer syntax, which tells the reader that the rest is written in the explicit
    // little-endian form of the helpers above.
    const std::string meta = Element(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.1");
    // 128 zero bytes and DICM open the file, then the length of the meta group, which counts the
    // bytes after that element. The waveform sequence and its item are opened here and stay open
    // until the data has been written.
    std::string head = std::string(128, '\0') + "DICM" +
                       Element(0x0002, 0x0000, "UL", Le(meta.size(), 4)) + meta +
                       Element(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.9.1.2") +
                       Element(0x0008, 0x0018, "UI", "1.2.3.4") + annotations + Le(0x5400, 2) +
                       Le(0x0100, 2) + "SQ" + Le(0, 2) + Le(0xFFFFFFFF, 4) + Le(0xFFFE, 2) +
                       Le(0xE000, 2) + Le(0xFFFFFFFF, 4) + group;
    const Recording ecg = MakeSyntheticRecording(500);
    std::string data;
    // Samples are interleaved, channel after channel for each moment, and the synthetic ECG
    // repeats when it is shorter than filled. The lead is found by skipping the five characters of
    // \"Lead \", so names without that prefix may be used only with filled 0.
    for (std::uint64_t n = 0; n < filled; ++n)
        for (std::size_t c = 0; c < channels.size(); ++c)
            data += Le(static_cast<std::uint16_t>(
                           ecg.leads[*LeadIndex(channels[c].substr(5))][n % ecg.sampleCount]),
                       2);
    std::ofstream out(path, std::ios::binary);
    out << head;
    // Seeking past the end and writing there leaves the gap as a hole that reads as zeros, so a
    // file of 2 GB costs little disk and time.
    out.seekp(static_cast<std::streamoff>(head.size() + from * channels.size() * 2));
    out << data;
    // The closing tags of item and sequence belong right behind the announced data length, whether
    // or not the data was filled up to there. Writing them also gives the file its full size.
    out.seekp(static_cast<std::streamoff>(head.size() + bytes));
    out << Le(0xFFFE, 2) + Le(0xE00D, 2) + Le(0, 4) + Le(0xFFFE, 2) + Le(0xE0DD, 2) + Le(0, 4);
}

// A long DICOM and where to print it from. The start is text because it goes to the command line
// as it is.
struct LongDicom {
    const char* what;
    int channels;  // the first of the twelve standard leads
    std::uint64_t samples;
    const char* start;
};

class LongDicoms : public EndToEnd, public ::testing::WithParamInterface<LongDicom> {};

// Of a long DICOM only the printed span is read: it prints in the memory of a 10 s one.
TEST_P(LongDicoms, PrintInTheMemoryOfTenSeconds) {
    const LongDicom& c = GetParam();
    std::vector<std::string> leads;
    for (int k = 0; k < c.channels; ++k) leads.push_back("Lead " + std::string(kLeadNames[k]));
    // The ten-second file of the same leads sets the measure: its peak contains the program, the
    // fonts and the page, so the difference is what the length costs.
    WriteDicomEcg(work() / "short.dcm", leads, 5000, 0, 5000);
    // The start in samples: 86390 s are sample 43,195,000. It must be at least 500, as the next
    // call subtracts that from an unsigned number.
    const std::uint64_t from = static_cast<std::uint64_t>(std::stod(c.start) * 500);
    // Real signal lies from one second before the printed window to one second after it, or to the
    // end of the recording. For the day's last ten seconds that is min(6000, 5000 + 500), so 5500
    // samples.
    WriteDicomEcg(work() / "long.dcm", leads, c.samples, from - 500,
                  std::min<std::uint64_t>(6000, c.samples - from + 500));
    const Result brief = RunMeasured({"short.dcm", "--format", "1", "-o", "short.jsonl"});
    ASSERT_EQ(brief.code, 0) << brief.err;
    const Result r =
        RunMeasured({"long.dcm", "--start", c.start, "--format", "1", "-o", "long.jsonl"});
    ASSERT_EQ(r.code, 0) << r.err;
    // An allowance of 20 MB for a file of 1 or 2 GB: reading more than a sliver beyond the window
    // would exceed it.
    EXPECT_LT(r.peakKiB - brief.peakKiB, 20 * 1024) << c.what;
    EXPECT_TRUE(fs::is_regular_file(work() / "long.jsonl"));
}

INSTANTIATE_TEST_SUITE_P(
    EndToEnd, LongDicoms,
    ::testing::Values(LongDicom{"24 h of 12 leads, its last ten seconds", 12, kDayFrames, "86390"},
                      LongDicom{"10^9 samples of lead I", 1, 1000000000, "1999990"}));

// An RR annotation of 0.5 ms (120000 bpm) is not printed: qelprint measures the rate, and says so.
TEST_F(EndToEnd, ADicomMeasurementNoHeartShowsIsMeasuredInstead) {
    std::vector<std::string> leads;
    for (int k = 0; k < kStandardLeads; ++k) leads.push_back("Lead " + std::string(kLeadNames[k]));
    // An annotation whose concept is named RR Interval and whose numeric value is 0.5, the form in
    // which such a file carries a measurement.
    const std::string rr =
        Sequence(0x0040, 0xB020,
                 {Sequence(0x0040, 0xA043, {Element(0x0008, 0x0104, "LO", "RR Interval")}) +
                  Element(0x0040, 0xA30A, "DS", "0.5")});
    WriteDicomEcg(work() / "rr.dcm", leads, 5000, 0, 5000, rr);
    const Result r = Run({"rr.dcm", "--format", "1", "-o", "rr.jsonl"});
    ASSERT_EQ(r.code, 0) << r.err;
    // 60000 divided by 0.5 ms is 120000 bpm. The message has to show the source value as well as
    // the rate derived from it.
    EXPECT_NE(r.err.find("rr.dcm: 60000 / the annotation \"RR interval\" of 0.5 ms: HeartRate "
                         "120000 bpm is outside the 20 to 300 bpm a heart shows and is not "
                         "printed; qelprint measures it"),
              std::string::npos)
        << r.err;
    // The refused value was the only one the file gave, so nothing may be announced as taken from
    // the file.
    EXPECT_EQ(r.err.find("printed as the file holds them"), std::string::npos) << r.err;
    const std::vector<json> trace = Trace(work() / "rr.jsonl");
    EXPECT_FALSE(AnyTextHolds(trace, "120000"));
    // The synthetic heart beats at 72 bpm; one beat either way is accepted, as this test is about
    // where the rate comes from and not about its precision.
    EXPECT_TRUE(AnyTextHolds(trace, "72 bpm") || AnyTextHolds(trace, "71 bpm") ||
                AnyTextHolds(trace, "73 bpm"));
}

// Thousands of channels, none a lead: refused as a bad file, in one line. (The reader's test
// takes the 65,535 the count holds; here fewer keep the AddressSanitizer run short.)
TEST_F(EndToEnd, ADicomOfNoLeadIsRefusedInOneLine) {
    // The channel name has no \"Lead \" prefix, which WriteDicomEcg permits here because it is
    // asked to fill in no samples.
    const std::vector<std::string> channels(8191, "Resp");
    WriteDicomEcg(work() / "resp.dcm", channels, 1, 0, 0);
    const Result r = Run({"resp.dcm", "-o", "resp.pdf"});
    EXPECT_EQ(r.code, 3) << r.err;
    // A message per channel would be thousands of lines; counting newlines shows that there is
    // one.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err.substr(0, 2000);
    EXPECT_NE(r.err.find("none of its 8191 channels is one of the twelve standard leads"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(work() / "resp.pdf"));
}
#endif

// SCP-ECG and EDF files of a day, beside ten seconds of the same format: the day prints in the
// memory of the ten seconds. The EDF file is sparse but for the data records at either end; the
// SCP-ECG record's leads hold their last ten seconds only, from sample 43,195,001 on.
struct LongFormatRecord {
    // The writer makes either the day or the ten seconds of one format, so both files of a
    // comparison come from the same code.
    const char* what;
    std::string (*write)(const fs::path& folder, bool day);  // the file's name
    const char* start;
};

// Twelve leads at 500 Hz, 1 s data records; a day of them is 1 GB.
std::string WriteLongEdf(const fs::path& folder, bool day) {
    // 500 samples per record and records of 1 s give 500 Hz.
    std::vector<test::edf::EdfSignal> leads;
    for (int k = 0; k < kStandardLeads; ++k) {
        leads.emplace_back("ECG " + std::string(kLeadNames[k]));
        leads.back().samplesPerRecord = 500;
    }
    constexpr long kEnds = 12;  // records of data at either end
    const long records = day ? 24L * 3600 : 10;
    // The header is made for the real number of records, while the sample data below is made for
    // 12. Cutting at this header's size works because EDF headers have fixed-width fields and so
    // the same length for any record count.
    const std::string header = test::edf::EdfHeader(leads, records, "1");
    const std::string some = test::edf::Edf(leads, kEnds, "1").substr(header.size());
    const std::string name = day ? "day.edf" : "ten.edf";
    const fs::path path = folder / name;
    if (!day) {
        // Ten of the twelve data records: the length is divided by 12 first, which leaves no
        // remainder, and then multiplied by 10.
        test::WriteBytes(path, header + some.substr(0, some.size() / kEnds * records));
        return name;
    }
    const std::uintmax_t recordBytes = some.size() / kEnds;
    // The first 12 records are written with the header, then the file is stretched to its full
    // day, 86400 records.
    test::WriteBytes(path, header + some);
    fs::resize_file(path, header.size() + recordBytes * records);
    // Opened for reading and writing so that the existing content stays; an output stream alone
    // would truncate the file.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    // The last 12 records, which hold the printed ten seconds when the start is 86390 s.
    f.seekp(static_cast<std::streamoff>(header.size() + recordBytes * (records - kEnds)));
    f.write(some.data(), static_cast<std::streamsize>(some.size()));
    return name;
}

// Twelve leads at 500 Hz, raw samples.
std::string WriteLongScp(const fs::path& folder, bool day) {
    namespace scp = test::scp;
    constexpr std::uint32_t kSamples = 5000;
    // Sample numbers begin at 1. A day has 43,200,000 samples, so the last 5000 begin at
    // 43,195,001; for the short file the first is number 1.
    const std::uint32_t first = day ? 24U * 3600 * 500 - kSamples + 1 : 1;
    std::string s3;
    s3 += static_cast<char>(kStandardLeads);
    s3 += '\x04';
    std::vector<std::string> data;
    std::vector<int> values(kSamples);
    // A sawtooth from 1 to 100, so the traces are not flat.
    for (std::uint32_t i = 0; i < kSamples; ++i) values[i] = static_cast<int>(i % 100) + 1;
    for (int code : {1, 2, 61, 62, 63, 64, 3, 4, 5, 6, 7, 8}) {
        // Each lead states its first and last sample number, both inclusive: 43,195,001 to
        // 43,200,000 for the day. The order of the leads here must be that of their data, which is
        // collected in the same loop.
        scp::Put32(s3, first);
        scp::Put32(s3, first + kSamples - 1);
        s3 += static_cast<char>(code);
        data.push_back(scp::Raw(values));
    }
    const std::string name = day ? "day.scp" : "ten.scp";
    // The second number is the sample interval in microseconds, 2000 for 500 Hz, the quantity
    // ScpAtRate computes from its rate.
    test::WriteBytes(folder / name, scp::File({{3, s3}, {6, scp::Samples(1000, 2000, 0, data)}}));
    return name;
}

class LongFormatRecords : public EndToEnd,
                          public ::testing::WithParamInterface<LongFormatRecord> {};

TEST_P(LongFormatRecords, PrintInTheMemoryOfTenSeconds) {
    constexpr long kMoreKiB = 20 * 1024;
    const LongFormatRecord& c = GetParam();
    // Both files are written before either run, and both reports are made with the same format, so
    // the recordings' length is the difference between the two peaks.
    const std::string ten = c.write(work(), false), day = c.write(work(), true);
    const Result small = RunMeasured({ten, "--format", "1", "-o", "ten.jsonl"});
    ASSERT_EQ(small.code, 0) << small.err;
    const Result r = RunMeasured({day, "--start", c.start, "--format", "1", "-o", "day.jsonl"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The limit is relative to the short file's peak, which lets it hold in builds that use more
    // memory throughout.
    EXPECT_LT(r.peakKiB, small.peakKiB + kMoreKiB)
        << c.what << ": " << r.peakKiB << " KiB, ten seconds " << small.peakKiB << " KiB";
    EXPECT_TRUE(fs::is_regular_file(work() / "day.jsonl"));
}

// The SCP-ECG case from 0 s asks for a span before the leads' first stored sample: it must still
// print, and in the same memory.
INSTANTIATE_TEST_SUITE_P(
    EndToEnd, LongFormatRecords,
    ::testing::Values(
        LongFormatRecord{"EDF, 24 h, its last ten seconds", WriteLongEdf, "86390"},
        LongFormatRecord{"EDF, 24 h, from its start", WriteLongEdf, "0"},
        LongFormatRecord{"SCP-ECG, 24 h, its last ten seconds", WriteLongScp, "86390"},
        LongFormatRecord{"SCP-ECG, 24 h, its first ten seconds, no data", WriteLongScp, "0"}));

// The readers' one range of sample rates: at its edges every format prints; outside it each is
// refused with exit 3 and a message naming the rate and the range.
struct RateEdge {
    const char* what;
    std::string (*write)(const fs::path& folder, int rate);  // the file's name
    int rate;
    int code;
};

// With data records of 1 s the samples per record are the rate itself, so this format can state
// values such as 100001 exactly.
std::string EdfAtRate(const fs::path& folder, int rate) {
    std::vector<test::edf::EdfSignal> leads;
    for (const char* label : {"ECG I", "ECG II", "ECG V1"}) {
        leads.emplace_back(label);
        leads.back().samplesPerRecord = rate;
    }
    test::WriteBytes(folder / "rate.edf", test::edf::Edf(leads, 2, "1"));
    return "rate.edf";
}

std::string ScpAtRate(const fs::path& folder, int rate) {
    namespace scp = test::scp;
    // The format stores the interval in whole microseconds, so the rate must divide 1,000,000 for
    // the message to name it: 100 kHz is 10, 125 kHz is 8 and 200 kHz is 5. A rate of 100001 could
    // not be written.
    std::vector<int> values(3000);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int>(i % 100) + 1;
    test::WriteBytes(
        folder / "rate.scp",
        scp::File({{3, scp::Leads({1, 2, 3}, 3000)},
                   {6, scp::Samples(1000, static_cast<unsigned>(1000000 / rate), 0,
                                    {scp::Raw(values), scp::Raw(values), scp::Raw(values)})}}));
    return "rate.scp";
}

std::string WfdbAtRate(const fs::path& folder, int rate) {
    // Twenty frames: 20 s at 1 Hz and 10 s at 2 Hz, enough for a window at either rate.
    std::string header = "rate 3 " + std::to_string(rate) + " 20\n";
    for (const char* lead : {"I", "II", "V1"})
        header += "rate.dat 16 1000 16 0 0 0 0 " + std::string(lead) + "\n";
    std::string samples;
    // 20 frames of 3 leads are 60 samples, each a low byte of 1 to 7 and a zero high byte. The
    // braces make a string of two characters, so the zero byte is kept.
    for (int i = 0; i < 60; ++i) samples += std::string{static_cast<char>(i % 7 + 1), '\0'};
    test::WriteBytes(folder / "rate.hea", header);
    test::WriteBytes(folder / "rate.dat", samples);
    return "rate.hea";
}

class RateEdges : public EndToEnd, public ::testing::WithParamInterface<RateEdge> {};

TEST_P(RateEdges, PrintWithinTheRangeAndAreRefusedOutsideIt) {
    const RateEdge& c = GetParam();
    const std::string file = c.write(work(), c.rate);
    const Result r = Run({file, "--format", "1", "-o", "rate.jsonl"});
    // An EXPECT, so that the checks for the kind of outcome below still run and show what was
    // written or said.
    EXPECT_EQ(r.code, c.code) << c.what << ": " << r.err;
    if (c.code == 0) {
        EXPECT_TRUE(fs::is_regular_file(work() / "rate.jsonl")) << c.what;
    } else {
        // rfind with position 0 asks whether stderr begins with this text, so the file must be
        // named at the very front of the message.
        EXPECT_EQ(r.err.rfind("qelprint: error: " + file + ": ", 0), 0u) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(": the sample rate " + std::to_string(c.rate) +
                             " Hz is not a whole number of samples per second from 2 to 100000"),
                  std::string::npos)
            << c.what << ": " << r.err;
        // A refused recording leaves no report file, not even an empty one.
        EXPECT_FALSE(fs::exists(work() / "rate.jsonl")) << c.what;
    }
}

// For each format that can state them, the values lie on both sides of a limit: 1 and 2 Hz below,
// 100 kHz and the next rate the format can express above.
INSTANTIATE_TEST_SUITE_P(EndToEnd, RateEdges,
                         ::testing::Values(RateEdge{"WFDB at 1 Hz", WfdbAtRate, 1, 3},
                                           RateEdge{"WFDB at 2 Hz", WfdbAtRate, 2, 0},
                                           RateEdge{"EDF at 1 Hz", EdfAtRate, 1, 3},
                                           RateEdge{"EDF at 2 Hz", EdfAtRate, 2, 0},
                                           RateEdge{"EDF at 100 kHz", EdfAtRate, 100000, 0},
                                           RateEdge{"EDF above 100 kHz", EdfAtRate, 100001, 3},
                                           RateEdge{"SCP-ECG at 100 kHz", ScpAtRate, 100000, 0},
                                           RateEdge{"SCP-ECG at 125 kHz", ScpAtRate, 125000, 3},
                                           RateEdge{"SCP-ECG at 200 kHz", ScpAtRate, 200000, 3}));

// A recording at 2 Hz is printed, its measurements left empty with a note saying why.
TEST_F(EndToEnd, ARecordBelowTheLowestMeasuredRateIsPrintedWithoutMeasurements) {
    // Twenty frames at 2 Hz are exactly the ten seconds of a page.
    std::string header = "slow 12 2 20\n";
    for (int k = 0; k < kStandardLeads; ++k)
        header += "slow.dat 16 1000 16 0 0 0 0 " + std::string(kLeadNames[k]) + "\n";
    std::string samples;
    // Odd frames hold the bytes e8 03, which is 1000 or 1 mV at this gain, and even ones zero. The
    // zero pair is built by length, since a literal beginning with a zero byte would make an empty
    // string.
    for (int frame = 0; frame < 20; ++frame)
        for (int k = 0; k < kStandardLeads; ++k)
            samples += frame % 2 ? "\xe8\x03" : std::string(2, '\0');
    test::WriteBytes(work() / "slow.hea", header);
    test::WriteBytes(work() / "slow.dat", samples);
    const Result r = Run({"slow.hea", "--format", "5", "-o", "slow.jsonl"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("slow.hea is sampled at 2 Hz, below the 100 Hz that measurements need"),
              std::string::npos)
        << r.err;
    // The heart rate line holds its label and " bpm" alone, not "0 bpm".
    EXPECT_TRUE(AnyTextHolds(Trace(work() / "slow.jsonl"), " bpm"));
    // A missing rate must not be printed as zero, which would read as a standstill of the heart.
    EXPECT_FALSE(AnyTextHolds(Trace(work() / "slow.jsonl"), "0 bpm"));
}

// A paced recording is measured without its pacemaker spikes, and qelprint says it is paced.
TEST_F(EndToEnd, APacedRecordingIsNamedAndMeasuredAtItsOwnRate) {
    SyntheticEcg ecg;
    // 60 bpm puts the beats 500 samples apart, the step with which the spikes are added below, so
    // each spike keeps its place before a beat.
    ecg.heartRate = 60;
    Recording rec = MakeSyntheticRecording(ecg);
    // An atrial and a ventricular spike of 4 mV, 1 ms, before each QRS: 1 s apart, as the beats.
    for (std::size_t r = 375; r + 25 < rec.leads[0].size(); r += 500)
        for (std::size_t spike : {r - 125, r - 25})
            for (int k = 0; k < kStandardLeads; ++k)
                rec.leads[k][spike] = static_cast<std::int16_t>(rec.leads[k][spike] + 4000);
    // The length is taken from the samples, so header and file agree. The gain of 1000 units per
    // mV makes the 4000 added above 4 mV.
    std::string header = "paced 12 500 " + std::to_string(rec.leads[0].size()) + "\n";
    for (int k = 0; k < kStandardLeads; ++k)
        header += "paced.dat 16 1000 16 0 0 0 0 " + std::string(kLeadNames[k]) + "\n";
    std::string samples;
    // Frames of twelve samples, low byte first. Going through the unsigned type keeps the bit
    // pattern of negative values, so the shift gives the plain high byte.
    for (std::size_t i = 0; i < rec.leads[0].size(); ++i)
        for (int k = 0; k < kStandardLeads; ++k) {
            const auto v = static_cast<std::uint16_t>(rec.leads[k][i]);
            samples += static_cast<char>(v & 0xff);
            samples += static_cast<char>(v >> 8);
        }
    test::WriteBytes(work() / "paced.hea", header);
    test::WriteBytes(work() / "paced.dat", samples);
    const Result r = Run({"paced.hea", "--format", "5", "-o", "paced.jsonl"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("paced.hea is paced: "), std::string::npos) << r.err;
    // Two spikes precede each beat; counting either of them as a beat would raise the rate above
    // 60.
    EXPECT_TRUE(AnyTextHolds(Trace(work() / "paced.jsonl"), ": 60 bpm")) << r.err;
}

// A resolution the library cannot use as given: the report is made at what it uses instead, and
// qelprint says so in one line. 2400 dpi would take 2.2 GB a page; the page is made at 600.
struct ResolutionCase {
    const char* value;
    bool inFile;  // else in QELPRT_RESOLUTION
    const char* warning;
    int pageWidth;  // pixels of the portrait page
};

class BadResolutions : public EndToEnd, public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(BadResolutions, AreWarnedAboutAndLimited) {
    const ResolutionCase& c = GetParam();
    std::vector<std::string> env;
    if (c.inFile) {
        // The folder is the one Start passes as QELPRT_CONFIG_DIR, which does not exist until a
        // test makes it.
        fs::create_directories(dir.path() / "config");
        test::WriteBytes(dir.path() / "config" / "qelsorvel.ini",
                         std::string("[PRINTMODEL]\nResolution=") + c.value + "\n");
    } else {
        env.push_back(std::string("QELPRT_RESOLUTION=") + c.value);
    }
    const Result r = RunMeasured({Record("HR06002"), "--format", "0", "-o", "page.png"}, env);
    // A missing PNG model is a matter of the build and skips the test, but only with the exit code
    // of a library failure.
    if (r.code == 1 && r.err.find("no print model") != std::string::npos)
        GTEST_SKIP() << "the PNG print model is not in this build";
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(
        r.err.find(std::string("qelprint: warning: settings: Resolution \"") + c.value + "\""),
        std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
    // Picture formats make one file per page, so page.png becomes page-001.png even for a single
    // page.
    const std::string png = test::ReadFile(work() / "page-001.png");
    ASSERT_GE(png.size(), 24u);
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(png[i]); };
    // A PNG holds its width in bytes 16 to 19, highest byte first, which is why 24 bytes are
    // required above. The unsigned conversion keeps bytes from 0x80 on from turning negative. A4
    // is 210 mm wide: at 300 dpi that is 210 / 25.4 x 300, or 2480 pixels.
    EXPECT_EQ(byte(16) << 24 | byte(17) << 16 | byte(18) << 8 | byte(19), c.pageWidth);
    // The limit separates the resolutions: a page at 600 dpi stays below it, one at 2400 dpi would
    // need several times as much.
    EXPECT_LT(r.peakKiB, 400 * 1024);
}

// Values from the file and from the environment are mixed, so both ways into the settings are
// checked, with one that is no number, one too low and two too high.
INSTANTIATE_TEST_SUITE_P(
    EndToEnd, BadResolutions,
    ::testing::Values(ResolutionCase{"abc", true, "is not a whole number: 300 dpi is used", 2480},
                      ResolutionCase{"-5", false, "72 dpi is used", 595},
                      ResolutionCase{"2400", false, "600 dpi is used", 4961},
                      ResolutionCase{"100000", true, "600 dpi is used", 4961}));

// A signal that ends qelprint while the library renders into its private folder: the folder,
// with the patient's pages in it, goes too, and the exit status still names the signal.
class EndingSignals : public EndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(EndingSignals, RemoveThePrivateFolder) {
    const fs::path tmp = dir.path() / "tmp";
    // A short run to the end, made first, because a build without the PNG model could otherwise
    // not be told from a program that ended for the signal.
    if (const Result probe = Run({Record("HR06002"), "--format", "0", "-o", "probe.png"});
        probe.err.find("no print model") != std::string::npos)
        GTEST_SKIP() << "the PNG print model is not in this build";
    // All pages at 600 dpi: long enough to be caught while rendering.
    const pid_t pid = Start({Record("HR06002"), "-o", "pages.png"}, {"QELPRT_RESOLUTION=600"});
    ASSERT_GT(pid, 0);
    bool rendering = false;
    // Waits up to 2000 times 5 ms for a folder whose name begins with qelprint-. Its appearance
    // shows that the work has begun and that there is something to remove.
    for (int wait = 0; wait < 2000 && !rendering; ++wait) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(tmp, ec))
            rendering = rendering || e.path().filename().string().rfind("qelprint-", 0) == 0;
        if (!rendering) usleep(5000);
    }
    ASSERT_TRUE(rendering) << "no private folder appeared";
    usleep(100000);  // well into the pages
    // Sent to the one process that Start returned, not to a group.
    kill(pid, GetParam());
    const Result r = Wait(pid);
    // If the report won the race there was nothing to clean up, so the test says nothing and is
    // skipped.
    if (r.code == 0) GTEST_SKIP() << "the report was finished before the signal came";
    // For SIGTERM this is 143. A program that cleaned up and then returned a code of its own would
    // hide from its caller why it ended.
    EXPECT_EQ(r.code, 128 + GetParam()) << r.err;
    // The streamed part is evaluated when the check fails, so the iterator is dereferenced while
    // the folder holds something, and names it.
    EXPECT_TRUE(TemporaryFolderIsEmpty()) << fs::begin(fs::directory_iterator(tmp))->path();
    // No page may reach the output folder from a report that was cut off.
    EXPECT_FALSE(fs::exists(work() / "pages-001.png"));
}

// The tests are named after the signal, TERM, HUP and INT, instead of by index. sigabbrev_np is a
// glibc extension.
INSTANTIATE_TEST_SUITE_P(EndToEnd, EndingSignals, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A print service that takes the connection and never answers: --print ends after the timeout
// the settings give, saying so, not that there is no printer.
TEST_F(EndToEnd, AFrozenPrintServiceIsReportedAsNotAnswering) {
    const qelprt::test::SilentService silent(dir.path() / "frozen.sock");
    // Both the default printer and a named one are tried, since finding the default is a question
    // to the service as well and could fail with a message of its own.
    for (const std::string& printer : {std::string("--print"), std::string("--print=ward3")}) {
        // CUPS_SERVER takes the path of a local socket. The timeout is set to 1 s to keep the test
        // short and is quoted again in the expected message.
        const Result r = Run({Record("HR06002"), printer, "--format", "0"},
                             {"CUPS_SERVER=" + silent.path(), "QELPRT_PRINTSERVICETIMEOUT=1"});
        if (r.err.find("no print model") != std::string::npos)
            GTEST_SKIP() << "the printer model is not in this build";
        EXPECT_EQ(r.code, 4) << printer;  // made, but cannot be put where it should go
        EXPECT_NE(r.err.find("the print service at " + silent.path() +
                             " does not answer (no reply within 1 s"),
                  std::string::npos)
            << printer << ": " << r.err;
        // A service that stays silent has not said that there is no default printer, so that
        // explanation would send the user the wrong way.
        EXPECT_EQ(r.err.find("no default printer"), std::string::npos) << r.err;
    }
}

// A header linked into a batch's folder, its signal file one of /proc that reads without end:
// the batch names the record and goes on.
TEST_F(EndToEnd, BatchRefusesALinkedHeaderWhoseSignalFileHasNoEnd) {
    const fs::path in = work() / "in", elsewhere = work() / "elsewhere";
    fs::create_directories(in);
    fs::create_directories(elsewhere);
    // The header gives no length, so the reader depends on the signal file's size. Files in /proc
    // report a size of 0 and yet deliver data, which is the contradiction the message names.
    std::string header = "endless 12 500\n";
    for (int k = 0; k < kStandardLeads; ++k)
        header += "/proc/self/pagemap 16 200 16 0 0 0 0 " + std::string(kLeadNames[k]) + "\n";
    test::WriteBytes(elsewhere / "endless.hea", header);
    // The link lies in the batch's folder and the header elsewhere, as when someone collects
    // records by linking them.
    fs::create_symlink(elsewhere / "endless.hea", in / "endless.hea");
    fs::copy_file(test::EcgDir() / "HR06002.hea", in / "HR06002.hea");
    fs::copy_file(test::EcgDir() / "HR06002.mat", in / "HR06002.mat");
    const Result r =
        Run({"batch", in.string(), "-o", "out", "-j", "2", "--type", "jsonl", "--format", "0"});
    // One failed record makes the batch end with 1, while the good one beside it is still printed.
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.out.find("1 of 2 reports written"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("endless: qelprint: error: /proc/self/pagemap: holds more than its size"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_regular_file(work() / "out" / "HR06002.jsonl"));
}

// Records linked from another folder are named by their links: every report lands in OUTDIR.
TEST_F(EndToEnd, BatchOfLinkedRecordsWritesOnlyIntoItsOutputFolder) {
    // The recordings and the links to them are kept in two folders, so a report written beside a
    // link's target would show up in data.
    const fs::path data = dir.path() / "data", links = dir.path() / "links";
    fs::create_directories(data);
    fs::create_directories(links / "sub");
    test::CopyRecord("HR06002", data);
    test::CopyRecord("A0001", data);
    for (const char* file : {"HR06002.hea", "HR06002.mat"})
        fs::create_symlink(data / file, links / file);
    // The link in the subfolder must give its report the subfolder's path, sub/A0001, although its
    // target lies at the top of data.
    for (const char* file : {"A0001.hea", "A0001.mat"})
        fs::create_symlink(data / file, links / "sub" / file);
    // Counted before the run, to be compared with the count afterwards.
    const auto before = std::distance(fs::directory_iterator(data), fs::directory_iterator());

    const Result r =
        Run({"batch", links.string(), "-o", "out", "--type", "jsonl", "--format", "0"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "qelprint batch: 2 of 2 reports written to out; filter 0.05-150 Hz\n");
    std::vector<std::string> written;
    // lexically_relative works on the names alone and follows no links, so the list shows where
    // the reports really lie in the output folder.
    for (const auto& e : fs::recursive_directory_iterator(work() / "out"))
        if (e.is_regular_file())
            written.push_back(e.path().lexically_relative(work() / "out").string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"HR06002.jsonl", "sub/A0001.jsonl"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(data), fs::directory_iterator()), before)
        << "nothing is written beside the links' targets";
}

TEST_F(EndToEnd, DemoPrintsTheSyntheticRecordingOfTheDemoPatient) {
    // The demo needs no recording or patient file; everything checked below comes from the program
    // itself.
    const Result r = Run({"demo", "-o", "demo.jsonl", "--set", "PRINT_TIME=2026-12-22 10:00"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(WithoutRowOverrun(r.err), "");
    const auto trace = Trace(work() / "demo.jsonl");
    EXPECT_EQ(Pages(trace), 6);
    EXPECT_TRUE(AnyTextHolds(trace, "张三"));
    EXPECT_TRUE(AnyTextHolds(trace, "测量值")) << "the amplitude table";
    EXPECT_TRUE(AnyTextHolds(trace, "72 bpm"));
    for (const json& line : trace) {
        // The footer is compared on the line that closes the document, the last page; the other
        // pages' footers are checked in the first test of this suite.
        if (line["op"] == "EndDoc") {
            EXPECT_EQ(line["endsFooter"], Footer("2026-12-22 10:00"));
        }
    }

    // Without -o the demo writes report.pdf into the current folder, which Start made the work
    // folder.
    const Result pdf = Run({"demo"});
    if (pdf.code != 0 && pdf.err.find("no print model") != std::string::npos)
        GTEST_SKIP() << "the PDF print model is not in this build yet";
    ASSERT_EQ(pdf.code, 0) << pdf.err;
    EXPECT_EQ(pdf.out,
              "qelprint: wrote " + (work() / "report.pdf").string() + " (filter 0.05-150 Hz)\n");
    EXPECT_EQ(test::ReadFile(work() / "report.pdf").substr(0, 5), "%PDF-");
}

// A machine without a Chinese font: the report ends with the library's font error, and nothing
// is written.
TEST_F(EndToEnd, NoChineseFontEndsTheReportAndWritesNothing) {
    const fs::path conf = dir.path() / "fonts.conf";
    // A font configuration that lists no font folder, so fontconfig finds no fonts whatever the
    // machine has installed. The cache folder is redirected into the test's directory.
    test::WriteBytes(conf, "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" +
                               (dir.path() / "cache").string() + "</cachedir></fontconfig>\n");
    const Result r = Run({"demo", "-o", "nofont.pdf"}, {"FONTCONFIG_FILE=" + conf.string()});
    if (r.err.find("no print model") != std::string::npos)
        GTEST_SKIP() << "the PDF print model is not in this build";
    // The library failed to make the report, which is exit code 1; code 4 would mean that it was
    // made but could not be delivered.
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("(code 7, font): no Chinese font is installed (fonts-wqy-zenhei, "
                         "fonts-arphic-uming)"),
              std::string::npos)
        << r.err;
    // The output file appears when the report is complete, so a failure half-way leaves neither it
    // nor a scratch folder.
    EXPECT_FALSE(fs::exists(work() / "nofont.pdf"));
    EXPECT_TRUE(TemporaryFolderIsEmpty());
}

TEST_F(EndToEnd, PreviewsAreKeptInTheCache) {
    const Result r = Run({Record("JS20003"), "--format", "5", "--preview", "jsonl"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string prefix = "qelprint: preview ";
    ASSERT_EQ(r.out.rfind(prefix, 0), 0u) << r.out;
    // Takes the path out of the output line by cutting the prefix and the final newline. The line
    // must be the only one in stdout, else the rest would become part of the path.
    const fs::path file = r.out.substr(prefix.size(), r.out.size() - prefix.size() - 1);
    // Two levels up from the file is the program's cache folder, so each preview lies in a
    // subfolder of it.
    EXPECT_EQ(file.parent_path().parent_path(), dir.path() / "cache" / "qelprint");
    EXPECT_EQ(file.filename().string().rfind("JS20003-", 0), 0u) << "named after the record";
    const auto trace = Trace(file);
    // A preview ends with another closing call than a printed report, so the two can be told apart
    // in a trace.
    EXPECT_EQ(trace.back()["op"], "Preview");
    EXPECT_EQ(Pages(trace), 1);
}

TEST_F(EndToEnd, PageFormatsGiveOneFilePerPage) {
    fs::create_directory(work() / "pages");
    // Two digits give two pages, numbered by their place in the report and not by format: page 1
    // is format 5 and page 2 is format 3.
    const Result r = Run({Record("E07514"), "--formats", "53", "-o", "pages/e.svg"});
    if (r.code != 0 && r.err.find("no print model") != std::string::npos)
        GTEST_SKIP() << "the SVG print model is not in this build yet";
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "qelprint: wrote " + (work() / "pages/e-001.svg").string() +
                         " (filter 0.05-150 Hz)\nqelprint: wrote " +
                         (work() / "pages/e-002.svg").string() + " (filter 0.05-150 Hz)\n");
    for (const char* f : {"pages/e-001.svg", "pages/e-002.svg"})
        EXPECT_NE(test::ReadFile(work() / f).find("<svg"), std::string::npos) << f;
}

// One wrong command line with its exit code and a part of the message. A message that ends in a
// newline also fixes where its line stops.
struct Failure {
    // "@X" stands for the path of recording X, "@" for their folder, "@/" (also in the message)
    // for the folder and a slash.
    std::vector<std::string> args;
    int code;
    std::string message;  // in stderr
};

class Failures : public EndToEnd, public ::testing::WithParamInterface<Failure> {};

TEST_P(Failures, EndWithTheirExitCodeAndOneClearLine) {
    // The files and the folder that some cases name. They are made for each case, as the cases
    // share this one test body.
    test::WriteBytes(work() / "not-a-bitmap.bmp", "this is text");
    test::WriteBytes(work() / "file", "");
    test::WriteBytes(work() / "lone.mat", std::string(24, '\x01'));
    fs::create_directory(work() / "records");
    const std::string folder = test::EcgDir().string() + "/";
    std::vector<std::string> args;
    // The order of the tests matters: \"@\" alone and \"@/\" also begin with the sign that stands
    // for a recording. \"@HR06002\" becomes the path of HR06002.hea and \"@/HR06002.mat\" the file
    // of that name in the same folder.
    for (const std::string& a : GetParam().args)
        args.push_back(a == "@"                ? test::EcgDir().string()
                       : a.rfind("@/", 0) == 0 ? folder + a.substr(2)
                       : a[0] == '@'           ? Record(a.substr(1))
                                               : a);
    // Messages quote full paths that differ between machines, so the placeholder is replaced in
    // the expected text too.
    const std::string message = std::regex_replace(GetParam().message, std::regex("@/"), folder);
    const Result r = Run(args);
    EXPECT_EQ(r.code, GetParam().code) << r.err;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    // Phrases of the command-line parser's own messages. Finding one means that an error reached
    // the user without being put into the program's words.
    for (const char* parserWords : {"not expected", "is required", "required but", " excludes ",
                                    "Could not convert", "not in {", "not in range", "Run with"})
        EXPECT_EQ(r.err.find(parserWords), std::string::npos) << r.err;
    // One line; usage errors of the parser add a hint to --help.
    const std::string err = WithoutRowOverrun(r.err);
    // A usage error, code 2, may take a second line for the hint to --help; the other errors have
    // to say everything in one.
    const auto lines = std::count(err.begin(), err.end(), '\n');
    EXPECT_GE(lines, 1);
    EXPECT_LE(lines, GetParam().code == 2 ? 2 : 1) << r.err;
    EXPECT_TRUE(TemporaryFolderIsEmpty());
}

// The codes follow the cause: 2 for a command line that makes no sense, 3 for input that cannot be
// read or does not fit, 4 for an output that cannot be put in place, and 1 when the library fails
// on the report itself. A name that is no lead is a 2, while a lead this recording lacks is a 3.
INSTANTIATE_TEST_SUITE_P(
    EndToEnd, Failures,
    ::testing::Values(
        Failure{{}, 2, "no RECORD given"}, Failure{{"--bogus"}, 2, "--bogus"},
        Failure{{"@HR06002"}, 2, "say where the report goes"},
        Failure{{"@HR06002", "--gain", "7", "-o", "x.pdf"}, 2, "--gain"},
        Failure{{"@HR06002", "-o", "x.doc"}, 2, "cannot tell the output type of \"x.doc\""},
        Failure{{"@HR06002", "-o", "x.pdf", "--preview"},
                2,
                "-o, --print and --preview each say where the report goes: give one of them"},
        Failure{{"@HR06002", "--rhythm", "V10", "-o", "x.jsonl"}, 2, "--rhythm V10: not a lead"},
        Failure{{"--print", "@HR06002"}, 2, "--print took"},
        Failure{{"-o", "x.pdf", "demo"}, 2, "options before \"demo\""},
        Failure{{"demo", "--formats", "67", "-o", "x.jsonl"}, 2, "formats are digits 0 to 5"},
        Failure{{"nosuch.hea", "-o", "x.jsonl"}, 3, "nosuch.hea: cannot open the header file"},
        Failure{{"@HR06002", "-p", "missing.json", "-o", "x.jsonl"},
                3,
                "missing.json: cannot open the patient file"},
        Failure{{"@HR06002", "--set", "NOPE=1", "-o", "x.jsonl"}, 3, "--set NOPE: unknown field"},
        Failure{{"@HR06002", "--start", "60", "-o", "x.jsonl"}, 3, "is only 10 s long"},
        Failure{{"@HR06002", "--rhythm", "V8", "-o", "x.jsonl"}, 3, "has no lead V8"},
        Failure{{"batch", "/no/such/folder", "-o", "out"},
                3,
                "/no/such/folder: no such folder or header file"},
        Failure{{"batch", "@", "-o", "out", "--set", "NOPE=1"}, 3, "--set NOPE: unknown field"},
        Failure{{"batch", "@", "-o", "out", "--rhythm", "X"}, 2, "--rhythm X: not a lead"},
        Failure{{"@HR06002", "--set", "PICTURE_FILE=not-a-bitmap.bmp", "-o", "x.jsonl"},
                1,
                "the library could not make the report of HR06002 (code 4, picture)"},
        Failure{{"@HR06002", "-o", "file/x.jsonl"},
                4,
                "cannot write file/x.jsonl: file is not a folder"},
        Failure{{"@HR06002", "-o", "new/x.pdf"},
                4,
                "cannot write new/x.pdf: the folder new does not exist; qelprint makes no "
                "folders for -o (mkdir -p new first)"},
        Failure{{"@HR06002", "-o", "new/x.dcm"}, 4, "the folder new does not exist"},
        Failure{{"batch", "@", "-o", "new/out"},
                4,
                "new does not exist; batch makes OUTDIR only, not its parents (mkdir -p new "
                "first)"},
        Failure{{"@HR06002", "--start", "-1", "-o", "x.jsonl"},
                2,
                "qelprint: error: --start: -1 is too small: it must be 0 or more\n"},
        Failure{{"@HR06002", "--start", "soon", "-o", "x.jsonl"},
                2,
                "qelprint: error: --start: \"soon\" is not a number\n"},
        Failure{{"batch", "@", "-o", "out", "-j", "0"}, 2, "--jobs: 0 is too small"},
        Failure{{"@HR06002", "--filter", "none", "--notch", "50", "-o", "x.jsonl"},
                2,
                "--lowpass and --notch are filters: not with --filter none"},
        Failure{{"@HR06002", "--colour", "red", "-o", "x.jsonl", "blue"},
                2,
                "qelprint: error: qelprint has no option --colour; left over: red blue\n"},
        Failure{{"@HR06002", "--rhythm", "none", "--formats", "13", "-o", "x.jsonl"},
                2,
                "--rhythm none: the 3x4 page with one rhythm strip (3) needs a lead"},
        // The parser's faults, in qelprint's words.
        Failure{{"@HR06002", "-o", "a.jsonl", "-o", "b.jsonl"},
                2,
                "qelprint: error: --output is given 2 times: give it once\n"},
        Failure{{"@HR06002", "--formats", "1", "--format", "2", "-o", "x.jsonl"},
                2,
                "--formats and --format cannot be given together: give one of them\n"},
        Failure{{"@HR06002", "--format", "9", "-o", "x.jsonl"},
                2,
                "--format: \"9\" is not 0, 1, 2, 3, 4 or 5\n"},
        Failure{{"@HR06002", "--lowpass", "40.0", "-o", "x.jsonl"},
                2,
                "--lowpass: \"40.0\" is not 150, 100 or 40\n"},
        Failure{{"@HR06002", "-o"}, 2, "qelprint: error: --output: give FILE after it\n"},
        Failure{{"@HR06002", "JS00001.hea", "-o", "x.jsonl", "E07509.hea"},
                2,
                "qelprint prints one RECORD; left over: JS00001.hea E07509.hea (qelprint batch "
                "prints many)\n"},
        Failure{
            {"batch", "-o", "out"}, 2, "qelprint: error: qelprint batch needs at least one DIR\n"},
        Failure{{"batch", "@"},
                2,
                "qelprint: error: qelprint batch needs -o OUTDIR\n"
                "Run qelprint batch --help for the options.\n"},
        Failure{{"batch", "@", "-o", "out", "-j", "1.5"}, 2, "--jobs: 1.5 is not a whole number\n"},
        Failure{{"demo", "--start", "3"},
                2,
                "qelprint demo has no option --start (--start is an option of qelprint RECORD "
                "and qelprint batch); left over: 3\n"
                "Run qelprint demo --help for the options.\n"},
        Failure{{"demo", "extra"}, 2, "qelprint demo takes no RECORD; left over: extra\n"},
        Failure{{"@HR06002", "--printed-patient-wins=abc", "-o", "x.jsonl"},
                2,
                "--printed-patient-wins: \"abc\" is not a value it takes\n"},
        Failure{{"@HR06002", "--start", "inf", "-o", "x.jsonl"},
                2,
                "--start: \"inf\" is not a number\n"},
        // What to give instead.
        Failure{{"@/HR06002.mat", "-o", "x.jsonl"},
                3,
                "qelprint: error: @/HR06002.mat: a signal file of the WFDB record @/HR06002.hea; "
                "give that header\n"},
        Failure{{"@/s0010_re.xyz", "-o", "x.jsonl"},
                3,
                "@/s0010_re.xyz: a signal file of the WFDB record @/s0010_re.hea; give that "
                "header\n"},
        Failure{{"lone.mat", "-o", "x.jsonl"},
                3,
                "lone.mat: a WFDB signal file, read through its record's header; give the .hea "
                "file that names it\n"},
        Failure{
            {"records", "--print"},
            3,
            "records: a folder; qelprint batch records -o OUTDIR prints every recording in it\n"},
        Failure{{"@HR06002", "-o", "reports/"},
                2,
                "-o reports/: a folder; give the report's file name, such as reports/report.pdf"},
        Failure{{"demo", "-o", "records"},
                2,
                "-o records: a folder; give the report's file name, such as records/report.pdf"}));

// A preview command that cannot start: the report was made, it did not get where it should.
TEST_F(EndToEnd, APreviewThatFailsEndsWithExitCode4) {
    // The preview command comes from the settings, given here through the environment. The trace
    // is complete at this point, so the code is 4 and not 1.
    const Result r = Run({Record("JS20003"), "--format", "5", "--preview", "jsonl"},
                         {"QELPRT_PREVIEWCOMMAND=/no/such/viewer"});
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_NE(r.err.find("cannot start the preview command /no/such/viewer"), std::string::npos)
        << r.err;
}

// The measured values of the header: its texts in ms, bpm or mV.
std::vector<std::string> MeasuredTexts(const std::vector<json>& trace) {
    // Gathers texts by unit or label in drawing order, so comparing two lists compares both the
    // values and the places in the sequence. An SV1 text is caught by its label, as its unit mV
    // alone would also match the gain.
    std::vector<std::string> texts;
    for (const json& line : trace)
        if (line.contains("text"))
            if (const std::string t = line["text"]; t.find("ms") != std::string::npos ||
                                                    t.find("bpm") != std::string::npos ||
                                                    t.find("SV1") != std::string::npos)
                texts.push_back(t);
    return texts;
}

// The output line names the filter, and the filtered traces differ from the raw ones; the values
// measured are the same whatever the print filter.
TEST_F(EndToEnd, TheOutputLineNamesTheFilterOfTheTraces) {
    const Result muscle = Run({Record("HR06002"), "--format", "1", "--filter", "muscle", "--notch",
                               "50", "-o", "m.jsonl"});
    ASSERT_EQ(muscle.code, 0) << muscle.err;
    EXPECT_EQ(muscle.out, "qelprint: wrote " + (work() / "m.jsonl").string() +
                              " (filter 0.5-40 Hz, 50 Hz notch)\n");
    const Result raw =
        Run({Record("HR06002"), "--format", "1", "--filter", "none", "-o", "r.jsonl"});
    ASSERT_EQ(raw.code, 0) << raw.err;
    EXPECT_EQ(raw.out, "qelprint: wrote " + (work() / "r.jsonl").string() + " (filter none)\n");
    // Both calls below set it, and its value is not used: the comparison is about the shape of the
    // strip.
    int y0 = 0;
    EXPECT_NE(LongestStroke(Trace(work() / "m.jsonl"), y0),
              LongestStroke(Trace(work() / "r.jsonl"), y0));
    const auto measured = MeasuredTexts(Trace(work() / "r.jsonl"));
    // Makes sure that the values were found at all; two empty lists would be equal as well.
    EXPECT_GE(measured.size(), 4u);
    // Filtering changes the height and width of waves. Equal texts show that the measuring does
    // not use the traces filtered for print.
    EXPECT_EQ(MeasuredTexts(Trace(work() / "m.jsonl")), measured);
}

// No viewer in the settings: qelprint says so and opens the preview with xdg-open, or, without
// one, only writes it.
TEST_F(EndToEnd, APreviewWithoutAViewerGoesToXdgOpen) {
    const fs::path bin = dir.path() / "bin", opened = work() / "opened";
    fs::create_directory(bin);
    test::WriteBytes(bin / "xdg-open", "#!/bin/sh\necho \"$1\" > " + opened.string() +
                                           ".part && mv " + opened.string() + ".part " +
                                           opened.string() + "\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const Result r = Run({Record("JS20003"), "--format", "5", "--preview", "jsonl"},
                         {"PATH=" + bin.string() + ":/usr/bin:/bin"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("no preview command is configured"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("opening the preview with xdg-open"), std::string::npos) << r.err;
    // The viewer may still be running when qelprint has ended, so the file is awaited for up to
    // 100 times 50 ms.
    for (int i = 0; i < 100 && !fs::exists(opened); ++i) usleep(50000);
    const std::string prefix = "qelprint: preview ";
    // Both sides end in a newline, one from echo and one from the program's output line, so
    // neither is cut.
    EXPECT_EQ(test::ReadFile(opened), r.out.substr(prefix.size())) << "the previewed file";

    // PATH names a folder that does not exist, so no xdg-open can be found. The program itself is
    // started by its full path and does not need PATH.
    const Result without = Run({Record("JS20003"), "--format", "5", "--preview", "jsonl"},
                               {"PATH=" + (dir.path() / "nothing").string()});
    ASSERT_EQ(without.code, 0) << without.err;
    EXPECT_NE(without.err.find("xdg-open is not installed: the preview is only written"),
              std::string::npos)
        << without.err;
}

TEST_F(EndToEnd, RepeatedFormatDigitsPrintEachPageOnce) {
    // The digits 5, 5, 0, 5 name two different formats, hence two pages.
    const Result r = Run({Record("HR06002"), "--formats", "5505", "-o", "x.jsonl"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Pages(Trace(work() / "x.jsonl")), 2);
}

// Only the 6x2 page goes without a rhythm strip: the 3x4 page keeps lead II.
TEST_F(EndToEnd, RhythmNoneLeavesTheOneStripOf3x4ToLeadII) {
    // Both runs print the same page of the same record and differ in --rhythm alone, so identical
    // files show that none was taken as II here.
    const Result none =
        Run({Record("HR06002"), "--rhythm", "none", "--format", "3", "-o", "n.jsonl"});
    ASSERT_EQ(none.code, 0) << none.err;
    const Result two =
        Run({Record("HR06002"), "--rhythm", "II", "--format", "3", "-o", "ii.jsonl"});
    ASSERT_EQ(two.code, 0) << two.err;
    EXPECT_EQ(test::ReadFile(work() / "n.jsonl"), test::ReadFile(work() / "ii.jsonl"));
    EXPECT_FALSE(AnyTextHolds(Trace(work() / "n.jsonl"), "V3R"));
}

TEST_F(EndToEnd, HelpForEveryCommandGivesOneUsageThePatientFieldsAndTheExitCodes) {
    // The three texts are kept by their first argument for the checks after the loop, which
    // compare what each command says and leaves out.
    std::map<std::string, std::string> helps;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"demo", "--help"}, {"batch", "-h"}}) {
        const Result r = Run(args);
        EXPECT_EQ(r.code, 0) << args[0];
        EXPECT_NE(r.out.find("Exit codes:\n  0 "), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("  4  the report was made but cannot be put where it should go"),
                  std::string::npos);
        EXPECT_NE(r.out.find("PATIENT_NAME"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("Usage"), std::string::npos) << r.out;
        // The first and the last place of the word being the same means that it occurs once.
        EXPECT_EQ(r.out.find("Usage"), r.out.rfind("Usage")) << "one usage text: " << r.out;
        helps[args[0]] = r.out;
    }
    // What batch takes and how many at a time, at the top; demo has no record.
    EXPECT_NE(helps["--help"].find("batch DIR... -o OUTDIR [-j N]"), std::string::npos);
    EXPECT_NE(helps["--help"].find("-j N at a time (default: the number of cores)"),
              std::string::npos)
        << helps["--help"];
    EXPECT_EQ(helps["--help"].find("(.hea) under"), std::string::npos);
    EXPECT_EQ(helps["batch"].find("header files"), std::string::npos) << helps["batch"];
    EXPECT_EQ(helps["demo"].find("the record"), std::string::npos) << helps["demo"];
    EXPECT_EQ(helps["demo"].find("RECORD"), std::string::npos) << helps["demo"];
}

// The option names of a --help: the first words of its option lines ("  -o,--output FILE").
std::set<std::string> HelpOptions(const std::string& help) {
    // An option line has exactly two spaces between the line break and the dash, so
    // deeper-indented continuation lines are passed over. The capture stops at the first space,
    // before the value's name, and \"-h,--help\" is then split at its comma.
    std::set<std::string> names;
    const std::regex line("\n  (-[^ \n]+)");
    for (std::sregex_iterator m(help.begin(), help.end(), line), end; m != end; ++m) {
        std::istringstream words((*m)[1].str());
        for (std::string name; std::getline(words, name, ',');) names.insert(name);
    }
    return names;
}

// The options a manual page names, short ("\-o") and long ("\-\-printed\-patient\-wins").
std::set<std::string> ManualOptions(const std::string& manual) {
    // In roff a dash is written as a backslash and a dash, so the expressions look for that pair.
    // A long name is matched with its inner pairs, which are turned into plain dashes afterwards.
    std::set<std::string> names;
    const std::regex longOption(R"(\\-\\-([a-z](?:[a-z]|\\-)*))");
    for (std::sregex_iterator m(manual.begin(), manual.end(), longOption), end; m != end; ++m)
        names.insert("--" + std::regex_replace((*m)[1].str(), std::regex(R"(\\-)"), "-"));
    // Not within a word: "Ctrl\-C" and "FILE\-001.png" are no options.
    const std::regex shortOption(R"((?:^|[^A-Za-z0-9\\-])\\-([A-Za-z])(?![A-Za-z]))");
    // The character before the pair may be neither a letter, a digit, a backslash nor a dash. The
    // last two keep the second pair of a long option from being taken for a short one.
    for (std::sregex_iterator m(manual.begin(), manual.end(), shortOption), end; m != end; ++m)
        names.insert("-" + (*m)[1].str());
    return names;
}

TEST_F(EndToEnd, TheManualPageNamesTheOptionsOfEveryHelpAndNoOthers) {
    // The comparison goes both ways: an option missing from the manual fails inside the loop, and
    // one that no command has fails after it.
    const std::set<std::string> manual = ManualOptions(test::ReadFile(QELPRINT_MANUAL));
    std::set<std::string> helped;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"demo", "--help"}, {"batch", "--help"}}) {
        const Result r = Run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        const std::set<std::string> options = HelpOptions(r.out);
        // A guard on the parsing: if the layout of the help changed and HelpOptions found nothing,
        // the loop below would pass without checking anything.
        EXPECT_TRUE(options.count("--help") && options.count("--formats")) << r.out;
        for (const std::string& o : options)
            EXPECT_TRUE(manual.count(o)) << "qelprint.1 lacks " << o << " of qelprint " << args[0];
        // Collected over the three commands, since an option of one of them is enough to justify
        // its place in the manual.
        helped.insert(options.begin(), options.end());
    }
    for (const std::string& o : manual)
        EXPECT_TRUE(helped.count(o)) << "qelprint.1 names " << o << ", which no --help lists";
}

// The two parsers are tested on small texts, because the comparison of help and manual is worth no
// more than they are. The words with inner dashes and the -3 in the description must not be found.
TEST(ManualOptions, AreFoundInRoffAndNotInsideWords) {
    EXPECT_EQ(ManualOptions(".BI \\-o \" FILE\\fR,\\fP \" \\-\\-output\n"
                            ".B \\-\\-printed\\-patient\\-wins\n"
                            "Ctrl\\-C, FILE\\-001.png, zero\\-phase, .BR \\-h \", \" \\-\\-help"),
              (std::set<std::string>{"-o", "--output", "--printed-patient-wins", "-h", "--help"}));
    EXPECT_EQ(
        HelpOptions("Options:\n  -h,--help                   Print this\n"
                    "  --gain MM_PER_MV:{5,10}=10\n                              mm/mV: 5, -3\n"),
        (std::set<std::string>{"-h", "--help", "--gain"}));
}

TEST_F(EndToEnd, VersionNamesTheHeadersAndTheLoadedLibrary) {
    const Result r = Run({"--version"});
    EXPECT_EQ(r.code, 0);
    // The version of the headers this test was built with, expected for the program and its
    // headers alike; the library's comes from a call into the library itself.
    const std::string v = QELPRT_VERSION_STRING;
    const std::string start =
        "qelprint " + v + "\nqelprt headers " + v + "\nqelprt library " + QelPrintVersion() + " (";
    const std::string end = "/libqelprt.so." + std::to_string(QELPRT_VERSION_MAJOR) + ")\n";
    EXPECT_EQ(r.out.substr(0, start.size()), start) << r.out;
    // Checked first because the subtraction below is unsigned and would wrap for a shorter output.
    // The middle of the text, the folder of the library, depends on the machine and is left out of
    // the comparison.
    ASSERT_GE(r.out.size(), end.size());
    EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end) << r.out;
}

// A real DICOM recording. The tests that write a report of it put that into the work folder, and
// those that need the recording in a particular place copy it first.
const std::string kCart = std::string(QEL_FORMATS_DIR) + "/mortara-anonymous.dcm";

#ifdef QELPRINT_TEST_WITH_DICOM
TEST_F(EndToEnd, TheHospitalsDicomEcgPrintsSixPagesWithItsPatient) {
    const Result r = Run({kCart, "-o", "cart.jsonl"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<json> trace = Trace(work() / "cart.jsonl");
    EXPECT_EQ(Pages(trace), 6);
    // No patient file is given, so these texts can come from the recording alone.
    for (const char* text : {"642341", "Anonymous", "13002689", "E. O. Ospedali Galliera", "161"})
        EXPECT_TRUE(AnyTextHolds(trace, text)) << text;
}

TEST_F(EndToEnd, TheReportIsFiledBackAsDicomThatDcmdumpAndDcm2pdfAccept) {
    const Result r = Run({kCart, "-o", "cart.dcm"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string dcm = (work() / "cart.dcm").string(), pdf = (work() / "back.pdf").string();
    // The dump tool reads the whole object and returns non-zero for one it cannot parse.
    EXPECT_EQ(qelprt::test::RunProgram({"dcmdump", "-q", "-E", dcm}).status, 0);
    const std::string study = qelprt::test::ToolOutput({"dcmdump", "+P", "StudyInstanceUID", dcm});
    // The report must carry the study number of its ECG, as an archive uses it to file the two
    // together.
    EXPECT_EQ(study, qelprt::test::ToolOutput({"dcmdump", "+P", "StudyInstanceUID", kCart}));
    // Taking the PDF out again with a separate tool shows that it was embedded as a document
    // others can open.
    ASSERT_EQ(qelprt::test::RunProgram({"dcm2pdf", dcm, pdf}).status, 0);
    EXPECT_EQ(test::ReadFile(pdf).substr(0, 5), "%PDF-");
    if (std::system("command -v pdfinfo >/dev/null") == 0) {
        EXPECT_NE(qelprt::test::ToolOutput({"pdfinfo", pdf}).find("Pages:           6\n"),
                  std::string::npos);
    }
}

// Another patient's file over the cart's ECG: a PACS would file one patient's report under
// another, so it is refused unless the printed patient wins, and then it alone is named.
// An output never replaces its recording, compared as files (through a link, by another
// spelling, a DICOM file named .pdf), and a .dcm output never replaces any file; the other
// types replace a file and say so.
TEST_F(EndToEnd, AnOutputNeverReplacesItsRecordingNorAnotherDicomObject) {
    const std::string cart = test::ReadFile(kCart);
    // The same recording under two names, one of them .pdf: the input is recognised by its
    // content, so the extension protects nothing.
    test::WriteBytes(work() / "ecg.dcm", cart);
    test::WriteBytes(work() / "ecg.pdf", cart);  // taken by its content
    test::WriteBytes(work() / "other.dcm", "another patient's object");
    fs::create_directory(work() / "sub");
    // The target is relative to the link's own folder, so it points at ecg.pdf in the work folder.
    // The input is then named through a link and the output directly.
    fs::create_symlink("../ecg.pdf", work() / "sub" / "link.dcm");
    // The command, the refusal and the file that must survive it. The kept file need not be the
    // one named as the input: in the case with the link it is the link's target.
    const struct {
        std::vector<std::string> args;
        std::string message;
        const char* kept;
    } cases[] = {
        {{"ecg.dcm", "-o", "ecg.dcm"},
         "cannot write ecg.dcm: it is the recording ecg.dcm itself; name another output file",
         "ecg.dcm"},
        {{"ecg.pdf", "-o", "sub/../ecg.pdf"}, "is the recording ecg.pdf itself", "ecg.pdf"},
        {{"sub/link.dcm", "-o", "ecg.pdf"}, "is the recording sub/link.dcm itself", "ecg.pdf"},
        {{"ecg.dcm", "-o", "other.dcm"},
         "other.dcm exists and is not replaced: a .dcm report never replaces a file",
         "other.dcm"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        // Read before the run, so the comparison afterwards covers each byte and not just the
        // file's existence.
        const std::string before = test::ReadFile(work() / c.kept);
        const Result r = Run(c.args);
        EXPECT_EQ(r.code, 4) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(test::ReadFile(work() / c.kept), before);
        EXPECT_TRUE(TemporaryFolderIsEmpty());
    }
    // The other side of the rule: the first run creates a PDF and the second, with the same
    // arguments, replaces it and has to say so.
    ASSERT_EQ(Run({"ecg.dcm", "--formats", "5", "-o", "r.pdf"}).code, 0);
    const Result again = Run({"ecg.dcm", "--formats", "5", "-o", "r.pdf"});
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_NE(
        again.out.find("qelprint: replaced the earlier " + (work() / "r.pdf").string() + "\n"),
        std::string::npos)
        << again.out;
}

TEST_F(EndToEnd, ADicomReportNamesOnlyThePrintedPatient) {
    WritePatient();
    // The patient file contradicts the recording in name, sex and birth date. A report filed under
    // the recording's study would then belong to two people, so it is refused as a usage error
    // that names all three.
    const Result refused = Run({kCart, "-p", "patient.json", "-o", "cart.dcm"});
    EXPECT_EQ(refused.code, 2) << refused.err;
    EXPECT_NE(refused.err.find("qelprint: error: -o cart.dcm: the patient file or --set gives "
                               "another PatientName, PatientSex and PatientBirthDate than " +
                               kCart + " holds"),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("--printed-patient-wins"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(work() / "cart.dcm"));
    // The time of the examination identifies the study as much as the patient does, so changing it
    // alone is refused too.
    const Result exam = Run({kCart, "--set", "EXAM_TIME=2026-12-22 09:30", "-o", "cart.dcm"});
    EXPECT_EQ(exam.code, 2) << exam.err;
    EXPECT_NE(exam.err.find("another StudyDate and StudyTime"), std::string::npos) << exam.err;

    const Result wins =
        Run({kCart, "-p", "patient.json", "-o", "cart.dcm", "--printed-patient-wins"});
    ASSERT_EQ(wins.code, 0) << wins.err;
    const std::string dcm = (work() / "cart.dcm").string();
    // The dump tool's output for one attribute, the whole line, which is enough to compare two
    // files.
    const auto attribute = [](const std::string& file, const char* keyword) {
        return qelprt::test::ToolOutput({"dcmdump", "+P", keyword, file});
    };
    // Takes the text between the brackets in which the tool prints a string, and gives an empty
    // string when there are none, such as for an absent attribute.
    const auto value = [&](const char* keyword) {
        const std::string line = attribute(dcm, keyword);
        const auto open = line.find('['), close = line.find(']');
        return open == std::string::npos ? std::string() : line.substr(open + 1, close - open - 1);
    };
    EXPECT_EQ(value("PatientName"), "王五");
    // The name is in Chinese characters, so the object has to declare UTF-8, which this value
    // stands for.
    EXPECT_EQ(value("SpecificCharacterSet"), "ISO_IR 192");
    EXPECT_EQ(value("PatientSex"), "M");
    // The date loses its dashes and the sex becomes a letter: the texts of the patient file are
    // converted to the forms DICOM prescribes.
    EXPECT_EQ(value("PatientBirthDate"), "19900414");
    EXPECT_EQ(value("PatientID"), "642341") << "the patient file gives none: the cart's is printed";
    // A report for another patient must not join the recording's study, so it gets a number of its
    // own.
    EXPECT_NE(attribute(dcm, "StudyInstanceUID"), attribute(kCart, "StudyInstanceUID"));

    // Texts that leave the patient and exam as the cart has them keep the cart's study.
    const Result same = Run({kCart, "--set", "PATIENT_NAME=Anonymous", "--set",
                             "HOSPITAL_NAME=测试医院", "-o", "same.dcm"});
    ASSERT_EQ(same.code, 0) << same.err;
    // The hospital's name is no part of the patient or the examination, and the given name equals
    // the recorded one, so the report stays in its study without the extra option.
    EXPECT_EQ(attribute((work() / "same.dcm").string(), "StudyInstanceUID"),
              attribute(kCart, "StudyInstanceUID"));

    const Result notDicom = Run({kCart, "-o", "cart.pdf", "--printed-patient-wins"});
    // The option has a meaning for DICOM output alone. With a PDF it is refused rather than
    // ignored, so nobody believes it had an effect.
    EXPECT_EQ(notDicom.code, 2);
    EXPECT_NE(notDicom.err.find("--printed-patient-wins: only with -o FILE.dcm"), std::string::npos)
        << notDicom.err;
}
#endif

TEST_F(EndToEnd, RealScpAndEdfRecordingsPrintSixPagesNamingDerivedAndAbsentLeads) {
    const fs::path shared(QEL_SHARED_FORMATS_DIR);
    // The real recordings are kept outside the project, so their absence skips the test and tells
    // where they were looked for.
    if (!fs::is_directory(shared))
        GTEST_SKIP()
            << "the real files of ../shared/data/formats are not beside the project (looked in "
            << shared << ")";
    // Each file is paired with a part of the warning it must cause: leads computed from two
    // others, or leads that are missing and stay blank.
    const std::pair<const char*, const char*> cases[] = {
        {"Example.scp", ""},
        {"demo.scp", "leads III, aVR, aVL and aVF are derived from I and II"},
        {"contec-0000050.edf",
         "lacks leads V1, V2, V3, V4, V5 and V6, printed as absent (no trace)"}};
    for (const auto& [file, warning] : cases) {
        const Result r = Run({(shared / file).string(), "-o", "r.jsonl"});
        ASSERT_EQ(r.code, 0) << file << ": " << r.err;
        EXPECT_EQ(Pages(Trace(work() / "r.jsonl")), 6) << file;
        EXPECT_NE(r.err.find(warning), std::string::npos) << file << ": " << r.err;
    }
}

TEST_F(EndToEnd, RealMuseAndAecgRecordingsPrintSixPagesWithTheirPatientAndMeasurements) {
    const fs::path shared(QEL_SHARED_FORMATS_DIR);
    // Both folders are required, as the test goes on from one format to the other.
    if (!fs::is_directory(shared / "muse") || !fs::is_directory(shared / "aecg"))
        GTEST_SKIP()
            << "the real files of ../shared/data/formats are not beside the project (looked in "
            << shared << ")";
    // The heart rates the MUSE files hold, printed as theirs rather than measured.
    const std::pair<const char*, const char*> muse[] = {{"muse/example1.xml", "48 bpm"},
                                                        {"muse/example2.xml", "65 bpm"},
                                                        {"muse/example3.xml", "59 bpm"},
                                                        {"muse/example4.xml", "61 bpm"}};
    for (const auto& [file, rate] : muse) {
        const Result r = Run({(shared / file).string(), "-o", "r.jsonl"});
        ASSERT_EQ(r.code, 0) << file << ": " << r.err;
        // The rate is searched in the raw text of the trace, which needs no parsing for a plain
        // ASCII string.
        const std::string trace = test::ReadFile(work() / "r.jsonl");
        EXPECT_EQ(Pages(Trace(work() / "r.jsonl")), 6) << file;
        EXPECT_NE(trace.find(rate), std::string::npos) << file;
        // Values stored by the recording device take precedence over measured ones, and the user
        // has to be told which were taken over.
        EXPECT_NE(r.err.find("printed as the file holds them: HeartRate, PAxis, PRInterval"),
                  std::string::npos)
            << file << ": " << r.err;
        EXPECT_NE(r.err.find("leads III, aVR, aVL and aVF are derived from I and II"),
                  std::string::npos)
            << file << ": " << r.err;
    }
    for (const char* file : {"aecg/Example_aECG.xml", "aecg/subject1_0.xml"}) {
        const Result r = Run({(shared / file).string(), "-o", "r.jsonl"});
        ASSERT_EQ(r.code, 0) << file << ": " << r.err;
        EXPECT_EQ(Pages(Trace(work() / "r.jsonl")), 6) << file;
        // These files store twelve leads, so a note about derived ones would be false.
        EXPECT_EQ(r.err.find("derived"), std::string::npos) << file << ": twelve leads stored";
        EXPECT_NE(test::ReadFile(work() / "r.jsonl").find("Clark"), std::string::npos) << file;
    }
}

// A scale wrong in the header prints the traces too large; qelprint says so, on any format.
TEST_F(EndToEnd, AmplitudesNoSurfaceEcgReachesAreWarnedAbout) {
    const std::string warning =
        "mV a surface ECG reaches: the file's amplitude scale is likely "
        "wrong";
    test::CopyRecord("A0001", work());
    // Dividing the units per millivolt by ten makes the unchanged samples read ten times larger, a
    // header error that a reader cannot see in the signal file.
    std::string header = test::ReadFile(work() / "A0001.hea");
    for (auto at = header.find("1000/mV"); at != std::string::npos; at = header.find("1000/mV"))
        header.replace(at, 7, "100/mV");
    // The record gets a new name in its header, and the signal file is copied to match, so the
    // altered header does not touch the correct one.
    for (auto at = header.find("A0001"); at != std::string::npos; at = header.find("A0001"))
        header.replace(at, 5, "tenfold");
    test::WriteBytes(work() / "tenfold.hea", header);
    fs::copy_file(work() / "A0001.mat", work() / "tenfold.mat");
    // EDF leads with a beat of 20 units a second, over ±5 mV or, wrongly, ±1000 mV.
    const auto edf = [](const char* range) {
        std::vector<test::edf::EdfSignal> leads;
        for (const char* label : {"ECG I", "ECG II", "ECG V1", "ECG V5"}) {
            leads.emplace_back(label, "mV", std::string("-") + range, range);
            leads.back().samplesPerRecord = 500;
            // Four seconds at rest, with single peaks at samples 100, 600, 1100 and 1600.
            leads.back().samples.assign(4 * 500, 0);
            for (std::size_t at = 100; at < leads.back().samples.size(); at += 500)
                leads.back().samples[at] = 20;
        }
        return test::edf::Edf(leads, 4, "1");
    };
    test::WriteBytes(work() / "right.edf", edf("5"));
    test::WriteBytes(work() / "wrong.edf", edf("1000"));
    const fs::path shared(QEL_SHARED_FORMATS_DIR);
    // Each wrong scale stands beside a right one of the same format, so the test also fails if the
    // warning is given to everyone.
    std::vector<std::pair<std::string, bool>> cases = {
        {Record("A0001"), false}, {"tenfold.hea", true}, {"right.edf", false}, {"wrong.edf", true}};
    // The real files are added when they are there; the cases made above run in either event, so
    // there is no skip.
    if (fs::is_directory(shared)) {
        cases.emplace_back((shared / "contec-0000050.edf").string(), true);
        cases.emplace_back((shared / "contec-0000050.scp").string(), false);
    }
    for (const auto& [file, warned] : cases) {
        const Result r = Run({file, "-o", "r.jsonl", "--format", "0"});
        ASSERT_EQ(r.code, 0) << file << ": " << r.err;
        EXPECT_EQ(r.err.find(warning) != std::string::npos, warned) << file << ": " << r.err;
    }
}

// The limb-lead recordings hold no chest leads and a scale that makes their traces six times too
// large: the chest leads are printed as absent, and no trace leaves its page's wave area.
class LimbLeadRecording : public EndToEnd {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test bodies from running, so they need no check of their own.
        if (!fs::is_directory(shared))
            GTEST_SKIP() << "the real files of ../shared/data/formats are not beside the project "
                            "(looked in "
                         << shared << ")";
    }
    // The lines of one page.
    static std::vector<json> Page(const std::vector<json>& trace, int page) {
        // Pages are counted from 1 in report order. The lines that close a page are left out, so
        // what remains are the page's drawing calls.
        std::vector<json> lines;
        for (const json& l : trace)
            if (l["page"] == page && l["op"] != "NewPage" && l["op"] != "EndDoc")
                lines.push_back(l);
        return lines;
    }
    // The calls of one kind, in drawing order. Callers use the order, for instance to take the
    // first ClipRect or the second text of a name.
    static std::vector<json> Ops(const std::vector<json>& lines, const std::string& op) {
        std::vector<json> out;
        for (const json& l : lines)
            if (l["op"] == op) out.push_back(l);
        return out;
    }
    const fs::path shared{QEL_SHARED_FORMATS_DIR};
};

TEST_F(LimbLeadRecording, ChestLeadsHaveNoPulseBeatMarksOrValues) {
    for (const char* file : {"contec-0000050.edf", "contec-0000050.scp"}) {
        SCOPED_TRACE(file);
        const Result r = Run({(shared / file).string(), "-o", "r.jsonl"});
        ASSERT_EQ(r.code, 0) << r.err;
        const std::vector<json> trace = Trace(work() / "r.jsonl");
        // 12x1 portrait: six pulses, those of the limb leads, 6 mm left of the wave area.
        const std::vector<json> portrait = Page(trace, 1);
        const std::vector<json> clip = Ops(portrait, "ClipRect");
        // One clip rectangle on the page means that its left edge can serve as the reference for
        // the pulses below.
        ASSERT_EQ(clip.size(), 1u);
        int pulses = 0;
        // The clip begins 6 mm left of the grid, where the calibration pulses start, so a MoveTo
        // at that x is the beginning of a pulse. Leads without signal must not have one.
        for (const json& m : Ops(portrait, "MoveTo")) pulses += m["x"] == clip[0]["left"] ? 1 : 0;
        EXPECT_EQ(pulses, 6);
        EXPECT_TRUE(AnyTextHolds(portrait, "V6")) << "the name stays";
        // The sum needs V1's S: the header leaves it empty on both portrait pages.
        for (int page : {1, 6}) {
            int sums = 0;
            for (const json& l : Ops(Page(trace, page), "TextOutMm"))
                if (l["text"].get<std::string>().rfind("SV1+RV5", 0) == 0) {
                    // The label and its colon with nothing behind them: a sum from a lead that was
                    // not recorded is left blank, not printed as zero.
                    EXPECT_EQ(l["text"], "SV1+RV5  : ");
                    ++sums;
                }
            EXPECT_EQ(sums, 1) << page;
        }
        // Average beats: twelve boxes, six beats (each drawn under its box's clip).
        const std::vector<json> beats = Page(trace, 6);
        // A box is drawn for each of the twelve leads, but a beat, recognised by its clip, for the
        // six that have signal.
        EXPECT_EQ(Ops(beats, "Rectangle").size(), 12u);
        EXPECT_EQ(Ops(beats, "ClipRect").size(), 6u);
        // The table's rows of V1 to V6 hold their names alone.
        const std::vector<json> texts = Ops(beats, "TextOut");
        for (const char* lead : {"V1", "V6"}) {
            // The lead's name is drawn twice on this page, first in its box and then in the table,
            // so the second position found is the table row.
            std::vector<int> rows;
            for (const json& t : texts)
                if (t["text"] == lead) rows.push_back(t["y"]);
            ASSERT_EQ(rows.size(), 2u) << lead << ": its box and its table row";
            int cells = 0;
            // Counts the non-empty texts at the height of the table row. One means that the name
            // stands alone and that no amplitudes follow it.
            for (const json& t : texts)
                cells += t["y"] == rows[1] && !t["text"].get<std::string>().empty() ? 1 : 0;
            EXPECT_EQ(cells, 1) << lead;
        }
    }
}

TEST_F(LimbLeadRecording, NoTraceLeavesTheWaveAreaAndQelprintSaysSo) {
    const Result r = Run({(shared / "contec-0000050.edf").string(), "-o", "r.jsonl"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The warning names the leads, the gain and the spacing of the rows, and the next check asks
    // for the remedy it offers.
    EXPECT_NE(r.err.find("at 10 mm/mV leads I, II, III, aVR, aVL and aVF reach past their "
                         "neighbours' baselines on the rows of format 4, 14 mm apart"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("--gain auto"), std::string::npos) << r.err;
    const std::vector<json> trace = Trace(work() / "r.jsonl");
    // Pixels per millimetre at 300 dpi, about 11.81. The clip is recorded in pixels and the grid
    // in millimetres, so one has to be converted before they are compared.
    constexpr double kPpm = 300 / 25.4;
    // The first five pages are the wave pages; the sixth, with the average beats, clips each box
    // by itself.
    for (int page = 1; page <= 5; ++page) {
        SCOPED_TRACE(page);
        const std::vector<json> lines = Page(trace, page);
        // The clip is the wave area's grid and the pulses' 6 mm left of it.
        const json grid = Ops(lines, "DrawGrid").at(0);
        const json clip = Ops(lines, "ClipRect").at(0);
        // The clip reaches 6 mm further left than the grid, to leave room for the pulses; the
        // other three edges coincide to within 0.1 mm.
        EXPECT_NEAR(clip["left"].get<int>() / kPpm, grid["left"].get<double>() - 6, 0.1);
        EXPECT_NEAR(clip["top"].get<int>() / kPpm, grid["top"].get<double>(), 0.1);
        EXPECT_NEAR(clip["right"].get<int>() / kPpm, grid["right"].get<double>(), 0.1);
        EXPECT_NEAR(clip["bottom"].get<int>() / kPpm, grid["bottom"].get<double>(), 0.1);
        // Follows the clip through the drawing calls in order: ClipRect turns it on and NoClip
        // off, and a LineTo in between is the trace it protects.
        bool clipped = false;
        int outside = 0;
        for (const json& l : lines) {
            if (l["op"] == "ClipRect") clipped = true;
            if (l["op"] == "NoClip") clipped = false;
            if (l["op"] != "LineTo") continue;
            ASSERT_TRUE(clipped) << l.dump();
            const int y = l["y"];
            // The trace file records coordinates as they were asked for, before clipping, so
            // points beyond the area can be counted. The bottom edge itself is already outside.
            outside += y < clip["top"].get<int>() || y >= clip["bottom"].get<int>() ? 1 : 0;
        }
        // Without such points the test would pass on a recording that never needed the clip.
        EXPECT_GT(outside, 0) << "the recording's traces reach past the area";
    }
}

TEST_F(EndToEnd, BatchTakesAFolderOfMixedFormats) {
    namespace scp = test::scp;
    const fs::path in = work() / "in";
    fs::create_directories(in / "wfdb");
    test::CopyRecord("A0001", in / "wfdb");
    // The expected reports, by path in the output folder. The DICOM file joins the list in builds
    // that can read it.
    std::vector<std::string> reports = {"wfdb/A0001.jsonl", "cart2.jsonl", "monitor.jsonl"};
#ifdef QELPRINT_TEST_WITH_DICOM
    fs::copy_file(kCart, in / "cart.dcm");
    reports.push_back("cart.jsonl");
#endif
    // A ramp from -100 to 99, repeated ten times, as the signal of the SCP-ECG file's eight leads.
    std::vector<int> ramp(2000);
    for (std::size_t n = 0; n < ramp.size(); ++n) ramp[n] = static_cast<int>(n % 200) - 100;
    test::WriteBytes(
        in / "cart2",
        scp::File({{3, scp::Leads({1, 2, 3, 4, 5, 6, 7, 8}, 2000)},
                   {6, scp::Samples(5000, 2000, 0, std::vector<std::string>(8, scp::Raw(ramp)))}}));
    // Two leads at 500 Hz are enough for this file; the batch has to recognise the format, not to
    // fill a page.
    test::edf::EdfSignal i("ECG I"), ii("ECG II");
    i.samplesPerRecord = ii.samplesPerRecord = 500;
    test::WriteBytes(in / "monitor.edf", test::edf::Edf({i, ii}, 4, "1"));
    test::WriteBytes(in / "notes.txt", "not a recording\n");
    // The SCP-ECG file has no extension, so it can be found by its content alone, and the text
    // file beside it must be passed over without counting as a failure.
    const Result r = Run({"batch", "in", "-o", "out", "--type", "jsonl", "--formats", "0"});
    EXPECT_EQ(r.code, 0) << r.err;
    // The total depends on the build, so the summary is put together from the length of the list.
    const std::string n = std::to_string(reports.size());
    EXPECT_EQ(r.out, "qelprint batch: " + n + " of " + n +
                         " reports written to out; filter 0.05-150 Hz\n");
    for (const std::string& report : reports)
        EXPECT_TRUE(fs::is_regular_file(work() / "out" / report)) << report;
}

TEST_F(EndToEnd, WithoutLeadIITheRhythmStripIsTheFirstLeadUnlessRhythmNamesII) {
    // Chest leads only, so the usual lead for the rhythm strip does not exist in this recording.
    test::edf::EdfSignal v1("ECG V1"), v2("ECG V2");
    v1.samplesPerRecord = v2.samplesPerRecord = 500;
    test::WriteBytes(work() / "chest.edf", test::edf::Edf({v1, v2}, 2, "1"));
    const Result fallback = Run({"chest.edf", "-o", "c.jsonl", "--formats", "1"});
    EXPECT_EQ(fallback.code, 0) << fallback.err;
    // By default the program falls back to the first lead there is and says so, and the report is
    // made.
    EXPECT_NE(fallback.err.find("chest.edf has no lead II; the rhythm strip is lead V1"),
              std::string::npos)
        << fallback.err;
    const Result asked = Run({"chest.edf", "-o", "c.jsonl", "--rhythm", "II"});
    // The same lead asked for by name is another matter: a substitute would not be what the user
    // ordered, so the run is refused with the code for unsuitable input.
    EXPECT_EQ(asked.code, 3);
    EXPECT_NE(asked.err.find("--rhythm: chest.edf has no lead II"), std::string::npos) << asked.err;
}

}  // namespace
}  // namespace qelprint
