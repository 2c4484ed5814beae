// The node's spool: what it has been sent and not yet filed, on disk, so that a node killed and
// started again finishes it. Every file is written under incoming/, synced, and renamed into
// place, so a folder holds only whole files:
//   ecg/UID.dcm       an ECG received and acknowledged, its report not yet made
//   report/UID.dcm    the report of ECG UID, made once (its SOP Instance UID fixed), not yet
//                     filed; printed/UID marks that it went to the printer and the PDF folder
//   rejected/         objects refused, each with a .txt of why, for a person to look at
//   failed/           ECGs qelprint could not print, with the reason
//   filed/UID         marks an ECG whose report was filed (kept 30 days), so that a cart that
//                     sends it again, not having heard the answer, does not get a second report
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qelnode {

// A UID as DICOM writes them: digits and single dots, 1 to 64 characters. Only such a UID
// names a file.
bool IsSafeUid(std::string_view uid);

class Spool {
public:
    // Makes the folders under `root` when they are missing; removes what an earlier run left
    // half-received in incoming/.
    Spool(std::filesystem::path root, std::uint64_t limitBytes);

    // The bytes the spool holds, and whether it holds its limit or more.
    std::uint64_t Bytes() const;
    bool Full() const { return Bytes() >= limit_; }

    // A new file name under incoming/ for an object being received.
    std::filesystem::path NewIncoming();

    // Whether the ECG of that UID was received before (spooled, reported or filed).
    bool Known(const std::string& uid) const;
    // Moves a whole received file to ecg/UID.dcm, synced.
    void AcceptEcg(const std::filesystem::path& incoming, const std::string& uid);
    // Moves a file apart, with the reason beside it; `where` is "rejected" or "failed".
    std::filesystem::path PutApart(const std::filesystem::path& file, const std::string& where,
                                   const std::string& reason);

    std::filesystem::path Ecg(const std::string& uid) const;
    std::filesystem::path Report(const std::string& uid) const;
    std::filesystem::path PrintedMark(const std::string& uid) const;
    // Writes `bytes` at `target` whole: into incoming/, synced, renamed.
    void WriteWhole(const std::filesystem::path& target, std::string_view bytes);
    // Renames a finished file into place and syncs its folder.
    void Install(const std::filesystem::path& from, const std::filesystem::path& target);

    // The UIDs of ecg/ without a report, and of report/, oldest first.
    std::vector<std::string> EcgsToPrint() const;
    std::vector<std::string> ReportsToFile() const;
    // Removes an ECG and its report once the report is filed, and marks it filed.
    void Finish(const std::string& uid);
    // Forgets the ECGs filed longer ago than `days`.
    void ForgetFiled(int days);

    const std::filesystem::path& root() const { return root_; }

private:
    std::vector<std::string> UidsIn(const char* folder) const;
    std::filesystem::path root_;
    std::uint64_t limit_;
    std::mutex mutex_;
    std::uint64_t counter_ = 0;
};

// fsync of a file or a folder; throws std::system_error.
void SyncPath(const std::filesystem::path& path);

}  // namespace qelnode
