// Keys from the terminal (decoded into character and scan codes) or bytes of redirected standard
// input, as the key source of the line editor; and the key waits of the end prompt and the break.
#pragma once

#include "console/screen_console.h"

// Installs theKeySource(): terminal keys read from keyboardFd(), or the bytes of redirected
// standard input when the screen console says input is redirected.
void openKeyboard(ScreenConsole& screen);

// Installs theKeySource() as the keys of the terminal on this descriptor (openKeyboard uses
// keyboardFd(); tests use a pipe).
void openTerminalKeys(int fd);

// Empties the keyboard buffer: keys typed ahead and any partial key sequence.
void flushKeyboard();

// The end prompt's wait: one key, read whole (an escape sequence is consumed completely), without
// echo; Ctrl-C is an ordinary key here. Returns at once when there is no keyboard.
void waitForAnyKey();
