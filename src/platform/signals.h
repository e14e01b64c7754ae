// Every signal of the run, in one list: what each does to the terminal and to the process.
#pragma once

#include <signal.h>

namespace platform {

// Installs the handlers of the list. A signal whose default action ends the process gives the
// terminal back and then ends the process by that same signal; the stop signals give the terminal
// back for the stop and take it again when the process continues; a change of the window's size
// and a continue wake the key wait; a write to a closed pipe or beyond the file-size limit fails
// as a write (they stay ignored to the very end). A signal ignored by whoever started the program
// stays ignored.
void installSignalHandlers();
// Puts back the handlers found at installation (the ignored ones stay ignored).
void removeSignalHandlers();

// Holds the asynchronous signals of the list while it lives: data that a handler reads is changed
// under it, so that no handler sees it half changed.
class SignalHold {
  public:
    SignalHold();
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

  private:
    sigset_t saved_;
};

// Running out of memory, anywhere in the run: the terminal given back, one line on standard
// error, exit code 70 (an internal failure). Also the end of a failure without an exception that
// the run could report. Installed first thing at start-up.
void installFailureHandlers();

}  // namespace platform
