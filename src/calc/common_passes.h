// The common passes of a batch run: input and output both redirected, each pass four plain lines
// (three numbers in their common form and the reply Y), run block by block straight from the
// input window into the output window.
#pragma once

namespace console {
class ScreenConsole;
struct LineInput;
struct HeldInput;
}  // namespace console

namespace calc {

// Threads on other processors that take a share of the formulas of the common passes, given by
// whoever runs the loop (none where the platform has no threads).
class FormulaHelpers {
  public:
    // How many threads there are; 0 when there are none to use.
    virtual int count() = 0;
    // Every thread calls `work(context)` once; returns at once. Between start and finish the work
    // may touch nothing but what `context` gives it.
    virtual void start(void (*work)(void* context), void* context) = 0;
    // Returns once every thread has returned from the work last started (at once if none runs).
    virtual void finish() noexcept = 0;

  protected:
    FormulaHelpers() = default;
    FormulaHelpers(const FormulaHelpers&) = default;
    FormulaHelpers& operator=(const FormulaHelpers&) = default;
    ~FormulaHelpers() = default;
};

// Runs the common passes at the start of the input window, as many as follow one another there,
// with the same output, variables and step location as the loop's steps would leave; returns at the
// first pass that is not common (or at the end of the window) for the loop to run it step by step.
// Does nothing unless input and output are both redirected.
//
// With helpers, a long block's formulas are shared out among them and this thread; the output is the
// same byte for byte, as each formula is a pure function of its operands.
void runCommonPasses(console::ScreenConsole& screen, const console::LineInput& input,
                     console::HeldInput& held, FormulaHelpers* helpers = nullptr);

}  // namespace calc
