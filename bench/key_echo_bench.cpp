// A character typed at the keyboard on an 80 x 25 terminal: the line editor takes the key, the
// screen model echoes it, and the renderer brings the terminal in line (the bytes it sends are
// counted; the terminal layer's write is not part of it). The screen holds a dialogue of several
// passes, the prompt of the next one, and the line typed so far.
//
// The instructions a key takes: bench/key_instructions.sh runs this under callgrind, counting
// only typeCharacter, and divides by the keys typed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "console/line_editor.h"
#include "console/screen_console.h"
#include "platform/charset.h"
#include "platform/terminal_caps.h"
#include "platform/terminal_render.h"

using namespace console;  // NOLINT(google-build-using-namespace)

namespace {

constexpr int kLineCharacters = 40;  // typed before the line is erased and typed again

struct KeyRig {
    ScreenConsole screen;
    LineEditor editor;
    platform::TerminalCaps caps = platform::xtermCaps(false);
    platform::Charset charset = platform::makeCharset("UTF-8");
    platform::TerminalRenderer renderer;
    std::string out;

    KeyRig() {
        openScreen(screen, DisplayInfo{});
        setPalette(screen, kBackgroundPaletteEntry, kBackgroundColour);
        clearScreen(screen);
        for (int pass = 0; pass < 3; ++pass) {
            putText(screen, "Fuselage Length (ft) = 100");
            lineEnd(screen);
            putText(screen, "Position of Inlet (ft) = 20");
            lineEnd(screen);
            putText(screen, "Aircraft Speed (kts) = 300");
            lineEnd(screen);
            lineEnd(screen);
            putText(screen, "Turbulent Boundary Layer Thickness = 1.769669 in.");
            lineEnd(screen);
            lineEnd(screen);
            putText(screen, "Calculate Another (Y or N)? y");
            lineEnd(screen);
        }
        putText(screen, "Fuselage Length (ft) = ");
        initRenderer(renderer, screen.width(), screen.height(), caps, charset);
        startLine(editor, screen, false);
        present();
    }

    void present() {
        out.clear();
        platform::renderScreen(renderer, screen, out);
    }

    // The line erased (Esc) and shown, so that every typed character lands on the same row.
    void eraseLine() {
        actOnKey(editor, KeyEvent{0x1B, 0});
        present();
    }
};

// One key as the keyboard loop handles it when the user types: the key acted on, the batch put in
// (no other key waiting), the cursor shown, the screen presented.
[[gnu::noinline]] std::size_t typeCharacter(KeyRig& rig, std::uint8_t character) {
    setCursorShape(rig.screen, CursorShape::Hidden);
    actOnKey(rig.editor, KeyEvent{character, 0});
    putPending(rig.editor);
    setCursorShape(rig.screen, CursorShape::Underline);
    rig.present();
    return rig.out.size();
}

void BM_TypedCharacter(benchmark::State& state) {
    KeyRig rig;
    std::size_t bytes = 0;
    std::int64_t keys = 0;
    int typed = 0;
    for (auto _ : state) {
        if (typed == kLineCharacters) {
            state.PauseTiming();
            rig.eraseLine();
            typed = 0;
            state.ResumeTiming();
        }
        bytes += typeCharacter(rig, static_cast<std::uint8_t>('0' + typed % 10));
        ++typed;
        ++keys;
    }
    state.counters["keys"] = static_cast<double>(keys);
    state.counters["bytes_per_key"] = static_cast<double>(bytes) / static_cast<double>(keys);
    state.SetItemsProcessed(keys);
}

BENCHMARK(BM_TypedCharacter);

}  // namespace
