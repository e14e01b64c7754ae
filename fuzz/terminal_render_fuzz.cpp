// The renderer and the terminal's state under any sequence of events: screen operations (text,
// line ends, clears, palette changes, the cursor's shape), presentations, changes of the
// terminal's size, a stop (the terminal given back from what it shows, then scribbled on by
// another program until the continue) and the end (given back from the screen). Every byte the
// renderer sends goes through a small terminal of the xterm kind, which knows exactly the
// sequences the renderer may send and no other: after every presentation the terminal shows
// what the screen holds (characters, colours, the cursor), and after every give-back it shows the
// text in its own colours, with the whole screen as its scrolling region, the cursor shown in its
// own shape and colour, and the Alt keys' setting put back.
//
// The first byte chooses the terminal: bit 0 no colour, bit 1 no background erase, bit 2 no
// scrolling region, bits 3-4 the screen's start size, bit 5 the terminfo entry of xterm. Then events, one
// byte each with their operands after it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen_console.h"
#include "platform/charset.h"
#include "platform/terminal_caps.h"
#include "platform/terminal_render.h"
#include "runtime/run_time_error.h"

namespace {

// A failed check names its line.
[[noreturn]] void failed(int line) {
    std::fprintf(stderr, "terminal_render_fuzz.cpp:%d: check failed\n", line);
    __builtin_trap();
}
#define check(condition) ((condition) ? void(0) : failed(__LINE__))

constexpr int kDefault = -1;  // the terminal's own colour

// A terminal of the xterm kind, fed the renderer's bytes.
class Terminal {
  public:
    struct Cell {
        std::string glyph = " ";
        int fg = kDefault;
        int bg = kDefault;
    };

    Terminal(int width, int height, bool backgroundErase) : backgroundErase_(backgroundErase) {
        resize(width, height);
    }

    int width() const { return width_; }
    int height() const { return height_; }
    const Cell& cell(int row, int column) const { return cells_[index(row, column)]; }
    int cursorRow() const { return row_; }
    int cursorColumn() const { return column_; }
    bool cursorVisible() const { return cursorVisible_; }
    const std::string& lastShape() const { return lastShape_; }
    int foreground() const { return fg_; }
    int background() const { return bg_; }
    bool ownCursorColour() const { return !cursorColoured_; }
    bool altKeysPutBack() const { return !altKeysSet_; }
    // The cursor keys and the keypad in their application mode (keypad transmit), or both back
    // in the terminal's normal mode.
    bool keypadTransmit() const { return applicationCursorKeys_ && applicationKeypad_; }
    bool keypadLocal() const { return !applicationCursorKeys_ && !applicationKeypad_; }
    bool wholeRegion() const { return top_ == 1 && bottom_ == height_; }
    bool ownColours() const { return fg_ == kDefault && bg_ == kDefault; }
    std::uint32_t bells() const { return bells_; }
    std::uint32_t scrolls() const { return scrolls_; }  // of the whole screen

    // A window manager's resize: the cells kept from the top left, the rows above the cursor
    // scrolled out when the cursor's row leaves the window; the whole screen scrolls.
    void resize(int width, int height) {
        std::vector<Cell> cells(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        const int shift = std::max(0, row_ - height);
        for (int y = 1; y <= std::min(height, height_ - shift); ++y) {
            for (int x = 1; x <= std::min(width, width_); ++x) {
                cells[static_cast<std::size_t>((y - 1) * width + (x - 1))] = cells_[index(y + shift, x)];
            }
        }
        cells_ = std::move(cells);
        width_ = width;
        height_ = height;
        row_ = std::clamp(row_ - shift, 1, height);
        column_ = std::min(column_, width);
        wrapPending_ = false;
        top_ = 1;
        bottom_ = height;
    }

    // Another program's text in other colours, the cursor elsewhere.
    void scribble(std::uint8_t seed) {
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            cells_[i] = Cell{std::string(1, static_cast<char>('!' + (seed + i) % 90)),
                             static_cast<int>(seed % 16), static_cast<int>((seed + i) % 16)};
        }
        row_ = 1 + seed % height_;
        column_ = 1 + seed % width_;
        fg_ = seed % 16;
        bg_ = seed % 7;
    }

    void feed(std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size();) i = step(bytes, i);
    }

  private:
    std::size_t index(int row, int column) const {
        return static_cast<std::size_t>((row - 1) * width_ + (column - 1));
    }

    Cell blank() const { return Cell{" ", kDefault, backgroundErase_ ? bg_ : kDefault}; }

    void scrollUp() {
        if (top_ == 1 && bottom_ == height_) ++scrolls_;
        for (int y = top_; y < bottom_; ++y) {
            for (int x = 1; x <= width_; ++x) cells_[index(y, x)] = cells_[index(y + 1, x)];
        }
        for (int x = 1; x <= width_; ++x) cells_[index(bottom_, x)] = blank();
    }

    void lineFeed() {
        // The terminal's output processing makes a line feed a carriage return and a line feed.
        column_ = 1;
        wrapPending_ = false;
        if (row_ == bottom_) {
            scrollUp();
        } else if (row_ < height_) {
            ++row_;
        }
    }

    void print(std::string glyph) {
        if (wrapPending_) lineFeed();
        cells_[index(row_, column_)] = Cell{std::move(glyph), fg_, bg_};
        if (column_ == width_) {
            wrapPending_ = true;
        } else {
            ++column_;
        }
    }

    static std::vector<int> numbers(std::string_view text) {
        std::vector<int> values;
        int value = -1;
        for (const char c : text) {
            if (c == ';') {
                values.push_back(value);
                value = -1;
            } else {
                check(c >= '0' && c <= '9');
                value = (value < 0 ? 0 : value * 10) + (c - '0');
                check(value < 100000);
            }
        }
        values.push_back(value);
        return values;
    }

    void selectGraphics(std::string_view parameters) {
        for (const int p : numbers(parameters)) {
            if (p <= 0) {
                fg_ = bg_ = kDefault;
            } else if (p >= 30 && p <= 37) {
                fg_ = p - 30;
            } else if (p >= 90 && p <= 97) {
                fg_ = p - 90 + 8;
            } else if (p >= 40 && p <= 47) {
                bg_ = p - 40;
            } else if (p >= 100 && p <= 107) {
                bg_ = p - 100 + 8;
            } else {
                check(false);  // no other rendition is ever sent
            }
        }
    }

    void privateMode(std::string_view parameters, char final) {
        for (const int mode : numbers(parameters)) {
            if (mode == 25 && (final == 'h' || final == 'l')) {
                cursorVisible_ = final == 'h';
            } else if (mode == 12 && (final == 'h' || final == 'l')) {
                // the cursor's blinking: not part of what is compared
            } else if (mode == 1 && (final == 'h' || final == 'l')) {
                applicationCursorKeys_ = final == 'h';
            } else if (mode == 1036) {
                check(final == 's' || final == 'h' || final == 'r');
                if (final != 's') altKeysSet_ = final == 'h';
            } else {
                check(false);
            }
        }
    }

    void control(std::string_view parameters, char final) {
        const std::vector<int> p = numbers(parameters);
        const int first = p[0] < 1 ? 1 : p[0];
        wrapPending_ = false;
        switch (final) {
            case 'H':
                check(p.size() <= 2);
                row_ = std::clamp(first, 1, height_);
                column_ = std::clamp(p.size() > 1 && p[1] > 0 ? p[1] : 1, 1, width_);
                break;
            case 'C':
                check(p.size() == 1);
                column_ = std::min(column_ + first, width_);
                break;
            case 'D':
                check(p.size() == 1);
                column_ = std::max(column_ - first, 1);
                break;
            case 'K':
                check(p.size() == 1 && p[0] < 0);
                for (int x = column_; x <= width_; ++x) cells_[index(row_, x)] = blank();
                break;
            case 'r':
                check(p.size() <= 2);
                // As xterm takes it: the bottom at most the last row, a region of two rows at least.
                if (p.size() == 2) {
                    check(p[0] >= 1 && p[1] >= 1);
                    if (std::min(p[1], height_) <= p[0]) break;
                    top_ = p[0];
                    bottom_ = std::min(p[1], height_);
                } else {
                    check(p[0] < 0);
                    top_ = 1;
                    bottom_ = height_;
                }
                row_ = 1;
                column_ = 1;
                break;
            case 'm':
                selectGraphics(parameters);
                break;
            default:
                check(false);
        }
    }

    // One character, control or sequence from bytes[i]; returns the index after it.
    std::size_t step(std::string_view bytes, std::size_t i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        switch (c) {
            case '\r':
                column_ = 1;
                wrapPending_ = false;
                return i + 1;
            case '\n':
                lineFeed();
                return i + 1;
            case '\b':
                if (column_ > 1) --column_;
                wrapPending_ = false;
                return i + 1;
            case '\a':
                ++bells_;
                return i + 1;
            case 0x1b:
                return escape(bytes, i + 1);
            default:
                break;
        }
        check(c >= 0x20 && c != 0x7f);
        const std::size_t length = c < 0x80 ? 1 : c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : 2;
        check(i + length <= bytes.size());
        print(std::string(bytes.substr(i, length)));
        return i + length;
    }

    std::size_t escape(std::string_view bytes, std::size_t i) {
        check(i < bytes.size());
        if (bytes[i] == '=' || bytes[i] == '>') {  // the keypad's mode
            applicationKeypad_ = bytes[i] == '=';
            return i + 1;
        }
        if (bytes[i] == '(') {  // a character set chosen: the standard one
            check(i + 1 < bytes.size() && bytes[i + 1] == 'B');
            return i + 2;
        }
        if (bytes[i] == ']') {  // the cursor's colour, or the terminal's own again
            const std::size_t end = bytes.find('\a', i);
            check(end != std::string_view::npos);
            const std::string_view text = bytes.substr(i + 1, end - i - 1);
            check(text.substr(0, 3) == "12;" || text == "112");
            cursorColoured_ = text != "112";
            return end + 1;
        }
        check(bytes[i] == '[');
        std::size_t j = i + 1;
        const bool isPrivate = j < bytes.size() && bytes[j] == '?';
        if (isPrivate) ++j;
        const std::size_t start = j;
        while (j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';')) ++j;
        check(j < bytes.size());
        const std::string_view parameters = bytes.substr(start, j - start);
        if (bytes[j] == ' ') {  // the cursor's shape
            check(!isPrivate && j + 1 < bytes.size() && bytes[j + 1] == 'q');
            check(numbers(parameters).size() == 1);
            lastShape_ = std::string(bytes.substr(i - 1, j + 3 - i));
            return j + 2;
        }
        if (isPrivate) {
            privateMode(parameters, bytes[j]);
        } else {
            control(parameters, bytes[j]);
        }
        return j + 1;
    }

    bool backgroundErase_;
    std::vector<Cell> cells_;
    int width_ = 0;
    int height_ = 0;
    int row_ = 1;
    int column_ = 1;
    bool wrapPending_ = false;
    int top_ = 1;
    int bottom_ = 1;
    int fg_ = kDefault;
    int bg_ = kDefault;
    bool cursorVisible_ = true;
    std::string lastShape_;  // the last shape sequence received
    bool cursorColoured_ = false;
    bool altKeysSet_ = false;
    bool applicationCursorKeys_ = false;
    bool applicationKeypad_ = false;
    std::uint32_t bells_ = 0;
    std::uint32_t scrolls_ = 0;
};

// PC colour numbers (blue in bit 0, red in bit 2) in the terminal's order (red in bit 0).
int terminalColour(int pc) {
    constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return (pc & 8) + kAnsi[pc & 7];
}

// The colour a terminal shows after a colour sequence of the capabilities.
int colourOf(const std::string& sequence, bool background) {
    Terminal scratch(1, 1, true);
    scratch.feed(sequence);
    return background ? scratch.background() : scratch.foreground();
}

struct Run {
    platform::TerminalCaps caps;
    platform::Charset charset;
    console::ScreenConsole screen;
    platform::TerminalRenderer renderer;
    // A renderer that never trusts the change stamps (it forgets the screen it showed before each
    // rendering, so it compares every row): the renderer must send the very same bytes.
    platform::TerminalRenderer reference;
    Terminal terminal;
    std::string out;
    std::string referenceOut;
    int foreground[16] = {};  // the colour the terminal shows for each PC colour
    int background[16] = {};

    Run(const platform::TerminalCaps& c, int width, int height)
        : caps(c), charset(platform::makeCharset("UTF-8")), terminal(width, height, c.backgroundErase) {
        for (int n = 0; n < 16; ++n) {
            foreground[n] = colourOf(caps.foreground[terminalColour(n)], false);
            background[n] = colourOf(caps.background[terminalColour(n)], true);
        }
    }

    void checkShown() {
        const int w = std::min<int>(renderer.width, screen.width());
        const int h = std::min<int>(renderer.height, screen.height());
        check(terminal.width() == renderer.width && terminal.height() == renderer.height);
        check(!renderer.runSettings || terminal.keypadTransmit());
        for (int y = 1; y <= h; ++y) {
            for (int x = 1; x <= w; ++x) {
                const console::Cell& cell = screen.cell(y, x);
                const Terminal::Cell& shown = terminal.cell(y, x);
                check(shown.glyph ==
                      std::string_view(charset.glyph[cell.character], charset.glyphLength[cell.character]));
                if (caps.colour) {
                    // (A blank shows no foreground: an erase leaves its own.)
                    check(shown.glyph == " " ||
                          shown.fg == foreground[screen.palette()[cell.attribute & 0x0F] & 0x0F]);
                    check(shown.bg == background[screen.palette()[(cell.attribute >> 4) & 0x07] & 0x0F]);
                }
            }
        }
        // Outside the screen: blanks.
        for (int y = 1; y <= renderer.height; ++y) {
            for (int x = y <= h ? w + 1 : 1; x <= renderer.width; ++x)
                check(terminal.cell(y, x).glyph == " ");
        }
        check(terminal.bells() == screen.bellCount());
        if (screen.cursorShape() != console::CursorShape::Hidden) {
            check(terminal.cursorVisible() || caps.showCursor.empty());
            check(terminal.cursorRow() == std::clamp<int>(screen.cursorRow(), 1, h));
            check(terminal.cursorColumn() == std::clamp<int>(screen.cursorColumn(), 1, w));
        } else if (renderer.touched && !caps.hideCursor.empty()) {
            check(!terminal.cursorVisible());
        }
    }

    void present() {
        out.clear();
        platform::renderScreen(renderer, screen, out);
        referenceOut.clear();
        reference.screenShown = nullptr;
        platform::renderScreen(reference, screen, referenceOut);
        check(out == referenceOut);
        terminal.feed(out);
        checkShown();
    }

    // The terminal given back: its text as it was (moved up by the rows the terminal scrolled to
    // leave a fresh row below it), in its own colours and settings.
    void checkGivenBack(bool fromScreen, int scrolled) {
        const int w = fromScreen ? std::min<int>(renderer.width, screen.width()) : renderer.width;
        const int h = fromScreen ? std::min<int>(renderer.height, screen.height()) : renderer.height;
        for (int y = 1; y <= terminal.height(); ++y) {
            for (int x = 1; x <= terminal.width(); ++x) {
                const Terminal::Cell& shown = terminal.cell(y, x);
                check(shown.fg == kDefault && shown.bg == kDefault);
                const int from = y + scrolled;
                if (from > h || x > w) continue;
                const std::uint8_t c =
                    fromScreen
                        ? screen.cell(from, x).character
                        : renderer.shown[static_cast<std::size_t>((from - 1) * renderer.width + (x - 1))]
                              .character;
                // Blanks at the end of a row are erased, not written; the character 0 shows as one.
                const std::string_view glyph(charset.glyph[c], charset.glyphLength[c]);
                check(shown.glyph == glyph || (shown.glyph == " " && (c == 0 || c == ' ')));
            }
        }
        check(terminal.wholeRegion() && terminal.ownColours());
        check(terminal.lastShape().empty() || terminal.lastShape() == caps.shapeReset);
        check(terminal.ownCursorColour() && terminal.altKeysPutBack() && terminal.cursorVisible());
        check(terminal.keypadLocal());
    }

    void giveBack(bool fromScreen) {
        static char buffer[512];
        std::string bytes;
        platform::ByteWriter writer{buffer, sizeof buffer,
                                    [](void* context, const char* data, std::size_t count) {
                                        static_cast<std::string*>(context)->append(data, count);
                                    },
                                    &bytes};
        if (fromScreen) {
            platform::renderRestore(renderer, screen, writer);
        } else {
            platform::renderRestore(renderer, renderer.modelCursorRow, renderer.modelCursorColumn, writer);
        }
        writer.drain();
        const std::uint32_t scrolls = terminal.scrolls();
        terminal.feed(bytes);
        if (renderer.touched) checkGivenBack(fromScreen, static_cast<int>(terminal.scrolls() - scrolls));
    }

    // The terminal's new size, followed as the terminal layer follows it.
    void resize(int width, int height) {
        const int cursorRow = renderer.valid ? renderer.modelCursorRow : 0;
        terminal.resize(width, height);
        platform::resizeRenderer(renderer, width, height);
        platform::resizeRenderer(reference, width, height);
        console::resizeScreen(screen, std::min(width, console::kMaxScreenWidth),
                              std::min(height, console::kMaxScreenHeight));
        renderer.rowsScrolledByTerminal = std::max(0, cursorRow - height);
        reference.rowsScrolledByTerminal = renderer.rowsScrolledByTerminal;
    }
};

class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return next_ < size_; }
    std::uint8_t take() { return next_ < size_ ? data_[next_++] : 0; }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Bytes in(data, size);
    const std::uint8_t selector = in.take();
    // The xterm family's sequences, or the terminfo entry of xterm (bit 5) where there is one.
    platform::TerminalCaps caps = platform::xtermCaps((selector & 1u) != 0);
    if ((selector & 32u) != 0) {
        // (Read once: the terminfo library keeps what it read.)
        static const platform::TerminalCaps entry = platform::readTerminalCaps("xterm", -1, false);
        if (entry.fromDatabase) {
            caps = entry;
            if ((selector & 1u) != 0) {  // as NO_COLOR leaves them
                caps.colour = false;
                caps.foreground = {};
                caps.background = {};
            }
        }
    }
    caps.backgroundErase = (selector & 2u) == 0;
    caps.scrollRegion = (selector & 4u) == 0;
    constexpr int kSizes[4][2] = {{80, 25}, {40, 10}, {1, 2}, {254, 255}};
    const int width = kSizes[(selector >> 3) & 3u][0];
    const int height = kSizes[(selector >> 3) & 3u][1];

    Run run(caps, width, height);
    console::DisplayInfo display;
    display.width = static_cast<std::uint8_t>(width);
    display.height = static_cast<std::uint8_t>(height);
    console::openScreen(run.screen, display);
    platform::initRenderer(run.renderer, width, height, run.caps, run.charset);
    platform::initRenderer(run.reference, width, height, run.caps, run.charset);

    while (in.more()) {
        const std::uint8_t event = in.take();
        switch (event % 12) {
            case 0:
                console::putChar(run.screen, in.take());
                break;
            case 1: {
                std::string text(in.take() % 200, ' ');
                for (char& c : text) c = static_cast<char>(in.take());
                console::putText(run.screen, text);
                break;
            }
            case 2:
                console::lineEnd(run.screen);
                break;
            case 3:
                console::clearScreen(run.screen);
                break;
            case 4: {
                const auto attribute = static_cast<std::int16_t>(in.take() % 20 - 2);
                const auto colour = static_cast<std::int32_t>(in.take() % 20) - 2;
                try {
                    console::setPalette(run.screen, attribute, colour);
                } catch (const runtime::RunTimeError&) {
                    // an attribute or colour out of range: refused, the palette kept
                }
                break;
            }
            case 5:
                console::setCursorShape(run.screen, static_cast<console::CursorShape>(in.take() % 3));
                break;
            case 6:
                console::soundBell(run.screen);
                break;
            case 7:
            case 8:
                run.present();
                break;
            case 9:
                run.resize(1 + in.take() % 255, 1 + in.take() % 255);
                break;
            case 10: {  // stopped, the terminal another's meanwhile, continued
                run.giveBack(false);
                run.terminal.scribble(in.take());
                // Continued: the terminal's content, shape and cursor are not known; the give-back
                // showed the cursor. (What the terminal layer must do on a continue; the terminal
                // tests check that it does.)
                for (platform::TerminalRenderer* r : {&run.renderer, &run.reference}) {
                    platform::invalidateRenderer(*r);
                    r->shape = -1;
                    r->cursorVisible = true;
                }
                break;
            }
            default:  // the end
                run.giveBack(true);
                return 0;
        }
    }
    return 0;
}
