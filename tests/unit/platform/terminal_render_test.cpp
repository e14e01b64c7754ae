#include "platform/terminal_render.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "platform/cp437.h"
#include "platform/terminal_caps.h"

using namespace platform;  // NOLINT(google-build-using-namespace)

namespace {

// A small terminal that understands what a terminal of the xterm family does with the sequences
// the renderer may send; anything else fails the test. New rows of a scroll come in the default
// colours (no background-colour erase), erases use the selected colours.
class MiniTerminal {
  public:
    struct Glyph {
        char32_t c = U' ';
        int fg = 39;
        int bg = 49;
    };

    // bce false: an erase fills with the default colours, as on a terminal without
    // background-colour erase.
    MiniTerminal(int w, int h, bool bce = true)
        : w_(w), h_(h), cells_(static_cast<std::size_t>(w * h)), bottom_(h), bce_(bce) {}

    void feed(const std::string& bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1B) {
                i = escape(bytes, i);
            } else if (b < 0x20 || b == 0x7F) {
                control(b);
                ++i;
            } else {
                char32_t c = b;
                int n = 1;
                if (b >= 0xF0) {
                    c = b & 0x07;
                    n = 4;
                } else if (b >= 0xE0) {
                    c = b & 0x0F;
                    n = 3;
                } else if (b >= 0xC0) {
                    c = b & 0x1F;
                    n = 2;
                } else {
                    ASSERT_LT(b, 0x80) << "stray continuation byte";
                }
                for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
                print(c);
                i += static_cast<std::size_t>(n);
            }
        }
    }

    const Glyph& at(int row, int column) const { return cells_[idx(row, column)]; }

    // A terminal whose content, colours, cursor and region nobody knows (after a change of its
    // size, or after another program used it).
    void scramble() {
        for (std::size_t k = 0; k < cells_.size(); ++k)
            cells_[k] = Glyph{static_cast<char32_t>(U'a' + k % 26), 31, 42};
        row_ = h_;
        column_ = w_;
        top_ = 1;
        bottom_ = h_;
        fg_ = 33;
        bg_ = 41;
    }
    int row() const { return row_; }
    int column() const { return column_; }
    bool cursorVisible() const { return visible_; }
    int shape() const { return shape_; }
    // Keypad-transmit mode: the cursor keys and the keypad send their application sequences.
    bool keypadTransmit() const { return applicationCursorKeys_ && applicationKeypad_; }
    bool keypadLocal() const { return !applicationCursorKeys_ && !applicationKeypad_; }
    int bells() const { return bells_; }
    int top() const { return top_; }
    const std::vector<std::string>& history() const { return history_; }
    // A row's text, its blanks at the end dropped.
    std::string text(int row) const {
        std::string text;
        for (int c = 1; c <= w_; ++c) text += static_cast<char>(cells_[idx(row, c)].c);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    // A new height, as tmux takes it: taller, rows of the history come back into view above (as
    // many as it holds) and the cursor moves down with the text; lower, the blank rows below the
    // cursor go first, then rows from the top into the history. The region becomes the whole
    // terminal.
    void resize(int h) {
        std::vector<Glyph> cells;
        if (h > h_) {
            const int back = std::min(h - h_, static_cast<int>(history_.size()));
            for (int r = 0; r < back; ++r) {
                const std::string& text = history_[history_.size() - static_cast<std::size_t>(back - r)];
                for (int c = 0; c < w_; ++c)
                    cells.push_back(
                        Glyph{c < static_cast<int>(text.size()) ? static_cast<char32_t>(text[c]) : U' '});
            }
            history_.resize(history_.size() - static_cast<std::size_t>(back));
            cells.insert(cells.end(), cells_.begin(), cells_.end());
            cells.resize(static_cast<std::size_t>(w_ * h));
            row_ += back;
        } else {
            int keep = h_;
            while (keep > h && keep > row_ && text(keep).empty()) --keep;
            const int pushed = keep - h;
            for (int r = 1; r <= pushed; ++r) history_.push_back(text(r));
            cells.assign(cells_.begin() + static_cast<std::ptrdiff_t>(pushed * w_),
                         cells_.begin() + static_cast<std::ptrdiff_t>(keep * w_));
            row_ -= pushed;
        }
        cells_ = std::move(cells);
        h_ = h;
        top_ = 1;
        bottom_ = h;
    }
    int bottom() const { return bottom_; }

  private:
    std::size_t idx(int r, int c) const { return static_cast<std::size_t>((r - 1) * w_ + (c - 1)); }

    void print(char32_t c) {
        if (pending_) {
            pending_ = false;
            column_ = 1;
            lineFeed();
        }
        cells_[idx(row_, column_)] = Glyph{c, fg_, bg_};
        if (column_ == w_) {
            pending_ = true;
        } else {
            ++column_;
        }
    }

    void lineFeed() {
        if (row_ == bottom_) {
            if (top_ == 1) {  // the top row goes to the history, its blanks at the end dropped
                std::string text;
                for (int c = 1; c <= w_; ++c) text += static_cast<char>(cells_[idx(1, c)].c);
                history_.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
            }
            for (int r = top_; r < bottom_; ++r) {
                for (int c = 1; c <= w_; ++c) cells_[idx(r, c)] = cells_[idx(r + 1, c)];
            }
            for (int c = 1; c <= w_; ++c) cells_[idx(bottom_, c)] = Glyph{};
        } else if (row_ < h_) {
            ++row_;
        }
    }

    void control(unsigned char b) {
        switch (b) {
            case '\r':
                column_ = 1;
                pending_ = false;
                break;
            case '\n':
                lineFeed();
                pending_ = false;
                break;
            case '\b':
                if (column_ > 1) --column_;
                pending_ = false;
                break;
            case '\a':
                ++bells_;
                break;
            default:
                ADD_FAILURE() << "control byte " << int(b) << " reached the terminal";
        }
    }

    std::size_t escape(const std::string& s, std::size_t i) {
        if (i + 1 < s.size() && (s[i + 1] == '=' || s[i + 1] == '>')) {  // the keypad's mode
            applicationKeypad_ = s[i + 1] == '=';
            return i + 2;
        }
        if (i + 1 >= s.size() || s[i + 1] != '[') {
            ADD_FAILURE() << "escape without CSI";
            return i + 1;
        }
        std::size_t j = i + 2;
        bool priv = false;
        if (j < s.size() && s[j] == '?') {
            priv = true;
            ++j;
        }
        std::vector<int> params;
        int current = -1;
        bool space = false;
        for (; j < s.size(); ++j) {
            const char ch = s[j];
            if (ch >= '0' && ch <= '9') {
                current = (current < 0 ? 0 : current * 10) + (ch - '0');
            } else if (ch == ';') {
                params.push_back(current);
                current = -1;
            } else if (ch == ' ') {
                space = true;
            } else {
                break;
            }
        }
        params.push_back(current);
        if (j >= s.size()) {
            ADD_FAILURE() << "unfinished sequence";
            return j;
        }
        csi(s[j], params, priv, space);
        return j + 1;
    }

    static int param(const std::vector<int>& p, std::size_t k, int fallback) {
        return k < p.size() && p[k] >= 0 ? p[k] : fallback;
    }

    void csi(char final, const std::vector<int>& p, bool priv, bool space) {
        if (priv) {
            ASSERT_TRUE(final == 'h' || final == 'l');
            if (param(p, 0, 0) == 1) {  // the cursor keys' mode
                applicationCursorKeys_ = final == 'h';
                return;
            }
            ASSERT_EQ(param(p, 0, 0), 25) << "private mode";
            visible_ = final == 'h';
            return;
        }
        if (space) {
            ASSERT_EQ(final, 'q');
            shape_ = param(p, 0, 0);
            return;
        }
        pending_ = final == 'm' ? pending_ : false;
        switch (final) {
            case 'H':
                row_ = std::clamp(param(p, 0, 1), 1, h_);
                column_ = std::clamp(param(p, 1, 1), 1, w_);
                break;
            case 'C':
                column_ = std::min(w_, column_ + param(p, 0, 1));
                break;
            case 'D':
                column_ = std::max(1, column_ - param(p, 0, 1));
                break;
            case 'K':
                ASSERT_EQ(param(p, 0, 0), 0);
                for (int c = column_; c <= w_; ++c)
                    cells_[idx(row_, c)] = Glyph{U' ', bce_ ? fg_ : 39, bce_ ? bg_ : 49};
                break;
            case 'J':
                ASSERT_EQ(param(p, 0, 0), 2);
                for (Glyph& g : cells_) g = Glyph{U' ', fg_, bg_};
                break;
            case 'r':
                top_ = param(p, 0, 1);
                bottom_ = param(p, 1, h_);
                row_ = 1;
                column_ = 1;
                break;
            case 'm':
                for (std::size_t k = 0; k < p.size(); ++k) {
                    const int v = param(p, k, 0);
                    if (v == 0) {
                        fg_ = 39;
                        bg_ = 49;
                    } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
                        fg_ = v;
                    } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
                        bg_ = v;
                    } else {
                        ADD_FAILURE() << "SGR " << v;
                    }
                }
                break;
            default:
                ADD_FAILURE() << "sequence ending in " << final;
        }
    }

    int w_;
    int h_;
    std::vector<Glyph> cells_;
    int row_ = 1;
    int column_ = 1;
    bool pending_ = false;
    int top_ = 1;
    std::vector<std::string> history_;
    int bottom_;
    int fg_ = 39;
    int bg_ = 49;
    bool visible_ = true;
    bool applicationCursorKeys_ = false;
    bool applicationKeypad_ = false;
    int shape_ = 0;
    int bells_ = 0;
    bool bce_;
};

template <typename... From>
std::string restoreBytes(const TerminalRenderer& r, const From&... from);

// The SGR colour of each PC colour number.
constexpr int kForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};

console::ScreenConsole preparedScreen(int w = 80, int h = 25) {
    console::ScreenConsole s;
    console::DisplayInfo d;
    d.width = static_cast<std::uint8_t>(w);
    d.height = static_cast<std::uint8_t>(h);
    console::openScreen(s, d);
    console::setPalette(s, 0, 1);
    console::clearScreen(s);
    return s;
}

const Charset& utf8Set() {
    static const Charset set = makeCharset("UTF-8");
    return set;
}

// The sequences of the xterm family, as for a TERM that the terminfo database does not know.
const TerminalCaps& xterm() {
    static const TerminalCaps caps = xtermCaps(false);
    return caps;
}

struct Rig {
    explicit Rig(int w = 80, int h = 25, const Charset& set = utf8Set(), const TerminalCaps& caps = xterm())
        : screen(preparedScreen(w, h)), term(w, h, caps.backgroundErase) {
        initRenderer(renderer, w, h, caps, set);
    }

    // Renders, feeds the terminal, and returns the bytes sent.
    std::string present() {
        std::string out;
        renderScreen(renderer, screen, out);
        term.feed(out);
        return out;
    }

    // Every cell of the terminal shows the model's cell.
    void expectInStep(const char* where) const {
        int wrong = 0;
        for (int r = 1; r <= screen.height(); ++r) {
            for (int c = 1; c <= screen.width(); ++c) {
                const console::Cell& cell = screen.cell(r, c);
                const MiniTerminal::Glyph& g = term.at(r, c);
                const int fg = kForeground[screen.palette()[cell.attribute & 15]];
                const int bg = kForeground[screen.palette()[(cell.attribute >> 4) & 7]] + 10;
                if (g.c != cp437ToUnicode(cell.character) || g.fg != fg || g.bg != bg) {
                    if (++wrong <= 3) ADD_FAILURE() << where << ": cell " << r << "," << c;
                }
            }
        }
        EXPECT_EQ(wrong, 0) << where;
    }

    console::ScreenConsole screen;
    TerminalRenderer renderer;
    MiniTerminal term;
};

TEST(TerminalRender, FirstPresentPaintsEveryCellBlue) {
    Rig rig;
    console::putText(rig.screen, "Fuselage Length (ft) = ");
    console::setCursorShape(rig.screen, console::CursorShape::Underline);
    rig.present();
    rig.expectInStep("first present");
    EXPECT_EQ(rig.term.at(25, 80).bg, 44);
    EXPECT_EQ(rig.term.at(1, 1).fg, 37);
    EXPECT_EQ(rig.term.top(), 1);
    EXPECT_EQ(rig.term.bottom(), 24);
    EXPECT_EQ(rig.term.row(), 1);
    EXPECT_EQ(rig.term.column(), 24);
    EXPECT_TRUE(rig.term.cursorVisible());
    EXPECT_TRUE(rig.term.keypadTransmit());
    EXPECT_EQ(rig.term.shape(), 4);
}

TEST(TerminalRender, NothingChangedSendsNothing) {
    Rig rig;
    console::setCursorShape(rig.screen, console::CursorShape::Underline);
    rig.present();
    EXPECT_EQ(rig.present(), "");
    console::setCursorShape(rig.screen, console::CursorShape::Hidden);
    rig.present();
    EXPECT_EQ(rig.present(), "");
}

TEST(TerminalRender, TypedCharacterSendsOnlyItsCell) {
    Rig rig;
    console::putText(rig.screen, "Fuselage Length (ft) = ");
    console::setCursorShape(rig.screen, console::CursorShape::Underline);
    rig.present();
    console::writeCell(rig.screen, '1');
    const std::string sent = rig.present();
    EXPECT_EQ(sent, "1");  // the cursor stays on and moves on as the cell is written
    rig.expectInStep("after a typed character");
    EXPECT_EQ(rig.term.column(), 25);
    EXPECT_TRUE(rig.term.cursorVisible());
}

TEST(TerminalRender, CursorHiddenOnlyWhileMoreThanOneRowIsDrawn) {
    Rig rig;
    console::putText(rig.screen, "12345");
    console::setCursorShape(rig.screen, console::CursorShape::Underline);
    rig.present();
    // Backspace: one cell blanked on the cursor's row.
    console::stepBack(rig.screen);
    console::writeCell(rig.screen, ' ');
    stepBack(rig.screen);
    EXPECT_EQ(rig.present(), "\b \b");
    rig.expectInStep("after a backspace");
    // A line end and the next prompt: cells on a second row.
    console::lineEnd(rig.screen);
    putText(rig.screen, "ab");
    console::setCell(rig.screen, 1, 1, console::Cell{'x'});
    EXPECT_EQ(rig.present(), "\x1b[?25l\rx\x1b[2Hab\x1b[?25h");
    rig.expectInStep("after a change on two rows");
    EXPECT_TRUE(rig.term.cursorVisible());
}

TEST(TerminalRender, CursorMovesAndShapes) {
    Rig rig;
    console::putText(rig.screen, "abcdef");
    console::setCursorShape(rig.screen, console::CursorShape::Underline);
    rig.present();
    console::stepBack(rig.screen);
    EXPECT_EQ(rig.present(), "\b");
    console::setCursorShape(rig.screen, console::CursorShape::Insert);
    console::placeCursor(rig.screen, rig.screen.cursorRow(), 1);
    EXPECT_EQ(rig.present(), "\r\x1b[2 q");
    EXPECT_EQ(rig.term.shape(), 2);
    console::placeCursor(rig.screen, 12, 40);
    rig.present();
    EXPECT_EQ(rig.term.row(), 12);
    EXPECT_EQ(rig.term.column(), 40);
    console::setCursorShape(rig.screen, console::CursorShape::Hidden);
    EXPECT_EQ(rig.present(), "\x1b[?25l");
    EXPECT_FALSE(rig.term.cursorVisible());
}

TEST(TerminalRender, LineEndAtTheWindowBottomScrollsTheTerminal) {
    Rig rig;
    for (int i = 0; i < 23; ++i) {
        console::putText(rig.screen, "row " + std::to_string(i));
        console::lineEnd(rig.screen);
    }
    console::putText(rig.screen, "last row of the window");
    rig.present();
    console::lineEnd(rig.screen);
    const std::string sent = rig.present();
    EXPECT_LE(sent.size(), 32u) << sent;
    EXPECT_NE(sent.find('\n'), std::string::npos);
    rig.expectInStep("after a scroll");
    EXPECT_EQ(rig.term.at(25, 1).bg, 44);
}

TEST(TerminalRender, NoTextByteReachesTheTerminalAsAControlCode) {
    for (const char* codeset : {"UTF-8", "ISO-8859-1", "ANSI_X3.4-1968"}) {
        const Charset set = makeCharset(codeset);
        const bool utf8 = set.kind == Charset::Kind::Utf8;
        Rig rig(80, 25, set);
        for (int code = 0; code < 256; ++code)
            console::writeCell(rig.screen, static_cast<std::uint8_t>(code));
        // The small terminal reads UTF-8 only: the bytes of an 8-bit set are looked at alone.
        std::string sent;
        if (set.kind == Charset::Kind::EightBit) {
            renderScreen(rig.renderer, rig.screen, sent);
        } else {
            sent = rig.present();
        }
        if (utf8) rig.expectInStep("every code");
        for (std::size_t i = 0; i < sent.size(); ++i) {
            const auto b = static_cast<unsigned char>(sent[i]);
            if (b == 0x1B && (sent[i + 1] == '=' || sent[i + 1] == '>')) {  // the keypad's mode
                ++i;
                continue;
            }
            if (b == 0x1B) {
                ASSERT_EQ(sent[i + 1], '[');
                while (!(sent[i] >= '@' && sent[i] <= '~' && sent[i] != '[')) ++i;
                continue;
            }
            EXPECT_FALSE(b < 0x20 || b == 0x7F) << "byte " << int(b) << " at " << i;
            // One byte per character: never one that a terminal may take as a C1 control.
            if (set.kind == Charset::Kind::EightBit) {
                EXPECT_FALSE(b >= 0x80 && b < 0xA0) << "byte " << int(b) << " at " << i;
            }
            if (set.kind == Charset::Kind::Ascii) {
                EXPECT_LT(b, 0x80) << "byte " << int(b) << " at " << i;
            }
        }
        EXPECT_EQ(rig.term.bells(), 0);
    }
}

TEST(TerminalRender, BellsAreOneByteEach) {
    Rig rig;
    rig.present();
    console::soundBell(rig.screen);
    soundBell(rig.screen);
    console::putChar(rig.screen, 0x07);
    EXPECT_EQ(rig.present(), "\a\a\a");
    EXPECT_EQ(rig.term.bells(), 3);
}

TEST(TerminalRender, PaletteChangeRecoloursTheShownText) {
    console::ScreenConsole s;
    console::openScreen(s, console::DisplayInfo{});
    TerminalRenderer r;
    initRenderer(r, 80, 25, xterm(), utf8Set());
    MiniTerminal t(80, 25);
    console::putText(s, "before");
    std::string out;
    renderScreen(r, s, out);
    t.feed(out);
    EXPECT_EQ(t.at(1, 1).bg, 40);
    console::setPalette(s, 0, 1);
    out.clear();
    renderScreen(r, s, out);
    t.feed(out);
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(t.at(25, c).bg, 44);
    EXPECT_EQ(t.at(1, 1).c, U'b');
    EXPECT_EQ(t.at(1, 1).bg, 44);
}

// The rows to compare come from the screen's change stamps; a screen whose stamps the renderer
// did not follow (another screen, here with the same stamps but another cell) is compared row by
// row.
TEST(TerminalRender, AScreenNotFollowedIsComparedWhole) {
    Rig rig;
    console::ScreenConsole other = rig.screen;
    console::setCell(rig.screen, 10, 5, console::Cell{' '});
    console::putText(rig.screen, "shown");
    rig.present();
    console::setCell(other, 10, 5, console::Cell{'q'});
    console::putText(other, "shown");
    ASSERT_EQ(other.changeStamp(), rig.screen.changeStamp());
    std::string out;
    renderScreen(rig.renderer, other, out);
    rig.term.feed(out);
    EXPECT_EQ(rig.term.at(10, 5).c, U'q');
    EXPECT_EQ(rig.present(), "\b ");  // the first screen again: the cell put back
    rig.expectInStep("after the first screen again");
    console::writeCell(rig.screen, 'x');
    EXPECT_EQ(rig.present(), "\x1b[1;6Hx");
    rig.expectInStep("after a change stamped again");
}

TEST(TerminalRender, AnInvalidatedRendererRepaintsEverything) {
    Rig rig;
    console::putText(rig.screen, "kept");
    rig.present();
    invalidateRenderer(rig.renderer);
    rig.term.scramble();
    const std::string sent = rig.present();
    // Every cell is painted: no erase of the whole screen, which some terminals first scroll
    // into their history (the dialogue would show there twice).
    EXPECT_EQ(sent.find("\x1b[2J"), std::string::npos);
    rig.expectInStep("after an invalidation");
    EXPECT_EQ(rig.term.top(), 1);
    EXPECT_EQ(rig.term.bottom(), 24);
}

// A terminal of another size than the screen: the screen at its top left, every other cell in the
// screen's fill colours.
TEST(TerminalRender, ATerminalLargerThanTheScreenShowsTheRestInTheScreenColours) {
    for (auto [tw, th] : {std::pair{300, 40}, std::pair{80, 300}, std::pair{260, 260}}) {
        Rig rig;
        putText(rig.screen, "Fuselage Length (ft) = ");
        console::setCursorShape(rig.screen, console::CursorShape::Underline);
        rig.term = MiniTerminal(tw, th);
        rig.term.scramble();
        resizeRenderer(rig.renderer, tw, th);
        rig.present();
        rig.expectInStep("the screen part");
        int wrong = 0;
        for (int r = 1; r <= th; ++r) {
            for (int c = r <= 25 ? 81 : 1; c <= tw; ++c) {
                const MiniTerminal::Glyph& g = rig.term.at(r, c);
                if (g.c != U' ' || g.bg != 44) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << tw << "x" << th;
        EXPECT_EQ(rig.term.row(), 1);
        EXPECT_EQ(rig.term.column(), 24);
        // Later output and scrolls stay in step, and the restore gives back every cell.
        for (int i = 0; i < 30; ++i) {
            putText(rig.screen, "line");
            lineEnd(rig.screen);
        }
        rig.present();
        rig.expectInStep("after scrolls");
        restoreScreen(rig.screen);
        rig.term.feed(restoreBytes(rig.renderer, rig.screen));
        for (int r = 1; r <= th; ++r) {
            for (int c = 1; c <= tw; ++c) ASSERT_EQ(rig.term.at(r, c).bg, 49) << r << "," << c;
        }
    }
}

TEST(TerminalRender, AfterAResizeOfTerminalAndScreenTheyAreInStepAgain) {
    for (auto [w, h] : {std::pair{40, 10}, std::pair{79, 24}, std::pair{120, 50}, std::pair{1, 2}}) {
        Rig rig;
        for (int i = 0; i < 30; ++i) {
            putText(rig.screen, "row " + std::to_string(i));
            lineEnd(rig.screen);
        }
        console::setCursorShape(rig.screen, console::CursorShape::Underline);
        rig.present();
        resizeScreen(rig.screen, w, h);
        resizeRenderer(rig.renderer, w, h);
        rig.term = MiniTerminal(w, h);
        rig.term.scramble();
        rig.present();
        rig.expectInStep("after the resize");
        putText(rig.screen, "more text that wraps at the new width and scrolls the window");
        rig.present();
        rig.expectInStep("after more output");
    }
}

// Rows that scroll out of the window between two renderings reach the terminal's history as
// they were written, each once and in order, however many there are.
TEST(TerminalRender, EveryRowScrolledOutReachesTheHistoryOnce) {
    struct Case {
        const char* what;
        int rows;         // lines written between the two renderings
        bool changedTop;  // the top row changed after the first rendering, before it scrolls out
    };
    const Case cases[] = {
        {"one scroll", 10, false},
        {"fewer than the window", 14, true},
        {"exactly the window", 18, false},
        {"many windows", 100, true},
        {"as many as the screen keeps", console::kKeptRows + 9, false},
    };
    for (const Case& c : cases) {
        Rig rig(20, 10);  // a window of nine rows
        std::vector<std::string> written;
        for (int i = 1; i <= 9; ++i) {
            const std::string line = "row " + std::to_string(i);
            if (i > 1) lineEnd(rig.screen);
            putText(rig.screen, line);
            written.push_back(line);
        }
        rig.present();
        if (c.changedTop) {
            console::placeCursor(rig.screen, 1, 1);
            putText(rig.screen, "new");
            written[0] = "new 1";
            console::placeCursor(rig.screen, 9, rig.screen.cursorColumn());
        }
        for (int i = 10; i <= c.rows; ++i) {
            lineEnd(rig.screen);
            const std::string line = "row " + std::to_string(i);
            putText(rig.screen, line);
            written.push_back(line);
        }
        rig.present();
        rig.expectInStep(c.what);
        const std::vector<std::string> scrolled(written.begin(), written.end() - 9);
        EXPECT_EQ(rig.term.history(), scrolled) << c.what;
    }
}

// A terminal that changes its height while the rows scrolled out are on their way to it (as tmux
// does it) still takes every row once and in order, wherever in the bytes the change comes: the
// history and the rows down to the cursor's are the rows written. Rows of the whole width (their
// last cell leaves the cursor waiting to wrap) and a row finished after it was shown included.
TEST(TerminalRender, ScrolledRowsReachTheHistoryInOrderWhateverByteAResizeComesAt) {
    for (const int height : {16, 6}) {
        Rig rig(20, 10);  // a window of nine rows
        std::vector<std::string> written;
        const auto line = [&rig, &written](int i) {
            if (i > 1) lineEnd(rig.screen);
            std::string text = "row " + std::to_string(i) + " =";
            if (i % 7 == 0) text.resize(20, '#');
            putText(rig.screen, text);
            written.push_back(text);
        };
        console::setCursorShape(rig.screen, console::CursorShape::Underline);
        for (int i = 1; i <= 30; ++i) {
            line(i);
            if (i == 9) rig.present();
        }
        rig.present();
        putText(rig.screen, " 42");
        written.back() += " 42";
        for (int i = 31; i <= 60; ++i) line(i);
        std::string bytes;
        renderScreen(rig.renderer, rig.screen, bytes);
        // The places between two of the terminal's steps (a byte, or a whole escape sequence).
        std::vector<std::size_t> cuts{0};
        for (std::size_t i = 0; i < bytes.size();) {
            std::size_t end = i + 1;
            if (bytes[i] == '\x1b' && end < bytes.size() && bytes[end] == '[') {
                end += 1;
                while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
                end += 1;
            } else if (bytes[i] == '\x1b') {
                end += 1;
            }
            cuts.push_back(i = end);
        }
        for (const std::size_t cut : cuts) {
            MiniTerminal term = rig.term;
            term.feed(bytes.substr(0, cut));
            term.resize(height);
            term.feed(bytes.substr(cut));
            std::vector<std::string> rows = term.history();
            for (int r = 1; r <= term.row(); ++r) rows.push_back(term.text(r));
            ASSERT_EQ(rows, written) << height << " rows from byte " << cut << " of " << bytes.size();
        }
    }
}

// The end leaves the cursor in column 1 of a fresh row below the last text.
TEST(TerminalRender, TheRestoreLeavesTheCursorOnAFreshRow) {
    struct Case {
        const char* what;
        int row, column;  // the model's cursor
        int textRow;      // a row with text below it (0: none)
        int wantRow;
        std::uint32_t scrolled;  // rows the terminal scrolled up
    };
    const Case cases[] = {
        {"a blank row after a line end", 3, 1, 0, 3, 0},
        {"after text on the cursor's row", 2, 12, 0, 3, 0},
        {"text further down", 2, 1, 7, 8, 0},
        {"the function-key line on the last row", 5, 1, 25, 25, 1},
        {"text on the last row", 25, 30, 0, 25, 1},
    };
    for (const Case& c : cases) {
        Rig rig;
        putText(rig.screen, "typed line");
        console::setCell(rig.screen, 2, 1, console::Cell{'x'});
        if (c.textRow > 0) console::setCell(rig.screen, c.textRow, 1, console::Cell{'k'});
        if (c.row == 25) console::setCell(rig.screen, 25, 29, console::Cell{'e'});
        console::placeCursor(rig.screen, c.row, c.column);
        rig.present();
        restoreScreen(rig.screen);
        rig.term.feed(restoreBytes(rig.renderer, rig.screen));
        EXPECT_EQ(rig.term.row(), c.wantRow) << c.what;
        EXPECT_EQ(rig.term.column(), 1) << c.what;
        // The first row's text, one row higher after a scroll.
        EXPECT_EQ(rig.term.at(1, 1).c, c.scrolled ? U'x' : U't') << c.what;
        for (int col = 1; col <= 80; ++col) EXPECT_EQ(rig.term.at(c.wantRow, col).c, U' ') << c.what;
    }
}

// Random writing, line ends, shapes and colours, presented now and then; the terminal stays in
// step with the model. Returns every byte sent.
std::string randomDialogue(Rig& rig, int w) {
    std::string sent;
    std::mt19937 random(12345);
    for (int step = 0; step < 400; ++step) {
        switch (random() % 8) {
            case 0:
                console::putText(rig.screen,
                                 std::string(random() % 30, static_cast<char>('a' + random() % 26)));
                break;
            case 1:
                console::lineEnd(rig.screen);
                break;
            case 2:
                console::writeCell(rig.screen, static_cast<std::uint8_t>(random() % 256));
                break;
            case 3:
                console::stepBack(rig.screen);
                break;
            case 4:
                console::setCursorShape(rig.screen, static_cast<console::CursorShape>(random() % 3));
                break;
            case 5:
                console::putChar(rig.screen, static_cast<std::uint8_t>(0x1C + random() % 4));
                break;
            case 6: {
                constexpr std::uint8_t kAttributes[] = {0x07, 0x1E, 0x70, 0x4F};
                console::setAttributes(rig.screen, kAttributes[random() % 4], rig.screen.fillAttribute());
                break;
            }
            default:
                for (unsigned n = random() % 4; n > 0; --n) console::lineEnd(rig.screen);
                break;
        }
        if (random() % 3 == 0) {
            sent += rig.present();
            rig.expectInStep("random dialogue");
            if (rig.screen.cursorShape() != console::CursorShape::Hidden) {
                EXPECT_EQ(rig.term.row(), rig.screen.cursorRow());
                EXPECT_EQ(rig.term.column(), std::min<int>(rig.screen.cursorColumn(), w));
            }
            if (!rig.renderer.caps->hideCursor.empty()) {
                EXPECT_EQ(rig.term.cursorVisible(), rig.screen.cursorShape() != console::CursorShape::Hidden);
            }
        }
    }
    return sent;
}

TEST(TerminalRender, RandomDialogueStaysInStep) {
    for (auto [w, h] : {std::pair{80, 25}, std::pair{10, 3}, std::pair{40, 2}, std::pair{100, 30}}) {
        Rig rig(w, h);
        randomDialogue(rig, w);
    }
}

// Whether the bytes hold a CSI ... r (a scrolling region).
bool sendsScrollingRegion(const std::string& sent) {
    for (std::size_t i = sent.find("\x1b["); i != std::string::npos; i = sent.find("\x1b[", i + 1)) {
        std::size_t j = i + 2;
        while (j < sent.size() && ((sent[j] >= '0' && sent[j] <= '9') || sent[j] == ';')) ++j;
        if (j < sent.size() && sent[j] == 'r') return true;
    }
    return false;
}

// A terminal that lacks a capability gets none of its sequences and still shows the model.
TEST(TerminalRender, RandomDialogueStaysInStepWithFewerCapabilities) {
    TerminalCaps noHiding = xtermCaps(false);
    noHiding.hideCursor.clear();
    noHiding.showCursor.clear();
    TerminalCaps noRegion = xtermCaps(false);
    noRegion.scrollRegion = false;
    TerminalCaps noErase = xtermCaps(false);
    noErase.backgroundErase = false;
    TerminalCaps noShapes = xtermCaps(false);
    noShapes.shapeSequence = false;
    noShapes.insertCursor.clear();
    noShapes.normalCursor.clear();
    noShapes.shapeReset.clear();
    struct Row {
        const char* name;
        const TerminalCaps* caps;
        const char* neverSent;  // null: no scrolling region
    };
    for (const Row& row : {Row{"no civis", &noHiding, "\x1b[?25"}, Row{"no csr", &noRegion, nullptr},
                           Row{"no bce", &noErase, "\x1b[K"}, Row{"no shapes", &noShapes, " q"}}) {
        for (auto [w, h] : {std::pair{80, 25}, std::pair{10, 3}}) {
            Rig rig(w, h, utf8Set(), *row.caps);
            const std::string sent = randomDialogue(rig, w);
            if (row.neverSent == nullptr) {
                EXPECT_FALSE(sendsScrollingRegion(sent)) << row.name;
            } else {
                EXPECT_EQ(sent.find(row.neverSent), std::string::npos) << row.name;
            }
        }
    }
}

template <typename... From>
std::string restoreBytes(const TerminalRenderer& r, const From&... from) {
    std::string out;
    char buffer[64];
    ByteWriter w{buffer, sizeof buffer,
                 [](void* context, const char* bytes, std::size_t count) {
                     static_cast<std::string*>(context)->append(bytes, count);
                 },
                 &out};
    renderRestore(r, from..., w);
    w.drain();
    return out;
}

void expectRestored(const MiniTerminal& term, int row, int column) {
    EXPECT_EQ(term.at(1, 1).c, U'C');
    EXPECT_EQ(term.at(1, 29).c, U'n');
    EXPECT_EQ(term.at(3, 80).c, U'Z');
    for (int r = 1; r <= 25; ++r) {
        for (int c = 1; c <= 80; ++c) {
            ASSERT_EQ(term.at(r, c).bg, 49) << r << "," << c;
            ASSERT_EQ(term.at(r, c).fg, 39) << r << "," << c;
        }
    }
    EXPECT_EQ(term.row(), row);
    EXPECT_EQ(term.column(), column);
    EXPECT_TRUE(term.cursorVisible());
    EXPECT_EQ(term.shape(), 0);
    EXPECT_EQ(term.top(), 1);
    EXPECT_EQ(term.bottom(), 25);
    EXPECT_TRUE(term.keypadLocal());
}

TEST(TerminalRender, RestoreKeepsTheTextInTheTerminalsColours) {
    Rig rig;
    console::putText(rig.screen, "Calculate Another (Y or N)? n");
    console::setCursorShape(rig.screen, console::CursorShape::Underline);
    console::setCell(rig.screen, 3, 80, console::Cell{'Z'});
    rig.present();
    console::endInputLine(rig.screen);
    console::restoreScreen(rig.screen);
    console::soundBell(rig.screen);

    // The cursor goes below the last text, the "Z" on row 3.
    MiniTerminal fromModel = rig.term;
    fromModel.feed(restoreBytes(rig.renderer, rig.screen));
    expectRestored(fromModel, 4, 1);
    EXPECT_EQ(fromModel.bells(), 1);

    // From a signal handler: what the terminal shows, with the cursor where it was last placed.
    MiniTerminal fromShown = rig.term;
    fromShown.feed(restoreBytes(rig.renderer, 1, 30));
    expectRestored(fromShown, 4, 1);
}

// The Alt keys' mode, the cursor colour and the keypad's mode: taken with every whole paint (after
// a resize, or the terminal given back for a while), the terminal's own Alt setting saved only the
// first time, so that the end puts back the setting from before the run.
TEST(TerminalRender, SettingsOfTheRunAreSavedOnceAndPutBack) {
    TerminalCaps caps = xtermCaps(false);
    caps.escapeAlt = true;
    caps.cursorColour = "<grey>";
    caps.cursorColourReset = "<own>";
    caps.keypadTransmit = "<keypad>";
    caps.keypadLocal = "<local>";
    console::ScreenConsole screen = preparedScreen();
    TerminalRenderer r;
    initRenderer(r, 80, 25, caps, utf8Set());
    std::string first;
    renderScreen(r, screen, first);
    EXPECT_EQ(first.rfind("\x1b[?1036s\x1b[?1036h<grey><keypad>", 0), 0u) << first.substr(0, 40);
    std::string again;
    renderScreen(r, screen, again);
    EXPECT_EQ(again, "");
    invalidateRenderer(r);
    std::string repaint;
    renderScreen(r, screen, repaint);
    EXPECT_EQ(repaint.rfind("\x1b[?1036h<grey><keypad>", 0), 0u) << repaint.substr(0, 40);
    EXPECT_EQ(repaint.find("1036s"), std::string::npos);
    const std::string end = restoreBytes(r, screen);
    EXPECT_TRUE(end.ends_with("\x1b[?25h<own><local>\x1b[?1036r")) << end.substr(end.size() - 30);
    EXPECT_TRUE(restoreBytes(r, 1, 1).ends_with("<own><local>\x1b[?1036r"));
}

// The end's scrolling region is the whole terminal, also after its height has changed.
TEST(TerminalRender, RestoreResetsTheRegionForTheCurrentHeight) {
    const TerminalCaps caps = readTerminalCaps("xterm", -1, false);
    if (!caps.fromDatabase) GTEST_SKIP() << "no terminfo entry for xterm";
    console::ScreenConsole screen = preparedScreen();
    TerminalRenderer r;
    initRenderer(r, 80, 25, caps, utf8Set());
    std::string out;
    renderScreen(r, screen, out);
    EXPECT_NE(out.find("\x1b[1;24r"), std::string::npos);
    EXPECT_NE(restoreBytes(r, screen).find("\x1b[1;25r"), std::string::npos);
    resizeRenderer(r, 80, 30);  // the terminal grew; the screen kept its size
    out.clear();
    renderScreen(r, screen, out);
    EXPECT_NE(restoreBytes(r, screen).find("\x1b[1;30r"), std::string::npos);
    EXPECT_NE(restoreBytes(r, 1, 1).find("\x1b[1;30r"), std::string::npos);
}

// A give-back between a change of the terminal's size and the next paint (a signal right then):
// the text the terminal kept from its top left, and the whole terminal as the scrolling region,
// also for a height the renderer has not followed yet.
TEST(TerminalRender, AGiveBackRightAfterAResizeKeepsTheTextAndResetsTheWholeTerminal) {
    const TerminalCaps caps = readTerminalCaps("xterm", -1, false);
    if (!caps.fromDatabase) GTEST_SKIP() << "no terminfo entry for xterm";
    console::ScreenConsole screen = preparedScreen();
    putText(screen, "Fuselage Length (ft) = 12");
    TerminalRenderer r;
    initRenderer(r, 80, 25, caps, utf8Set());
    std::string out;
    renderScreen(r, screen, out);
    resizeRenderer(r, 200, 60);  // not painted since
    const std::string grown = restoreBytes(r, 1, 26);
    EXPECT_NE(grown.find("\x1b[1;60r"), std::string::npos);
    EXPECT_NE(grown.find("Fuselage Length (ft) = 12"), std::string::npos);
    resizeRenderer(r, 10, 1);
    const std::string shrunk = restoreBytes(r, 1, 1);
    EXPECT_NE(shrunk.find("Fuselage L"), std::string::npos);
    EXPECT_EQ(shrunk.find("ength"), std::string::npos);  // cut at the new width
    // A height not yet followed (the signal before the renderer knows it): the plain reset.
    std::string unfollowed;
    char buffer[64];
    ByteWriter w{buffer, sizeof buffer,
                 [](void* context, const char* bytes, std::size_t count) {
                     static_cast<std::string*>(context)->append(bytes, count);
                 },
                 &unfollowed};
    renderRestore(r, 1, 1, w, 40);
    w.drain();
    EXPECT_NE(unfollowed.find("\x1b[r"), std::string::npos);
    EXPECT_EQ(unfollowed.find("\x1b[1;1r"), std::string::npos);
}

TEST(TerminalRender, RestoreFromWhatWasShownSendsNothingWhenNothingWasShown) {
    TerminalRenderer r;
    initRenderer(r, 80, 25, xterm(), utf8Set());
    EXPECT_EQ(restoreBytes(r, 1, 1), "");
}

}  // namespace
