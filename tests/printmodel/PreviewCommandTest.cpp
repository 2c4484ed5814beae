/*
 * Tests how a preview command string is split into words and how the program it names is started.
 * The start tests hand over a shell script that writes what it received to a marker file, then
 * poll for that file, because the call returns before the program has finished. Bad quoting and
 * failed starts must arrive as a QelError with the code QELPRT_E_OUTPUT. After both a good and a
 * failed start the tests ask waitpid whether a child process is left.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "printmodel/PreviewCommand.h"
#include "qelprt/error.hpp"
#include "support/Files.h"
#include "support/TempDir.h"

namespace qelprt {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::TempDir;

TEST(SplitCommandWords, BlanksSeparateAndQuotesGroup) {
    struct Case {
        const char* command;
        std::vector<std::string> words;
    };
    // A double quote groups without ending the word, so a"b c"d is the one word "ab cd", and an
    // empty pair gives an empty word. Single quotes and backslashes are ordinary characters here.
    const Case cases[] = {
        {"", {}},
        {" \t ", {}},
        {"viewer", {"viewer"}},
        {"  viewer   --fit\t-q  ", {"viewer", "--fit", "-q"}},
        {"\"/opt/my viewer/bin/view\" --title \"ECG report\"",
         {"/opt/my viewer/bin/view", "--title", "ECG report"}},
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"view \"\" x", {"view", "", "x"}},
        {"view '--single quoted'", {"view", "'--single", "quoted'"}},
        {"back\\slash", {"back\\slash"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitCommandWords(c.command), c.words) << c.command;
}

TEST(SplitCommandWords, UnclosedQuoteIsAnError) {
    try {
        SplitCommandWords("viewer \"--title x");
        ADD_FAILURE() << "no error";
    } catch (const QelError& e) {
        EXPECT_EQ(e.code(), QELPRT_E_OUTPUT);
        EXPECT_NE(std::string(e.what()).find("double quote"), std::string::npos) << e.what();
    }
}

// The started program runs on its own; give it a generous while to leave its marker.
bool WaitForFile(const fs::path& path) {
    // Up to 1000 polls 10 ms apart give the program roughly ten seconds, and the loop ends as soon
    // as the file is there.
    for (int i = 0; i < 1000 && !fs::exists(path); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return fs::exists(path);
}

// A viewer stand-in: writes its arguments, its parent and its session, one a line, and then
// renames the marker into place so that a reader never sees half of it.
fs::path WriteMarkerScript(const TempDir& dir, const fs::path& marker) {
    // After the arguments come the parent's process id and the target of descriptor 0, which
    // readlink inherits from the shell.
    const fs::path script = dir.Write("viewer.sh",
                                      "#!/bin/sh\n"
                                      "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done\n"
                                      "  printf 'ppid=%s\\n' \"$PPID\"\n"
                                      "  printf 'stdin=%s\\n' \"$(readlink /proc/self/fd/0)\"\n"
                                      "} > '" +
                                          marker.string() +
                                          ".tmp'\n"
                                          "mv '" +
                                          marker.string() + ".tmp' '" + marker.string() + "'\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

TEST(StartPreviewCommand, RunsTheProgramWithTheFileLastAndWaitsForNothing) {
    TempDir dir;
    const fs::path marker = dir.path() / "marker";
    const fs::path script = WriteMarkerScript(dir, marker);
    // The script path is quoted to stay one word, while the file name is passed as a single
    // argument in spite of its blank.
    StartPreviewCommand("\"" + script.string() + "\" --title \"ECG report\"", "/tmp/a b.jsonl");
    ASSERT_TRUE(WaitForFile(marker));
    const std::string seen = ReadFile(marker);
    EXPECT_EQ(seen.substr(0, seen.find("ppid=")), "--title\nECG report\n/tmp/a b.jsonl\n");
    // The program must not be a direct child of this process. The newline in the search text keeps
    // process id 12 from matching 123.
    EXPECT_EQ(seen.find("ppid=" + std::to_string(getpid()) + "\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("stdin=/dev/null\n"), std::string::npos) << seen;
    // Nothing of ours is left to be reaped.
    errno = 0;
    // ECHILD means that no child exists, neither running nor ended; a running one would give 0.
    // WNOHANG keeps a leftover child from blocking the test.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(StartPreviewCommand, FindsTheProgramThroughPath) {
    TempDir dir;
    const fs::path marker = dir.path() / "marker";
    WriteMarkerScript(dir, marker);
    // The directory goes in front of the old PATH, so that the script is found and its mv and
    // readlink still are too.
    const std::string path = dir.path().string() + ":" + (getenv("PATH") ? getenv("PATH") : "");
    test::ScopedEnv env("PATH", path.c_str());
    StartPreviewCommand("viewer.sh -x", "file.pdf");
    ASSERT_TRUE(WaitForFile(marker));
    EXPECT_EQ(ReadFile(marker).substr(0, 12), "-x\nfile.pdf\n");
}

TEST(StartPreviewCommand, NoWordsStartNothing) {
    EXPECT_NO_THROW(StartPreviewCommand("", "x.pdf"));
    EXPECT_NO_THROW(StartPreviewCommand("   ", "x.pdf"));
}

TEST(StartPreviewCommand, ProgramThatCannotStartIsAnError) {
    TempDir dir;
    const fs::path notExecutable = dir.Write("plain.sh", "#!/bin/sh\nexit 0\n");
    fs::permissions(notExecutable, fs::perms::owner_read | fs::perms::owner_write);
    // The file exists and is executable, but the kernel reports the missing interpreter as ENOENT,
    // hence the "No such file" reason below.
    const fs::path noInterpreter = dir.Write("broken.sh", "#!/nonexistent/interpreter\n");
    fs::permissions(noInterpreter, fs::perms::owner_all);
    struct Case {
        std::string command;
        std::string program;
        std::string reason;
    };
    const Case cases[] = {
        {"qelprt-no-such-viewer --fit", "qelprt-no-such-viewer", "No such file or directory"},
        {(dir.path() / "missing").string(), (dir.path() / "missing").string(),
         "No such file or directory"},
        {notExecutable.string() + " -x", notExecutable.string(), "Permission denied"},
        {dir.path().string(), dir.path().string(), "Permission denied"},
        {noInterpreter.string(), noInterpreter.string(), "No such file or directory"},
    };
    for (const Case& c : cases) {
        try {
            StartPreviewCommand(c.command, "/tmp/x.pdf");
            ADD_FAILURE() << "no error for " << c.command;
        } catch (const QelError& e) {
            EXPECT_EQ(e.code(), QELPRT_E_OUTPUT);
            EXPECT_EQ(std::string(e.what()),
                      "cannot start the preview command " + c.program + ": " + c.reason);
        }
    }
    errno = 0;
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

}  // namespace
}  // namespace qelprt
