#include "platform/std_streams.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../child_process.h"
#include "platform/signals.h"
#include "runtime/run_time_error.h"

using namespace runtime;   // NOLINT(google-build-using-namespace)
using namespace platform;  // NOLINT(google-build-using-namespace)

namespace {

// A byte pattern that shows a lost, doubled or reordered block.
std::string pattern(std::size_t size) {
    std::string s(size, '\0');
    for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('A' + (i * 7 + i / 251) % 26);
    return s;
}

// Runs `body` and turns a raised run-time error into the exit code 100 + its number.
int catchingErrors(const std::function<int()>& body) {
    try {
        return body();
    } catch (const RunTimeError& e) {
        return 100 + e.code;
    }
}

// The next byte of standard input as a reader of the line source takes it; -1 at the end.
int nextInputByte() {
    console::LineSource& in = standardInput();
    if (in.next == in.end && !in.refill()) return -1;
    return *in.next++;
}

}  // namespace

TEST(CriticalErrors, OsErrorsMapToDeviceErrorsForDisksAndCharacterDevices) {
    struct Case {
        int errnoValue;
        int disk;
        int characterDevice;
    };
    const Case cases[] = {
        {EACCES, 70, 70},    {EPERM, 70, 70},       {EROFS, 70, 70},  {EBUSY, 70, 70},  {ETXTBSY, 70, 70},
        {EDEADLK, 70, 70},   {ENXIO, 68, 68},       {ENODEV, 68, 68}, {EAGAIN, 71, 24}, {ETIMEDOUT, 71, 24},
        {ENOSPC, 25, 25},    {EFBIG, 25, 25},       {EPIPE, 25, 25},  {EDQUOT, 25, 25}, {EIO, 57, 57},
        {EINVAL, 57, 57},    {EISDIR, 57, 57},      {EBADF, 57, 57},  {0, 57, 57},
#ifdef ENOMEDIUM
        {ENOMEDIUM, 72, 57}, {EMEDIUMTYPE, 72, 57},
#endif
    };
    for (const Case& c : cases) {
        EXPECT_EQ(criticalErrorFor(c.errnoValue, false), c.disk) << c.errnoValue;
        EXPECT_EQ(criticalErrorFor(c.errnoValue, true), c.characterDevice) << c.errnoValue;
    }
}

TEST(StdStreams, OutputArrivesWholeAndInOrderAcrossBlocks) {
    const std::string text = pattern(3 * kStreamBlockSize + 12345);
    // Pieces of every kind: single bytes, pieces that straddle a block, one larger than a block.
    const std::size_t pieces[] = {1, 1, 7, kStreamBlockSize - 9, 3, kStreamBlockSize + 17, 1000};
    const ChildResult r = runInChild([&] {
        std::size_t at = 0;
        for (const std::size_t n : pieces) {
            writeStdout(std::string_view(text).substr(at, n));
            at += n;
        }
        writeStdout(std::string_view(text).substr(at / 2, 0));
        if (!writeStdoutQuietly(std::string_view(text).substr(at))) return 1;
        flushStdout();
        return 0;
    });
    EXPECT_TRUE(exitedWith(r, 0)) << r.status;
    EXPECT_TRUE(r.output == text) << r.output.size() << " bytes of " << text.size();
}

TEST(StdStreams, FailingOutputRaisesItsErrorOnceThenDropsQuietly) {
    struct Case {
        const char* what;
        int error;
    };
    // The full device refuses every write; a pipe without reader fails with EPIPE, and the
    // ignored SIGPIPE leaves the process alive to report it.
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    const ChildResult onFull = runInChild(
        [] {
            return catchingErrors([] {
                writeStdout("some output");
                flushStdout();
                return 0;
            });
        },
        {-1, full});
    close(full);
    EXPECT_TRUE(exitedWith(onFull, 100 + 25)) << onFull.status;

    int p[2];
    ASSERT_EQ(pipe(p), 0);
    close(p[0]);
    const ChildResult onClosedPipe = runInChild(
        [] {
            installSignalHandlers();
            const int code = catchingErrors([] {
                writeStdout(pattern(2 * kStreamBlockSize));  // a full block is written at once
                return 0;
            });
            // Once failed, quiet writes and flushes report the failure and drop the bytes.
            if (writeStdoutQuietly("report") || flushStdoutQuietly()) return 1;
            return code;
        },
        {-1, p[1]});
    close(p[1]);
    EXPECT_TRUE(exitedWith(onClosedPipe, 100 + 25)) << onClosedPipe.status;
}

TEST(StdStreams, InputIsReadInBlocksAndEndsForGood) {
    const std::string text = "100\r\n20\r\n" + pattern(kStreamBlockSize + 99) + "\r\n";
    const int in = fileWithBytes(text);
    const ChildResult r = runInChild(
        [] {
            for (int b; (b = nextInputByte()) >= 0;) writeStdout(std::string(1, static_cast<char>(b)));
            // The end stays: two more reads find it again.
            const int again = nextInputByte();
            const int andAgain = nextInputByte();
            if (again != -1 || andAgain != -1) return 1;
            flushStdout();
            return 0;
        },
        {in, -1});
    close(in);
    EXPECT_TRUE(exitedWith(r, 0)) << r.status;
    EXPECT_TRUE(r.output == text) << r.output.size() << " bytes of " << text.size();
}

TEST(StdStreams, FailingInputRaisesTheErrorOfItsErrno) {
    // Reading a directory fails with EISDIR: a device I/O error.
    const int dir = openNewDirectory();
    const ChildResult r =
        runInChild([] { return catchingErrors([] { return nextInputByte() == -1 ? 1 : 2; }); }, {dir, -1});
    close(dir);
    EXPECT_TRUE(exitedWith(r, 100 + 57)) << r.status;
}

TEST(StdStreams, OutputIsFlushedBeforeAReadThatCanBlock) {
    // The child writes a prompt (buffered) and then reads its answer from a pipe; the prompt
    // must arrive before the answer is sent.
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        writeStdout("Fuselage Length (ft) = ");
        const int b = nextInputByte();
        writeStdout(std::string(1, static_cast<char>(b)));
        flushStdout();
        _exit(0);
    }
    close(in[0]);
    close(out[1]);
    std::string seen;
    pollfd pfd{out[0], POLLIN, 0};
    while (seen.size() < 23 && poll(&pfd, 1, 10000) == 1) {
        char buffer[64];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(seen, "Fuselage Length (ft) = ");
    ASSERT_EQ(write(in[1], "7", 1), 1);
    close(in[1]);
    char rest[8];
    const ssize_t n = read(out[0], rest, sizeof rest);
    EXPECT_EQ(std::string(rest, n > 0 ? static_cast<std::size_t>(n) : 0), "7");
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(StdStreams, AWriteThatFailsLaterRaisesAtItsFlushsStepLocationAndKeepsWhatFitted) {
    // Standard output is a file that takes two blocks (a file size limit; SIGXFSZ ignored, so the
    // write fails with EFBIG, a device fault). The third block fails when it is written out, at
    // the step location in force then, and nothing after it runs; the file holds the two blocks.
    std::string path = testing::TempDir() + "/limited-XXXXXX";
    const int out = mkstemp(path.data());
    ASSERT_GE(out, 0);
    const std::string block = pattern(kStreamBlockSize);
    const ChildResult r = runInChild(
        [&block] {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{2 * kStreamBlockSize, 2 * kStreamBlockSize};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 1;
            const int code = catchingErrors([&block] {
                for (std::uint16_t location = 0x1001; location <= 0x1003; ++location) {
                    runtime::setStepLocation(location);
                    writeStdout(block);  // a full buffer, written out when more bytes come
                }
                runtime::setStepLocation(0x1004);
                writeStdout("x");  // the third block's write
                runtime::setStepLocation(0x2000);
                flushStdout();
                return 2;
            });
            return code == 100 + kErrorDeviceFault && runtime::stepLocation() == 0x1004 ? 0 : 3;
        },
        {-1, out});
    struct stat st {};
    ASSERT_EQ(fstat(out, &st), 0);
    close(out);
    unlink(path.c_str());
    EXPECT_TRUE(exitedWith(r, 0)) << r.status;
    EXPECT_EQ(st.st_size, static_cast<off_t>(2 * kStreamBlockSize));
}
