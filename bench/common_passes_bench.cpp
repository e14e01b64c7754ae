// The common passes of a batch run without the process and its I/O: passes of typed numbers like
// the batch generator's (a few digits, some with decimals, the reply y) read from memory and written
// into a 64 KiB window that is emptied whenever the passes stop for room. Time a pass; the formula
// runs on the unit chosen at start (NO87= in the environment: the software unit).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "arith/evaluation.h"
#include "calc/common_passes.h"
#include "console/line_editor.h"
#include "console/line_source.h"
#include "console/prompted_input.h"
#include "console/screen_console.h"
#include "console/screen_output.h"

namespace {

// Passes as the batch generator writes them: a length of 10 to 300 ft, whole or with one decimal,
// an inlet position within it with 0 to 2 decimals, a speed of 80 to 600 kts.
std::string makePasses(int count, std::vector<std::size_t>& ends) {
    std::mt19937 random(20261224);
    std::string text;
    char line[64];
    for (int i = 0; i < count; ++i) {
        const bool wholeLength = std::uniform_int_distribution<int>(0, 1)(random) == 0;
        const double length = wholeLength ? std::uniform_int_distribution<int>(10, 300)(random)
                                          : std::uniform_real_distribution<double>(10, 300)(random);
        const int inletDecimals = std::uniform_int_distribution<int>(0, 2)(random);
        const double inlet = std::uniform_real_distribution<double>(1, length)(random);
        const int speed = std::uniform_int_distribution<int>(80, 600)(random);
        std::snprintf(line, sizeof line, wholeLength ? "%.0f\r\n" : "%.1f\r\n", length);
        text += line;
        std::snprintf(line, sizeof line, "%.*f\r\n", inletDecimals, inlet);
        // As %g writes it: no zeros behind the decimals.
        std::string inletText = line;
        if (inletDecimals > 0) {
            const std::size_t cr = inletText.find('\r');
            std::size_t last = cr;
            while (inletText[last - 1] == '0') --last;
            if (inletText[last - 1] == '.') --last;
            inletText.erase(last, cr - last);
        }
        text += inletText;
        std::snprintf(line, sizeof line, "%d\r\ny\r\n", speed);
        text += line;
        ends.push_back(text.size());
    }
    return text;
}

class MemoryLines final : public console::LineSource {
  public:
    bool refill() override { return false; }
};

class DiscardedOutput final : public console::OutputStream {
  public:
    DiscardedOutput() : buffer_(64 * 1024) { empty(); }
    void write(const char*, std::size_t) override { empty(); }
    void empty() {
        next = buffer_.data();
        end = buffer_.data() + buffer_.size();
    }

  private:
    std::vector<char> buffer_;
};

void BM_CommonPasses(benchmark::State& state) {
    std::string_view announce;
    arith::selectFloatUnit(arith::chooseFloatUnit(environ, announce));
    arith::resetFloatingPoint();
    std::vector<std::size_t> ends;
    const std::string text = makePasses(65536, ends);
    const auto* const begin = reinterpret_cast<const std::uint8_t*>(text.data());
    MemoryLines lines;
    lines.next = begin;
    lines.end = begin + text.size();
    DiscardedOutput out;
    console::ScreenConsole screen;
    console::DisplayInfo display;
    display.outputRedirected = true;
    display.inputRedirected = true;
    console::openScreen(screen, display);
    console::setOutputStream(screen, &out);
    const console::LineInput input{nullptr, &lines, nullptr};
    console::HeldInput held;
    std::int64_t passes = 0;
    for (auto _ : state) {
        const auto from = static_cast<std::size_t>(lines.next - begin);
        calc::runCommonPasses(screen, input, held);
        const auto to = static_cast<std::size_t>(lines.next - begin);
        passes +=
            std::upper_bound(ends.begin(), ends.end(), to) - std::upper_bound(ends.begin(), ends.end(), from);
        out.empty();
        if (lines.end - lines.next < 64) lines.next = begin;  // the last pass's line feed is left
    }
    state.SetItemsProcessed(passes);
    state.counters["ns a pass"] = benchmark::Counter(
        static_cast<double>(passes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_CommonPasses)->Unit(benchmark::kMicrosecond);
