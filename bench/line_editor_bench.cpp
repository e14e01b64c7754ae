// Redirected standard input through the line editor: bytes per second of the per-byte path (a
// function call per byte for the key, the translation, the batch of typed characters).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "console/line_editor.h"
#include "console/screen_console.h"

namespace {

// Endless input: the text repeated.
struct RepeatedInput {
    const unsigned char* begin;
    const unsigned char* end;
    const unsigned char* next;
    std::size_t bytes = 0;

    static bool read(void* context, KeyEvent& key) {
        auto& in = *static_cast<RepeatedInput*>(context);
        if (in.next == in.end) in.next = in.begin;
        key.character = *in.next++;
        key.scanCode = 0;
        ++in.bytes;
        return true;
    }
};

void discard(void*, const char*, std::size_t) {}

void runRedirected(benchmark::State& state, const std::string& text, bool outputRedirected) {
    ScreenConsole screen;
    DisplayInfo display;
    display.inputRedirected = true;
    display.outputRedirected = outputRedirected;
    openScreen(screen, display);
    screen.sink.write = discard;

    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    RepeatedInput input{data, data + text.size(), data};
    KeySource keys;
    keys.read = RepeatedInput::read;
    keys.context = &input;
    keys.redirected = true;

    std::size_t lineBytes = 0;
    for (auto _ : state) {
        const std::string line = readLine(screen, keys);
        lineBytes += line.size();
        if (!outputRedirected) endInputLine(screen);  // as prompted input does after a line
    }
    benchmark::DoNotOptimize(lineBytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(input.bytes));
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
