/*
 * Checks which settings directory GetECGINIDir derives from the environment and the user's passwd
 * entry, and how long the returned text stays valid. A table sets three variables per case and
 * compares the result; a second test calls the function from two threads.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "host/ConfigLibrary.h"
#include "support/TempDir.h"

namespace {

using qelprt::test::ScopedEnv;

// The directory under the passwd entry's home, looked up independently of the library.
std::string FromPasswd() {
    // Gives an empty text when the user has no entry or no home there.
    const passwd* entry = getpwuid(getuid());
    if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] == '\0') return "";
    const std::string home = entry->pw_dir;
    // A home of "/" is dropped before joining, so the result starts with one slash and not two.
    return (home == "/" ? "" : home) + "/.config/qelsorvel";
}

TEST(ConfigDir, FollowsTheEnvironment) {
    struct Case {
        const char* configDir;  // nullptr: unset
        const char* xdg;
        const char* home;
        std::string expected;
    };
    // QELPRT_CONFIG_DIR wins whenever it is set, even when empty. A relative or empty
    // XDG_CONFIG_HOME is passed over for HOME, and the passwd entry serves when HOME is unset or
    // empty.
    const Case cases[] = {
        {"/etc/qel", "/x", "/h", "/etc/qel"},
        {"/etc/qel///", nullptr, nullptr, "/etc/qel"},
        {"/", nullptr, nullptr, "/"},
        {"//", nullptr, nullptr, "/"},
        {"", "/x", "/h", ""},
        {"relative/dir/", nullptr, nullptr, "relative/dir"},
        {nullptr, "/x/cfg", "/h", "/x/cfg/qelsorvel"},
        {nullptr, "/x/cfg//", "/h", "/x/cfg/qelsorvel"},
        {nullptr, "/", "/h", "/qelsorvel"},
        {nullptr, "relative", "/home/u", "/home/u/.config/qelsorvel"},
        {nullptr, "", "/home/u/", "/home/u/.config/qelsorvel"},
        {nullptr, nullptr, "/home/u", "/home/u/.config/qelsorvel"},
        {nullptr, nullptr, "/", "/.config/qelsorvel"},
        {nullptr, nullptr, nullptr, FromPasswd()},
        {nullptr, nullptr, "", FromPasswd()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("QELPRT_CONFIG_DIR=") + (c.configDir ? c.configDir : "(unset)") +
                     " XDG_CONFIG_HOME=" + (c.xdg ? c.xdg : "(unset)") +
                     " HOME=" + (c.home ? c.home : "(unset)"));
        const ScopedEnv configDir("QELPRT_CONFIG_DIR", c.configDir);
        const ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        const ScopedEnv home("HOME", c.home);
        EXPECT_EQ(std::string(GetECGINIDir()), c.expected);
    }
}

TEST(ConfigDir, EachThreadKeepsItsOwnText) {
    const char* mine = nullptr;
    {
        const ScopedEnv configDir("QELPRT_CONFIG_DIR", "/first");
        mine = GetECGINIDir();
    }
    const ScopedEnv configDir("QELPRT_CONFIG_DIR", "/second/thread");
    std::string theirs;
    std::thread([&theirs] { theirs = GetECGINIDir(); }).join();
    EXPECT_EQ(theirs, "/second/thread");
    // The pointer from the first call must still show the old text, although the variable changed
    // and another thread has called the function since.
    EXPECT_STREQ(mine, "/first");
}

}  // namespace
