// The common passes of a batch run: input and output both redirected, each pass four plain lines
// (three numbers in their common form and the reply Y), run block by block straight from the
// input window into the output window.
#pragma once

namespace console {
class ScreenConsole;
struct LineInput;
}  // namespace console

namespace calc {

// Runs the common passes at the start of the input window, as many as follow one another there,
// with the same output, variables and step location as the loop's steps would leave; returns at the
// first pass that is not common (or at the end of the window) for the loop to run it step by step.
// Does nothing unless input and output are both redirected.
void runCommonPasses(console::ScreenConsole& screen, const console::LineInput& input);

}  // namespace calc
