// Runs a piece of the run time in a child process whose standard output is a pipe (or a given
// descriptor), so that ending the run, signals and broken streams do not touch the test runner.
#pragma once

#include <functional>
#include <string>

struct ChildResult {
    std::string output;  // what the child wrote to its standard output (empty when not a pipe)
    int status = 0;      // as waitpid gives it
};

struct ChildSetup {
    int stdinFd = -1;   // becomes the child's standard input when not -1
    int stdoutFd = -1;  // becomes the child's standard output; -1: a pipe read by the parent
};

// `body` runs in the child; its result is the child's exit code.
ChildResult runInChild(const std::function<int()>& body, ChildSetup setup = {});

bool exitedWith(const ChildResult& result, int code);
bool killedBy(const ChildResult& result, int signal);

// A file under the test's temporary directory holding `bytes`, opened for reading.
int fileWithBytes(const std::string& bytes);
// A new empty directory under the test's temporary directory, opened for reading.
int openNewDirectory();
