// Standard input and output over file descriptors 0 and 1, in large blocks.
#include "platform/std_streams.h"

#include <cerrno>
#include <cstdint>

#include <sys/stat.h>
#include <unistd.h>

#include "runtime/run_time_error.h"

namespace platform {

namespace {

// The critical device errors, from the run time's list.
constexpr auto kDeviceTimeout = static_cast<std::uint8_t>(runtime::kErrorDeviceTimeout);
constexpr auto kDeviceFault = static_cast<std::uint8_t>(runtime::kErrorDeviceFault);
constexpr auto kDeviceIoError = static_cast<std::uint8_t>(runtime::kErrorDeviceIoError);
constexpr auto kDeviceUnavailable = static_cast<std::uint8_t>(runtime::kErrorDeviceUnavailable);
constexpr auto kPermissionDenied = static_cast<std::uint8_t>(runtime::kErrorPermissionDenied);
constexpr auto kDiskNotReady = static_cast<std::uint8_t>(runtime::kErrorDiskNotReady);
constexpr auto kDiskMediaError = static_cast<std::uint8_t>(runtime::kErrorDiskMediaError);

// The one mapping of OS errors to critical device errors: the error for a disk (a regular file)
// and for a character device (anything else). Scanned in order; an errno not listed is a device
// I/O error.
struct CriticalErrorRule {
    int errnoValue;
    std::uint8_t disk;
    std::uint8_t characterDevice;
};
constexpr CriticalErrorRule kCriticalErrors[] = {
    // sharing or lock violation
    {EBUSY, kPermissionDenied, kPermissionDenied},
    {ETXTBSY, kPermissionDenied, kPermissionDenied},
    {EDEADLK, kPermissionDenied, kPermissionDenied},
    // write-protected
    {EACCES, kPermissionDenied, kPermissionDenied},
    {EPERM, kPermissionDenied, kPermissionDenied},
    {EROFS, kPermissionDenied, kPermissionDenied},
    // unknown unit
    {ENXIO, kDeviceUnavailable, kDeviceUnavailable},
    {ENODEV, kDeviceUnavailable, kDeviceUnavailable},
    // not ready
    {EAGAIN, kDiskNotReady, kDeviceTimeout},
    {EWOULDBLOCK, kDiskNotReady, kDeviceTimeout},
    {ETIMEDOUT, kDiskNotReady, kDeviceTimeout},
#ifdef ENOMEDIUM
    // unknown media
    {ENOMEDIUM, kDiskMediaError, kDeviceIoError},
    {EMEDIUMTYPE, kDiskMediaError, kDeviceIoError},
#endif
    // write fault
    {ENOSPC, kDeviceFault, kDeviceFault},
    {EDQUOT, kDeviceFault, kDeviceFault},
    {EFBIG, kDeviceFault, kDeviceFault},
    {EPIPE, kDeviceFault, kDeviceFault},
};

constexpr int kStdin = 0;
constexpr int kStdout = 1;

char gOutBuffer[kStreamBlockSize];
unsigned char gInBuffer[kStreamBlockSize];

bool gOutFailed = false;
int gOutErrno = 0;
bool gInEnded = false;
int gInRegular = -1;  // standard input is a regular file: -1 not yet known, 0 or 1
// Which line ends the bytes read from standard input held.
bool gInSawLineFeed = false;
bool gInSawCarriageReturn = false;

bool isRegularFile(int fd) {
    struct stat st {};
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

[[noreturn]] void raiseFor(int fd, int errnoValue) {
    runtime::raiseRunTimeError(static_cast<std::uint16_t>(criticalErrorFor(errnoValue, !isRegularFile(fd))));
}

// Writes all bytes, retrying after signals and partial writes; returns 0 or the errno.
int writeAllToStdout(const char* data, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::write(kStdout, data, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        data += n;
        count -= static_cast<std::size_t>(n);
    }
    return 0;
}

int markFailed(int errnoValue) {
    gOutFailed = true;
    gOutErrno = errnoValue;
    // Every later write takes the slow path, which drops it or raises again.
    std_streams_detail::gStdout.next = nullptr;
    std_streams_detail::gStdout.end = nullptr;
    return errnoValue;
}

// Writes out the buffer; returns 0 or the errno of the failure.
int writePending() {
    if (gOutFailed) return gOutErrno;
    const std::size_t held = static_cast<std::size_t>(std_streams_detail::gStdout.next - gOutBuffer);
    if (held > 0) {
        if (const int err = writeAllToStdout(gOutBuffer, held)) return markFailed(err);
    }
    std_streams_detail::gStdout.next = gOutBuffer;
    std_streams_detail::gStdout.end = gOutBuffer + kStreamBlockSize;
    return 0;
}

// Fills the buffer and writes it out whole, then buffers the rest; a rest of a block or more is
// written directly. Returns 0 or the errno of the failure.
int bufferOrWrite(std::string_view bytes) {
    if (gOutFailed) return gOutErrno;
    std_streams_detail::StandardOutput& w = std_streams_detail::gStdout;
    const std::size_t room = static_cast<std::size_t>(w.end - w.next);
    if (room > 0 && room < bytes.size()) {
        std::memcpy(w.next, bytes.data(), room);
        w.next += room;
        bytes.remove_prefix(room);
    }
    if (const int err = writePending()) return err;
    if (bytes.size() >= kStreamBlockSize) {
        if (const int err = writeAllToStdout(bytes.data(), bytes.size())) return markFailed(err);
        return 0;
    }
    writeStdout(bytes);  // fits now
    return 0;
}

}  // namespace

namespace std_streams_detail {

StandardOutput gStdout = [] {
    StandardOutput out;
    out.next = gOutBuffer;
    out.end = gOutBuffer + kStreamBlockSize;
    return out;
}();
StandardInput gStdin;

void writeStdoutSlow(std::string_view bytes) {
    if (const int err = bufferOrWrite(bytes)) raiseFor(kStdout, err);
}

void StandardOutput::write(const char* bytes, std::size_t count) {
    writeStdout(std::string_view(bytes, count));
}

bool StandardInput::refill() {
    if (gInEnded) return false;
    if (gInRegular < 0) gInRegular = isRegularFile(kStdin) ? 1 : 0;
    // A pipe or a device may block until the other side has seen the output so far.
    if (gInRegular == 0) flushStdout();
    for (;;) {
        const ssize_t n = ::read(kStdin, gInBuffer, sizeof gInBuffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            raiseFor(kStdin, errno);
        }
        if (n == 0) {
            gInEnded = true;
            next = end = nullptr;
            return false;
        }
        next = gInBuffer;
        end = gInBuffer + n;
        const auto count = static_cast<std::size_t>(n);
        if (!gInSawLineFeed) gInSawLineFeed = std::memchr(gInBuffer, '\n', count) != nullptr;
        if (!gInSawCarriageReturn) gInSawCarriageReturn = std::memchr(gInBuffer, '\r', count) != nullptr;
        return true;
    }
}

}  // namespace std_streams_detail

bool stdinHadLineFeedsOnly() { return gInSawLineFeed && !gInSawCarriageReturn; }

void flushStdout() {
    if (const int err = writePending()) raiseFor(kStdout, err);
}

bool writeStdoutQuietly(std::string_view bytes) {
    if (gOutFailed) return false;
    const std_streams_detail::StandardOutput& w = std_streams_detail::gStdout;
    if (bytes.size() <= static_cast<std::size_t>(w.end - w.next)) {
        writeStdout(bytes);
        return true;
    }
    return bufferOrWrite(bytes) == 0;
}

bool flushStdoutQuietly() { return writePending() == 0; }

void writeStderr(std::string_view text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(2, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

int criticalErrorFor(int errnoValue, bool characterDevice) {
    for (const CriticalErrorRule& rule : kCriticalErrors) {
        if (rule.errnoValue == errnoValue) return characterDevice ? rule.characterDevice : rule.disk;
    }
    return kDeviceIoError;
}

int stdoutFailureErrno() { return gOutFailed ? gOutErrno : 0; }

int stdoutFailureError() { return gOutFailed ? criticalErrorFor(gOutErrno, !isRegularFile(kStdout)) : 0; }

}  // namespace platform
