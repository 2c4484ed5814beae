// A small file system of the test's own, for faults such as a full disk.
#pragma once

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace qelprt::test {

// A tmpfs mounted at `at` in a mount namespace of the test's thread (the one the reports run
// on), so that no one else sees it and it cannot outlive the test: unmounted by the destructor,
// gone with the process in any case.
class ScopedTmpfs {
public:
    ScopedTmpfs(const std::filesystem::path& at, unsigned long flags, const std::string& options)
        : at_(at) {
        if (geteuid() != 0) {
            why_ = "not running as root";
            return;
        }
        static const std::string unshared = [] {
            if (unshare(CLONE_NEWNS) != 0) return "unshare(CLONE_NEWNS): " + Errno();
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return "making / private: " + Errno();
            return std::string();
        }();
        why_ = unshared;
        if (!why_.empty()) return;
        std::filesystem::create_directories(at);
        if (mount("qelprt-test", at.c_str(), "tmpfs", flags, options.c_str()) != 0)
            why_ = "mount tmpfs: " + Errno();
        else
            mounted_ = true;
    }
    ~ScopedTmpfs() {
        if (mounted_) umount2(at_.c_str(), MNT_DETACH);
    }
    ScopedTmpfs(const ScopedTmpfs&) = delete;
    ScopedTmpfs& operator=(const ScopedTmpfs&) = delete;

    // Empty once mounted, else why it could not be.
    const std::string& why() const { return why_; }
    void Remount(unsigned long flags) {
        ASSERT_EQ(mount(nullptr, at_.c_str(), nullptr, MS_REMOUNT | flags, nullptr), 0) << Errno();
    }

private:
    static std::string Errno() { return std::strerror(errno); }
    std::filesystem::path at_;
    std::string why_;
    bool mounted_ = false;
};

}  // namespace qelprt::test
