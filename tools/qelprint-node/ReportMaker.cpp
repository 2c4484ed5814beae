/*
 * Runs a child program with its standard error captured through a pipe, and reads the PDF and the
 * instance UID out of DICOM files. The functions share no state and differ in how they fail:
 * RunProgram reports a failed start in its result, PdfOfReport throws, and SopInstanceUidOf gives
 * an empty string, for an unreadable file too.
 */
#include "ReportMaker.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

extern char** environ;

namespace qelnode {

RunResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args) {
    RunResult result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.errors = "cannot make a pipe";
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // Nothing else of the node's: a child holding the listening socket would keep the port
    // from a node started again after this one was killed.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    std::vector<std::string> words{program.string()};
    words.insert(words.end(), args.begin(), args.end());
    // The pointers reach into `words`, which must be complete before they are taken and stay
    // unchanged until the spawn.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (error != 0) {
        ::close(fds[0]);
        result.errors = "cannot run " + program.string();
        return result;
    }
    char buffer[4096];
    // Reads to the end before waiting, since a child blocked on a full pipe would not exit. The
    // end can come only because the parent has closed its own write end.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        // Past 65536 bytes the output is still read but dropped, so the child can go on writing.
        if (result.errors.size() < (1 << 16)) result.errors.append(buffer, n);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

std::string PdfOfReport(const std::filesystem::path& dcm) {
    DcmFileFormat ff;
    if (const OFCondition c = ff.loadFile(dcm.c_str()); c.bad())
        throw std::runtime_error(dcm.string() + ": " + c.text());
    DcmDataset& ds = *ff.getDataset();
    const Uint8* bytes = nullptr;
    unsigned long count = 0;
    Uint32 length = 0;
    if (ds.findAndGetUint8Array(DCM_EncapsulatedDocument, bytes, &count).bad() || !bytes)
        throw std::runtime_error(dcm.string() + ": no encapsulated document");
    // The stored value is padded to an even length: a PDF of 1001 bytes takes 1002, and a stated
    // length of 1001 drops the pad. A length above the stored count is ignored.
    if (ds.findAndGetUint32(DCM_EncapsulatedDocumentLength, length).good() && length <= count)
        count = length;
    return std::string(reinterpret_cast<const char*>(bytes), count);
}

std::string SopInstanceUidOf(const std::filesystem::path& dcm) {
    DcmFileFormat ff;
    OFString uid;
    if (ff.loadFile(dcm.c_str()).good())
        ff.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, uid);
    return uid.c_str();
}

}  // namespace qelnode
