// Redirected standard input through the line editor: bytes per second, the input a line source
// that offers the text again and again.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "console/line_editor.h"
#include "console/screen_console.h"

using namespace console;  // NOLINT(google-build-using-namespace)

namespace {

// Endless input: the text repeated, one copy a block.
class RepeatedInput final : public LineSource {
  public:
    explicit RepeatedInput(const std::string& text) : text_(text) {}
    bool refill() override {
        next = reinterpret_cast<const std::uint8_t*>(text_.data());
        end = next + text_.size();
        bytes += text_.size();
        return true;
    }
    std::size_t bytes = 0;

  private:
    const std::string& text_;
};

// Output that is thrown away.
class Discard final : public OutputStream {
  public:
    void write(const char*, std::size_t) override {}
};

void runRedirected(benchmark::State& state, const std::string& text, bool outputRedirected) {
    ScreenConsole screen;
    DisplayInfo display;
    display.inputRedirected = true;
    display.outputRedirected = outputRedirected;
    openScreen(screen, display);
    Discard discard;
    setOutputStream(screen, &discard);

    RepeatedInput lines(text);
    LineInput input;
    input.lines = &lines;

    std::size_t lineBytes = 0;
    for (auto _ : state) {
        const std::string line = readLine(screen, input);
        lineBytes += line.size();
        if (!outputRedirected) endInputLine(screen);  // as prompted input does after a line
    }
    benchmark::DoNotOptimize(lineBytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(lines.bytes));
}

const std::string kPassLines = "100\r\n20\r\n300\r\ny\r\n";
const std::string kLongLines = std::string(200, '7') + "\r\n";

void BM_RedirectedBothShortLines(benchmark::State& state) { runRedirected(state, kPassLines, true); }
void BM_RedirectedBothLongLines(benchmark::State& state) { runRedirected(state, kLongLines, true); }
void BM_RedirectedInputEchoedShortLines(benchmark::State& state) { runRedirected(state, kPassLines, false); }
void BM_RedirectedInputEchoedLongLines(benchmark::State& state) { runRedirected(state, kLongLines, false); }

BENCHMARK(BM_RedirectedBothShortLines);
BENCHMARK(BM_RedirectedBothLongLines);
BENCHMARK(BM_RedirectedInputEchoedShortLines);
BENCHMARK(BM_RedirectedInputEchoedLongLines);

}  // namespace
