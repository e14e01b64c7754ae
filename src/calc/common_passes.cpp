// The common passes of a batch run.
//
// A pass is common when, in the input window, each of its four lines is (after the line feeds of
// the line before, which do nothing) bytes ending at a carriage return: three numbers in the form
// lexCommonNumber reads, then "y" or "Y". Such a line is what the line editor takes whole (typed
// bytes up to Enter), converts without an error and without a refusal, and echoes as it is; the
// reply continues the loop. So the pass writes known text, with only the three echoed lines and the
// number text of the thickness varying, and it cannot end the program.
//
// Anything else (a refused line, another number form, an error, a reply that ends the run, a line
// that runs past the window, the end of the input) is left to the loop's own steps, from the start
// of that pass. The formula of a common pass may still fault: it is then evaluated by
// computeThickness after the pass's lines are written, as the loop does, so that its error report
// follows the same output with the same step location.
//
// The passes go block by block: the lines of a block are read first, then the formulas of its
// passes run one after another (they are independent, so the processor overlaps them), then the
// block is written in order. The output goes into the stream's window only when the whole pass
// fits; the pass that does not fit runs by the loop's steps (runPass), so the buffer fills and is
// written out at the same byte, under the same step location, as in the loop. Its lines lie in the
// input window, so they are read without refilling it, and the block goes on behind them.
//
// With helper threads, a long block's formulas are shared out in chunks: every thread, this one
// too, takes the next chunk not yet taken, and this thread writes each pass once its chunk is done.
// The run's settings are checked here once for the block (only the steps of a pass that is not
// direct change them, inside its power, and give them back); the helpers read nothing of the run.
#include "calc/common_passes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "arith/evaluation.h"
#include "calc/calc_loop.h"
#include "calc/texts.h"
#include "console/line_editor.h"
#include "console/number_lexer.h"
#include "console/number_text.h"
#include "console/screen_console.h"
#include "runtime/run_time_error.h"

namespace calc {

namespace {

// A short first block keeps a run of a few common passes cheap; where the formulas are shared out,
// the long ones that follow hold about the passes of one input window (64 KiB of lines: some
// 3,400 of the batch generator's).
constexpr int kFirstBlockPasses = 64;
constexpr int kBlockPasses = 4096;
// The formulas are shared out in chunks of passes, from blocks of this many passes on.
constexpr int kChunkPasses = 16;
constexpr int kBlockChunks = kBlockPasses / kChunkPasses;
constexpr int kSharedFrom = 64;
// The longest line of a common number: its digits and a point.
constexpr int kLongestNumberLine = console::kCommonNumberDigits + 1;

// Texts joined into one when the program is compiled.
template <const std::string_view&... Parts>
struct Joined {
    static constexpr auto kChars = [] {
        std::array<char, (Parts.size() + ...)> chars{};
        std::size_t at = 0;
        ((std::copy(Parts.begin(), Parts.end(), chars.begin() + static_cast<std::ptrdiff_t>(at)),
          at += Parts.size()),
         ...);
        return chars;
    }();
    static constexpr std::string_view kText{kChars.data(), kChars.size()};
};

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kBlank = " ";
constexpr std::string_view kQuestion = "? ";
// The text of a pass between the typed values: the loop's texts with the line ends, blanks and the
// question mark that its steps write between them.
constexpr std::string_view kBeforeLength = kLengthPrompt;
constexpr std::string_view kBeforeInlet = Joined<kLineEnd, kInletPrompt>::kText;
constexpr std::string_view kBeforeSpeed = Joined<kLineEnd, kSpeedPrompt>::kText;
constexpr std::string_view kBeforeThickness = Joined<kLineEnd, kResultLabel>::kText;
constexpr std::string_view kBeforeReply =
    Joined<kBlank, kResultUnit, kLineEnd, kLineEnd, kRepeatPrompt, kQuestion>::kText;
constexpr std::string_view kAfterReply = Joined<kLineEnd, kLineEnd, kLineEnd>::kText;
constexpr int kLongestNumberText = 15;
constexpr std::size_t kLongestPass = kBeforeLength.size() + kBeforeInlet.size() + kBeforeSpeed.size() +
                                     3 * kLongestNumberLine + kLineEnd.size() + kBeforeThickness.size() +
                                     kLongestNumberText + kBeforeReply.size() + 1 + kAfterReply.size();
// Room for the whole pass and for the blocks written in full before their length is known (a
// typed line, the number text), whose bytes behind that length the next text overwrites.
constexpr std::size_t kPassRoom = kLongestPass + 16;
// The narrowest screen on which the result line is laid out without a line break: the label ends
// in column 36, the number item (at most 16 bytes with its space) and "in." follow.
constexpr int kNarrowestScreen = 36 + kLongestNumberText + 1 + 3;

struct CommonPass {
    const std::uint8_t* start;  // the first byte of the pass's input
    const std::uint8_t* line[3];
    std::uint8_t length[3];
    arith::Single value[3];
    const std::uint8_t* afterSpeed;
    const std::uint8_t* after;  // behind the reply's carriage return
    std::uint8_t reply;
    bool direct;  // `thickness` is the formula's value, with no fault
    arith::Single thickness;
};

// The line feeds of the line before, which do nothing at the start of a line.
inline const std::uint8_t* skipLineFeeds(const std::uint8_t* p, const std::uint8_t* end) {
    while (p != end && *p == '\n') ++p;
    return p;
}

// Reads one common pass from `p`; false (nothing kept) when the pass is not common.
inline bool readPass(const std::uint8_t* p, const std::uint8_t* end, CommonPass& pass) {
    pass.start = p;
    for (int i = 0; i < 3; ++i) {
        p = skipLineFeeds(p, end);
        const std::uint8_t* const cr = console::lexCommonNumberLine(p, end, pass.value[i]);
        if (cr == nullptr) return false;
        pass.line[i] = p;
        pass.length[i] = static_cast<std::uint8_t>(cr - p);
        p = cr + 1;
    }
    pass.afterSpeed = p;
    p = skipLineFeeds(p, end);
    if (end - p < 2 || (*p != 'y' && *p != 'Y') || p[1] != '\r') return false;
    pass.reply = *p;
    pass.after = p + 2;
    return true;
}

inline char* put(char* to, std::string_view text) {
    std::memcpy(to, text.data(), text.size());
    return to + text.size();
}

// A typed line, copied as one block of 16 bytes where the window holds them (the bytes behind the
// line are overwritten by what follows it in the output).
constexpr std::size_t kLineBlock = 16;
inline char* putLine(char* to, const std::uint8_t* line, std::size_t length, const std::uint8_t* end) {
    if (length <= kLineBlock && static_cast<std::size_t>(end - line) >= kLineBlock) {
        std::memcpy(to, line, kLineBlock);
    } else {
        std::memcpy(to, line, length);
    }
    return to + length;
}

inline void formulasOf(CommonPass* pass, CommonPass* const end) {
    for (; pass != end; ++pass) {
        pass->direct = arith::fusedPowerQuotientHere(
            thicknessOperands(pass->value[0], pass->value[1], pass->value[2]), pass->thickness);
    }
}

// The formulas of one block, shared out in chunks.
struct SharedFormulas {
    CommonPass* passes = nullptr;
    int count = 0;
    int chunks = 0;
    std::atomic<int> next{0};  // the first chunk not yet taken
    std::array<std::atomic<bool>, kBlockChunks> done{};

    // Takes the next chunk and runs its formulas; false when every chunk is taken.
    bool takeChunk() {
        const int chunk = next.fetch_add(1, std::memory_order_relaxed);
        if (chunk >= chunks) return false;
        const int from = chunk * kChunkPasses;
        formulasOf(passes + from, passes + std::min(count, from + kChunkPasses));
        done[static_cast<std::size_t>(chunk)].store(true, std::memory_order_release);
        return true;
    }
    // Until the chunk is done, taking chunks meanwhile.
    void await(int chunk) {
        while (!done[static_cast<std::size_t>(chunk)].load(std::memory_order_acquire)) {
            if (!takeChunk()) pause();
        }
    }
    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    // What a helper thread runs.
    static void helperWork(void* context) {
        arith::prepareThreadUnit();
        auto& shared = *static_cast<SharedFormulas*>(context);
        while (shared.takeChunk()) {
        }
    }
};

// Starts the helpers on a block's formulas and lets them finish on every way out.
class SharedBlock {
  public:
    SharedBlock(FormulaHelpers& helpers, CommonPass* passes, int count) : helpers_(helpers) {
        shared_.passes = passes;
        shared_.count = count;
        shared_.chunks = (count + kChunkPasses - 1) / kChunkPasses;
        helpers_.start(&SharedFormulas::helperWork, &shared_);
    }
    ~SharedBlock() { helpers_.finish(); }
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    // Before a pass is written: its formula is done.
    void awaitPass(int index) {
        if (index % kChunkPasses == 0) shared_.await(index / kChunkPasses);
    }

  private:
    FormulaHelpers& helpers_;
    SharedFormulas shared_;
};

}  // namespace

namespace {

// Reads the common passes at `p` into the block, at most `capacity`; returns how many.
inline int readBlock(const std::uint8_t* p, const std::uint8_t* end, CommonPass* block, int capacity) {
    int count = 0;
    while (count < capacity && readPass(p, end, block[count])) {
        p = block[count].after;
        ++count;
    }
    return count;
}

inline void formulasHere(CommonPass* block, int count) {
    for (int i = 0; i < count; ++i) {
        CommonPass& pass = block[i];
        pass.direct = thicknessWithoutFault(pass.value[0], pass.value[1], pass.value[2], pass.thickness);
    }
}

// Writes a common pass into the output window, with the variables and step location its steps
// leave; false (nothing done) when the window has no room for the whole pass.
inline bool writePass(const CommonPass& pass, const std::uint8_t* inputEnd, console::OutputStream& out,
                      console::LineSource& lines, ModuleVariables& v) {
    char* w = out.next;
    if (static_cast<std::size_t>(out.end - w) < kPassRoom) return false;
    w = put(w, kBeforeLength);
    w = putLine(w, pass.line[0], pass.length[0], inputEnd);
    w = put(w, kBeforeInlet);
    w = putLine(w, pass.line[1], pass.length[1], inputEnd);
    w = put(w, kBeforeSpeed);
    w = putLine(w, pass.line[2], pass.length[2], inputEnd);
    w = put(w, kLineEnd);
    v.fuselageLengthFt = pass.value[0];
    v.inletPositionFt = pass.value[1];
    v.airspeedKts = pass.value[2];
    if (pass.direct) {
        v.thicknessIn = pass.thickness;
    } else {
        // The steps one by one, which may end the run with an error report.
        out.next = w;
        lines.next = pass.afterSpeed;
        v.thicknessIn = computeThickness(v.fuselageLengthFt, v.inletPositionFt, v.airspeedKts);
        w = out.next;
    }
    w = put(w, kBeforeThickness);
    w += console::formatSingle(v.thicknessIn, w);
    w = put(w, kBeforeReply);
    *w++ = static_cast<char>(pass.reply);
    w = put(w, kAfterReply);
    out.next = w;
    if (v.answer.size() != 1 || v.answer[0] != static_cast<char>(pass.reply))
        v.answer.assign(1, static_cast<char>(pass.reply));
    return true;
}

// On this thread alone: blocks of a few passes; the pass that does not fit in the output window is
// left to the loop. Nothing here needs undoing when a step raises an error, which keeps the calls
// plain where exceptions cost a call through the host (the WebAssembly module's).
void runHere(console::OutputStream& out, console::LineSource& lines, ModuleVariables& v) {
    CommonPass block[kFirstBlockPasses];
    for (;;) {
        const std::uint8_t* const end = lines.end;
        const int count = readBlock(lines.next, end, block, kFirstBlockPasses);
        if (count == 0) return;
        formulasHere(block, count);
        for (int i = 0; i < count; ++i) {
            if (!writePass(block[i], end, out, lines, v)) {
                lines.next = block[i].start;
                return;
            }
        }
        lines.next = block[count - 1].after;
        runtime::setStepLocation(step::kBlankBeforeNext2);
        if (count < kFirstBlockPasses) return;
    }
}

// With helper threads: after a short first block, long ones whose formulas are shared out; the
// pass that does not fit in the output window runs by the loop's steps here (its lines lie in the
// input window, so nothing is read in meanwhile), and the block goes on behind it.
void runShared(console::ScreenConsole& screen, const console::LineInput& input, console::HeldInput& held,
               FormulaHelpers& helpers, console::OutputStream& out, console::LineSource& lines,
               ModuleVariables& v) {
    CommonPass first[kFirstBlockPasses];
    std::unique_ptr<CommonPass[]> longBlock;
    CommonPass* block = first;
    int capacity = kFirstBlockPasses;
    for (;;) {
        const std::uint8_t* const end = lines.end;
        const int count = readBlock(lines.next, end, block, capacity);
        if (count == 0) return;
        std::optional<SharedBlock> shared;
        if (count >= kSharedFrom && arith::fusedSequenceAllowed()) {
            shared.emplace(helpers, block, count);
        } else {
            formulasHere(block, count);
        }
        for (int i = 0; i < count; ++i) {
            if (shared) shared->awaitPass(i);
            if (!writePass(block[i], end, out, lines, v)) {
                lines.next = block[i].start;
                runPass(screen, input, held);
            }
        }
        lines.next = block[count - 1].after;
        runtime::setStepLocation(step::kBlankBeforeNext2);
        if (count < capacity) return;
        if (!longBlock) {
            longBlock.reset(
                new CommonPass[kBlockPasses]);  // left uninitialised: each pass is read in before use
            block = longBlock.get();
            capacity = kBlockPasses;
        }
    }
}

}  // namespace

void runCommonPasses(console::ScreenConsole& screen, const console::LineInput& input,
                     console::HeldInput& held, FormulaHelpers* helpers) {
    console::LineSource* const lines = input.lines;
    console::OutputStream* const out = screen.outputStream();
    if (lines == nullptr || out == nullptr || !screen.outputRedirected() || screen.streamColumn() != 1 ||
        screen.width() < kNarrowestScreen)
        return;
    ModuleVariables& v = moduleVariables();
    if (helpers != nullptr && helpers->count() > 0) {
        runShared(screen, input, held, *helpers, *out, *lines, v);
    } else {
        runHere(*out, *lines, v);
    }
}

}  // namespace calc
