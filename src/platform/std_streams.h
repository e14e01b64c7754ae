// Standard input and output as byte streams: large buffered blocks, OS errors turned into the
// critical device errors of the run time.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace std_streams_detail {
// The unread part of the standard-input buffer, and the free part of the standard-output buffer.
// Only the functions below touch them; they live here so that the per-byte paths stay inline.
struct InputWindow {
    const unsigned char* next;
    const unsigned char* end;
};
struct OutputWindow {
    char* next;
    char* end;
};
extern InputWindow gStdin;
extern OutputWindow gStdout;

int refillStdin();                             // reads the next block; returns its first byte or -1
void writeStdoutSlow(std::string_view bytes);  // the buffer is full (or standard output failed)
}  // namespace std_streams_detail

constexpr std::size_t kStreamBlockSize = 64 * 1024;

// Buffered standard output (one write per full buffer). Flushed before any wait for a key, before
// the report and at the end. A failing write raises the run-time error of its errno; the bytes
// still held are then dropped and standard output counts as failed for the rest of the run.
inline void writeStdout(std::string_view bytes) {
    std_streams_detail::OutputWindow& w = std_streams_detail::gStdout;
    if (bytes.size() <= static_cast<std::size_t>(w.end - w.next)) {
        if (!bytes.empty()) {
            std::memcpy(w.next, bytes.data(), bytes.size());
            w.next += bytes.size();
        }
        return;
    }
    std_streams_detail::writeStdoutSlow(bytes);
}

// Writes out what the buffer holds; raises the run-time error of a failing write.
void flushStdout();

// Writes without raising: used while the report or the end prompt is written; after a failure
// further output is dropped. Returns false once standard output has failed.
bool writeStdoutQuietly(std::string_view bytes);

// Writes out what the buffer holds without raising (the end of the run). Returns false once
// standard output has failed.
bool flushStdoutQuietly();

// Reads the next byte of redirected standard input from a large buffer; returns -1 at the end of
// the input (and from then on). A failing read raises the run-time error of its errno. Before a
// read that can block (standard input is not a regular file) the buffered standard output is
// flushed, so that a program driving both pipes sees the prompt it answers.
inline int readStdinByte() {
    std_streams_detail::InputWindow& w = std_streams_detail::gStdin;
    if (w.next != w.end) return *w.next++;
    return std_streams_detail::refillStdin();
}

// The free part of the standard-output buffer, from *stdoutFreeNext() up to *stdoutFreeEnd():
// bytes that fit may be copied there directly, advancing the front, as writeStdout would do.
inline char** stdoutFreeNext() { return &std_streams_detail::gStdout.next; }
inline char* const* stdoutFreeEnd() { return &std_streams_detail::gStdout.end; }

// The unread part of the standard-input buffer, from *stdinUnreadNext() up to *stdinUnreadEnd():
// the bytes readStdinByte returns next, which a reader may also take by advancing the front.
inline const unsigned char** stdinUnreadNext() { return &std_streams_detail::gStdin.next; }
inline const unsigned char* const* stdinUnreadEnd() { return &std_streams_detail::gStdin.end; }

// The run-time error number for an OS error on standard input or output.
// `characterDevice`: the file is not a regular file.
int criticalErrorFor(int errnoValue, bool characterDevice);

// Once standard output has failed: the errno of the failing write, and the run-time error number it
// stands for (both 0 while standard output works).
int stdoutFailureErrno();
int stdoutFailureError();
