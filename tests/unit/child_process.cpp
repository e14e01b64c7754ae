/*
 * Forks a child, redirects its standard streams, runs the body there and collects its output and
 * raw wait status, which the two predicates decode. The two helpers at the end return open
 * descriptors whose names are already removed; they can serve as the child's streams, and the
 * caller owns them. A failed pipe, fork or creation of a file or directory aborts the calling
 * process.
 */
#include "child_process.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
std::string tempDirectory() { return std::filesystem::temp_directory_path().string(); }
}  // namespace

ChildResult runInChild(const std::function<int()>& body, ChildSetup setup) {
    int out[2] = {-1, -1};
    if (setup.stdoutFd < 0 && pipe(out) != 0) std::abort();
    const pid_t pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        // A body that dies by a signal leaves no core file.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        if (setup.stdinFd >= 0) dup2(setup.stdinFd, 0);
        if (setup.stdoutFd >= 0) {
            dup2(setup.stdoutFd, 1);
        } else {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
        }
        // Skips the exit handlers and stdio buffers inherited from the parent, so the body must
        // flush any buffered output itself.
        _exit(body());
    }
    ChildResult result;
    if (setup.stdoutFd < 0) {
        // While the parent holds a write end, read would never report the end of the output.
        close(out[1]);
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            result.output.append(buffer, static_cast<std::size_t>(n));
        }
        close(out[0]);
    }
    // Waiting comes after draining, since a child blocked on a full pipe would never exit.
    waitpid(pid, &result.status, 0);
    return result;
}

bool exitedWith(const ChildResult& result, int code) {
    return WIFEXITED(result.status) && WEXITSTATUS(result.status) == code;
}

bool killedBy(const ChildResult& result, int signal) {
    return WIFSIGNALED(result.status) && WTERMSIG(result.status) == signal;
}

int fileWithBytes(const std::string& bytes) {
    std::string path = tempDirectory() + "/runtime_test_XXXXXX";
    // mkstemp overwrites the X characters in place, so it needs a writable, terminated copy.
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) std::abort();
    unlink(name.data());
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    lseek(fd, 0, SEEK_SET);
    return fd;
}

int openNewDirectory() {
    std::string path = tempDirectory() + "/runtime_test_dir_XXXXXX";
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) std::abort();
    const int fd = open(name.data(), O_RDONLY | O_DIRECTORY);
    // Removed before the check, so a failed open leaves no directory behind.
    rmdir(name.data());
    if (fd < 0) std::abort();
    return fd;
}
