// Standard input and output as byte streams: large buffered blocks, OS errors turned into the
// critical device errors of the run time.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#include "console/line_source.h"
#include "console/screen_output.h"

namespace platform {

namespace std_streams_detail {
// Standard output as the console's output stream: the window is the free part of its buffer.
class StandardOutput final : public console::OutputStream {
  public:
    void write(const char* bytes, std::size_t count) override;
};
// Standard input as the console's line source: the window is the unread part of its buffer.
class StandardInput final : public console::LineSource {
  public:
    bool refill() override;
};
// Only the functions below touch them; they live here so that the per-byte paths stay inline.
extern StandardOutput gStdout;
extern StandardInput gStdin;

void writeStdoutSlow(std::string_view bytes);  // the buffer is full (or standard output failed)
}  // namespace std_streams_detail

constexpr std::size_t kStreamBlockSize = 64 * 1024;

// Buffered standard output (one write per full buffer). Flushed before any wait for a key, before
// the report and at the end. A failing write raises the run-time error of its errno; the bytes
// still held are then dropped and standard output counts as failed for the rest of the run.
inline void writeStdout(std::string_view bytes) {
    std_streams_detail::StandardOutput& w = std_streams_detail::gStdout;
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

// Standard output as the stream of redirected console output (writes that fail raise the
// run-time error of their errno, as writeStdout).
inline console::OutputStream& standardOutput() { return std_streams_detail::gStdout; }

// Redirected standard input as the line source of the run, read in large blocks; its end is the
// end of the input (for good). A failing read raises the run-time error of its errno. Before a
// read that can block (standard input is not a regular file) the buffered standard output is
// flushed, so that a program driving both pipes sees the prompt it answers.
inline console::LineSource& standardInput() { return std_streams_detail::gStdin; }

// Whether the bytes read so far from redirected standard input held line feeds but not one
// carriage return (the input rules end a line with a carriage return only).
bool stdinHadLineFeedsOnly();

// Writes the whole text to standard error (unbuffered, retried after partial writes); a failure
// is not reported anywhere.
void writeStderr(std::string_view text);

// The run-time error number for an OS error on standard input or output.
// `characterDevice`: the file is not a regular file.
int criticalErrorFor(int errnoValue, bool characterDevice);

// Once standard output has failed: the errno of the failing write, and the run-time error number it
// stands for (both 0 while standard output works).
int stdoutFailureErrno();
int stdoutFailureError();

}  // namespace platform
