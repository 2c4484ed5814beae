// Runs a program and writes its peak resident memory (KiB) to a file: peak-memory FILE PROGRAM
// [ARGS...]; exits as the program did (128 + the signal that ended it).
//
// A test cannot measure a program it starts itself: the kernel counts the memory of the
// process that started it, up to the exec, into the peak (posix_spawn and fork both share or
// copy the test's pages). This small program starts it instead, so only its own few pages are.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const pid_t child = fork();
    if (child < 0) return 127;
    if (child == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child) return 127;
    if (FILE* out = std::fopen(argv[1], "w")) {
        std::fprintf(out, "%ld\n", usage.ru_maxrss);
        std::fclose(out);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
