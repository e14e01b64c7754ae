// Lines read through readLine itself, from bytes of redirected input or from keyboard keys, one
// line after another until the input ends or a break: every line at most 255 bytes, the screen
// cursor on the screen and off the key line whenever a key is read, an echoed line shown in the
// cells where it started, the input's end reported as error 62 and a break as the break, and
// everything a function of the input alone, the same whether redirected bytes come one at a time
// or in one block.
//
// The first byte chooses the run: bit 0 redirected input, bit 1 redirected output, bit 2 a screen
// of another size than 80 by 25 (the next two bytes are its width, 1 to 254, and height, 2 to
// 255, as a terminal may have), bits 3-4 the start row (1, 9, 17 or 25, at most the last row),
// bits 5-7 the start column (at most the last column). Redirected input is the remaining bytes; keyboard keys
// are three bytes each (character code, scan code, and in bit 0 of the third whether the key was typed ahead
// of the previous one).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/line_editor.h"
#include "console/screen_console.h"
#include "fuzz_keys.h"
#include "runtime/message_table.h"
#include "runtime/run_time_error.h"

using namespace runtime;  // NOLINT(google-build-using-namespace)
using namespace console;  // NOLINT(google-build-using-namespace)

namespace {

using fuzz_keys::check;
using fuzz_keys::checkScreen;
using fuzz_keys::Input;

void checkRead(Input& in) { checkScreen(*in.screen, in.echo); }

struct Result {
    std::vector<std::string> lines;
    std::vector<Cell> cells;
    std::string stream;
    std::uint32_t bells = 0;
    int cursorRow = 0;
    int cursorColumn = 0;
    bool keyLine = false;
    int end = 0;  // 1: the input ended, 2: a break
};

long position(const ScreenConsole& s) { return (s.cursorRow() - 1L) * s.width() + (s.cursorColumn() - 1L); }

Result run(const std::uint8_t* data, std::size_t size, std::size_t blockSize) {
    const std::uint8_t selector = data[0];
    const bool redirected = (selector & 1u) != 0;
    DisplayInfo display;
    std::size_t first = 1;
    if ((selector & 4u) != 0 && size >= 3) {
        display.width = std::clamp<std::uint8_t>(data[1], 1, 254);
        display.height = std::max<std::uint8_t>(data[2], 2);
        first = 3;
    }
    display.cursorRow = static_cast<std::uint8_t>(1 + ((selector >> 3) & 3u) * 8);
    display.cursorColumn = static_cast<std::uint8_t>(1 + ((selector >> 5) & 7u) * 11);
    display.inputRedirected = redirected;
    display.outputRedirected = (selector & 2u) != 0;
    ScreenConsole screen;
    openScreen(screen, display);

    const bool echo = !(redirected && screen.outputRedirected());
    Input in{data, size, first, !redirected, echo, &screen};
    fuzz_keys::Keys<checkRead> keys(in);
    fuzz_keys::Lines<checkRead> lines(in, blockSize);
    LineInput input;
    if (redirected) {
        input.lines = &lines;
    } else {
        input.keys = &keys;
    }

    Result result;
    for (;;) {
        // Where the line starts: the cursor, or the next row's start when the row is full.
        const long start = position(screen);
        const std::uint32_t scrolls = screen.scrollCount();
        std::string line;
        try {
            line = readLine(screen, input);
        } catch (const RunTimeError& error) {
            check(error.code == kErrorInputPastEndOfFile);
            check(in.next + (in.keyboard ? 2 : 0) >= in.size);  // only once the input is used up
            result.end = 1;
            break;
        } catch (const ProgramEnd& end) {
            check(end.code == kMsgBreak);
            result.end = 2;
            break;
        }
        check(line.size() <= static_cast<std::size_t>(kMaxLineLength));
        checkScreen(screen, echo);
        if (echo && screen.scrollCount() == scrolls && screen.windowBottom() > screen.windowTop()) {
            // Accepted with the cursor at the end of the text: the cells before it show the line
            // (unless the window scrolled, or is one row that is blanked in place of a scroll).
            const long here = position(screen);
            check(here == start + static_cast<long>(line.size()));
            for (std::size_t i = 0; i < line.size(); ++i) {
                check(screen.cells()[static_cast<std::size_t>(start) + i].character ==
                      static_cast<std::uint8_t>(line[i]));
            }
        }
        result.lines.push_back(line);
        endInputLine(screen);  // as prompted input does after each line
        checkScreen(screen, false);
    }
    checkScreen(screen, false);
    result.cells = screen.cells();
    result.stream = screen.streamBytes();
    result.bells = screen.bellCount();
    result.cursorRow = screen.cursorRow();
    result.cursorColumn = screen.cursorColumn();
    result.keyLine = screen.keyLineShown();
    return result;
}

bool same(const Result& a, const Result& b) {
    return a.lines == b.lines && a.cells == b.cells && a.stream == b.stream && a.bells == b.bells &&
           a.cursorRow == b.cursorRow && a.cursorColumn == b.cursorColumn && a.keyLine == b.keyLine &&
           a.end == b.end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // Redirected bytes read one at a time and in blocks of the whole input: the same lines and
    // the same screen.
    const Result first = run(data, size, 1);
    const Result second = run(data, size, size);
    check(same(first, second));
    return 0;
}
