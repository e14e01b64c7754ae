// Keys from the terminal (decoded into character and scan codes) or bytes of redirected standard
// input, as the key source of the line editor; and the key waits of the end prompt and the break.
#pragma once

#include <span>

#include "console/key_source.h"
#include "console/line_editor.h"
#include "console/screen_console.h"
#include "console/screen_output.h"
#include "platform/key_decoder.h"

namespace platform {

// The lines of the run, chosen once: the keys of the terminal read from keyboardFd(), or the
// lines of redirected standard input when the screen console says input is redirected. The
// display is shown before every wait; the screen is shown again when a wait is interrupted.
console::LineInput openKeyboard(const console::ScreenConsole& screen, console::Display* display);

// The keys of the terminal on this descriptor (openKeyboard uses keyboardFd(); tests use a pipe),
// with the sequences its entry names besides the built-in ones (kept by reference).
console::KeySource& openTerminalKeys(int fd, std::span<const NamedKey> namedKeys = {});

// Empties the keyboard buffer: keys typed ahead and any partial key sequence.
void flushKeyboard();

// The end prompt's wait: one key, read whole (an escape sequence is consumed completely), without
// echo; Ctrl-C is an ordinary key here; the screen is shown while it waits. Returns at once when
// there is no keyboard.
void waitForAnyKey(const console::ScreenConsole& screen);

}  // namespace platform
