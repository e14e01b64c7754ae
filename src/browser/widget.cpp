// The display of the browser build: the screen model rendered with the terminal renderer for the
// page's terminal widget (an xterm-compatible widget, its sequences known without a database),
// written through the host. Implements platform/terminal.h; without a widget (node, the page's
// batch worker) the screen lives in memory only and standard input and output are the streams.
#include <algorithm>
#include <string>

#include "browser/host.h"
#include "browser/widget.h"
#include "console/line_editor.h"
#include "platform/charset.h"
#include "platform/cp437.h"
#include "platform/terminal.h"
#include "platform/terminal_caps.h"
#include "platform/terminal_render.h"

namespace browser {

namespace {

// The widget never gives more than this; the screen model's bounds apply on top.
constexpr int kMaxWidgetSide = 1024;

struct WidgetState {
    bool opened = false;
    bool renders = false;  // the widget shows the screen
    bool restored = false;
    bool resizing = false;                       // the screen is being resized: no rendering inside it
    console::ScreenConsole* attached = nullptr;  // the screen shown, which follows the size
    int newWidth = 0;                            // a size the widget took, not yet followed (0: none)
    int newHeight = 0;
    platform::TerminalCaps caps;
    platform::Charset charset;
    platform::TerminalRenderer renderer;
    std::string out;
};

WidgetState gWidget;

// The widget is an xterm-compatible terminal: its sequences are xterm's, it takes 16 colours, a
// scrolling region, the cursor shapes and erases in the selected background.
platform::TerminalCaps widgetCaps() {
    platform::TerminalCaps caps;
    caps.palette = true;
    caps.colour = true;
    for (int n = 0; n < 8; ++n) {
        caps.foreground[n] = "\x1b[3" + std::to_string(n) + "m";
        caps.background[n] = "\x1b[4" + std::to_string(n) + "m";
        caps.foreground[n + 8] = "\x1b[9" + std::to_string(n) + "m";
        caps.background[n + 8] = "\x1b[10" + std::to_string(n) + "m";
    }
    caps.resetAttributes = "\x1b[0m";
    caps.hideCursor = "\x1b[?25l";
    caps.showCursor = "\x1b[?25h";
    caps.shapeSequence = true;
    caps.insertCursor = "\x1b[2 q";
    caps.normalCursor = "\x1b[4 q";
    caps.shapeReset = "\x1b[0 q";
    caps.bell = "\a";
    caps.scrollRegion = true;
    caps.backgroundErase = true;
    return caps;
}

// The page shows text as UTF-8: every PC character code as its glyph.
platform::Charset utf8Charset() {
    platform::Charset set;
    set.kind = platform::Charset::Kind::Utf8;
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        set.glyphLength[code] =
            static_cast<std::uint8_t>(platform::encodeUtf8(platform::cp437ToUnicode(c), set.glyph[code]));
        set.typedCode[code] = -1;
    }
    return set;
}

void widgetSize(int& width, int& height) {
    hostWidgetSize(width, height);
    width = std::clamp(width, 1, kMaxWidgetSide);
    height = std::clamp(height, 2, kMaxWidgetSide);
}

void render(const console::ScreenConsole& screen) {
    WidgetState& w = gWidget;
    w.out.clear();
    platform::renderScreen(w.renderer, screen, w.out);
    hostWrite(w.out.data(), w.out.size());
}

void beforeWindowScroll(void*, const console::ScreenConsole& screen) {
    const WidgetState& w = gWidget;
    if (!w.renders || w.restored || w.resizing) return;
    if (platform::topRowUnshown(w.renderer, screen)) render(screen);
}

// A new size of the widget: the renderer takes it and the shown screen follows (the typed line
// laid out again), as on a terminal whose window changed.
void followResize(console::ScreenConsole* screen) {
    WidgetState& w = gWidget;
    if (w.newWidth == 0) return;
    const int width = std::clamp(w.newWidth, 1, kMaxWidgetSide);
    const int height = std::clamp(w.newHeight, 2, kMaxWidgetSide);
    w.newWidth = w.newHeight = 0;
    const int cursorRow = w.renderer.valid ? w.renderer.modelCursorRow : 0;
    if (width != w.renderer.width || height != w.renderer.height) {
        platform::resizeRenderer(w.renderer, width, height);
    } else {
        platform::invalidateRenderer(w.renderer);
    }
    if (screen != nullptr && !screen->outputRedirected &&
        (width != screen->width || height != screen->height)) {
        const std::uint32_t scrolls = screen->scrollCount;
        w.resizing = true;
        console::resizeDisplay(*screen, std::min(width, console::kMaxScreenWidth),
                               std::min(height, console::kMaxScreenHeight));
        w.resizing = false;
        // A widget made lower keeps its cursor's row in view by scrolling the rows above out
        // itself; the rest of the rows the screen scrolled are scrolled out before the repaint.
        const int scrolledByWidget = std::max(0, cursorRow - height);
        w.renderer.pushRows = std::max(0, static_cast<int>(screen->scrollCount - scrolls) - scrolledByWidget);
    }
}

// The console output of the run time (the report, "*Break*", the end prompt): a line feed moves
// down a row, scrolling at the window bottom; a carriage return goes to column 1; other bytes are
// cells.
void followConsoleOutput(console::ScreenConsole& screen, std::string_view bytes) {
    for (const char ch : bytes) {
        const auto byte = static_cast<std::uint8_t>(ch);
        if (byte == '\r') {
            screen.cursorColumn = 1;
        } else if (byte == '\n') {
            const std::uint8_t column = screen.cursorColumn;
            console::advanceLine(screen);
            screen.cursorColumn = column;
        } else {
            if (screen.cursorColumn > screen.width) console::advanceLine(screen);
            screen.cell(screen.cursorRow, screen.cursorColumn) = console::Cell{byte, screen.textAttribute};
            ++screen.cursorColumn;
        }
    }
}

void writeToWidget(void*, const char* bytes, std::size_t count) { hostWrite(bytes, count); }

class WidgetDisplay final : public console::Display {
  public:
    void present(const console::ScreenConsole& screen) override { platform::presentScreen(screen); }
};
WidgetDisplay gDisplay;

}  // namespace

void widgetResized(int width, int height) {
    gWidget.newWidth = width;
    gWidget.newHeight = height;
}

}  // namespace browser

namespace platform {

using browser::gWidget;

console::DisplayInfo openTerminal() {
    console::DisplayInfo display;
    browser::WidgetState& w = gWidget;
    w.opened = true;
    // Without the widget both streams are files (node's descriptors, or the page's batch).
    const bool widget = browser::hostHasWidget();
    display.inputRedirected = !widget;
    display.outputRedirected = !widget;
    display.programmablePalette = true;
    if (!widget) return display;

    int width = 80;
    int height = 25;
    browser::widgetSize(width, height);
    display.width = static_cast<std::uint8_t>(std::min(width, console::kMaxScreenWidth));
    display.height = static_cast<std::uint8_t>(std::min(height, console::kMaxScreenHeight));
    display.cursorRow = 1;
    display.cursorColumn = 1;
    w.caps = browser::widgetCaps();
    w.charset = browser::utf8Charset();
    initRenderer(w.renderer, width, height, w.caps, w.charset);
    w.out.reserve(static_cast<std::size_t>(width * height) * 4 + 256);
    w.renders = true;
    return display;
}

int keyboardFd() { return -1; }

void attachScreen(console::ScreenConsole& screen) {
    if (!gWidget.renders) return;
    gWidget.attached = &screen;
    screen.beforeScroll = browser::beforeWindowScroll;
    screen.scrollContext = nullptr;
}

void presentScreen(const console::ScreenConsole& screen) {
    browser::WidgetState& w = gWidget;
    if (!w.renders || w.restored) return;
    browser::followResize(&screen == w.attached ? w.attached : nullptr);
    browser::render(screen);
}

int terminalWakeFd() { return -1; }

console::Display& terminalDisplay() { return browser::gDisplay; }

void restoreTerminal(const console::ScreenConsole& screen) {
    browser::WidgetState& w = gWidget;
    if (!w.opened || w.restored) return;
    if (w.renders && (screen.firstUseDone || w.renderer.touched)) {
        if (w.renderer.valid && screen.scrollCount != w.renderer.scrollCount) browser::render(screen);
        char buffer[4096];
        ByteWriter writer{buffer, sizeof buffer, browser::writeToWidget, nullptr};
        renderRestore(w.renderer, screen, writer);
        writer.drain();
    }
    w.restored = true;
    w.renders = false;
}

void emergencyRestoreTerminal() {
    browser::WidgetState& w = gWidget;
    if (!w.opened || w.restored) return;
    if (w.renders && w.renderer.touched) {
        char buffer[4096];
        ByteWriter writer{buffer, sizeof buffer, browser::writeToWidget, nullptr};
        renderRestore(w.renderer, w.renderer.modelCursorRow, w.renderer.modelCursorColumn, writer);
        writer.drain();
    }
    w.restored = true;
}

void consoleWrite(console::ScreenConsole& screen, std::string_view bytes) {
    browser::followConsoleOutput(screen, bytes);
    if (gWidget.renders) presentScreen(screen);
}

// The widget's scrolling region, in xterm's sequence (there is no database to ask).
void appendScrollRegion(const TerminalCaps& caps, int top, int bottom, std::string& out) {
    if (!caps.scrollRegion) return;
    out += "\x1b[" + std::to_string(top) + ';' + std::to_string(bottom) + 'r';
}

}  // namespace platform
