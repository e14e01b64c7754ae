// Standard input and output as byte streams: large buffered blocks, OS errors turned into the
// critical device errors of the run time.
#pragma once

#include <cstddef>
#include <string_view>

// Buffered standard output (one write per full buffer). Flushed before any wait for a key, before
// the report and at the end. A failing write raises the run-time error of its errno.
void writeStdout(std::string_view bytes);
void flushStdout();

// Writes without raising: used while the report or the end prompt is written; after a failure
// further output is dropped. Returns false once standard output has failed.
bool writeStdoutQuietly(std::string_view bytes);

// Reads the next byte of redirected standard input from a large buffer; returns -1 at the end of
// the input. A failing read raises the run-time error of its errno.
int readStdinByte();

// The run-time error number for an OS error on standard input or output.
// `characterDevice`: the file is not a regular file.
int criticalErrorFor(int errnoValue, bool characterDevice);
