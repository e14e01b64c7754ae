// The display of the browser build: the screen model rendered with the terminal renderer for the
// page's terminal widget, written through the host.
#include "browser/widget.h"

#include <algorithm>
#include <string>

#include "browser/host.h"
#include "platform/charset.h"
#include "platform/cp437.h"
#include "platform/terminal_caps.h"
#include "platform/terminal_render.h"

namespace browser {

namespace {

// The widget never gives more than this; the screen model's bounds apply on top.
constexpr int kMaxWidgetSide = 1024;

struct WidgetState {
    bool opened = false;
    bool renders = false;    // the widget shows the screen
    bool givenBack = false;  // the end's give-back is done
    int newWidth = 0;        // a size the widget took, not yet taken by the renderer (0: none)
    int newHeight = 0;
    // Since the last size event taken by the core: where the cursor stood before the widget
    // changed its size (0: no size event since).
    int cursorRowAtResize = 0;
    bool sizeEvent = false;
    int screenWidthShown = 0;  // the screen's size at the last rendering
    int screenHeightShown = 0;
    platform::TerminalCaps caps;
    platform::Charset charset;
    platform::TerminalRenderer renderer;
    std::string out;
};

WidgetState gWidget;

// The widget is an xterm-compatible terminal: xterm's sequences, without its keypad mode (the
// widget's keys are read in their normal forms).
platform::TerminalCaps widgetCaps() {
    platform::TerminalCaps caps = platform::xtermCaps(false);
    caps.keypadTransmit.clear();
    caps.keypadLocal.clear();
    return caps;
}

// The widget's new size, taken by the renderer before anything is rendered at it.
void followWidgetSize() {
    WidgetState& w = gWidget;
    if (w.newWidth == 0) return;
    const int width = std::clamp(w.newWidth, 1, kMaxWidgetSide);
    const int height = std::clamp(w.newHeight, 2, kMaxWidgetSide);
    w.newWidth = w.newHeight = 0;
    if (!w.sizeEvent) w.cursorRowAtResize = w.renderer.valid ? w.renderer.modelCursorRow : 0;
    w.sizeEvent = true;
    if (width != w.renderer.width || height != w.renderer.height) {
        platform::resizeRenderer(w.renderer, width, height);
    } else {
        platform::invalidateRenderer(w.renderer);
    }
}

void render(const console::ScreenConsole& screen) {
    WidgetState& w = gWidget;
    followWidgetSize();
    if (screen.width() != w.screenWidthShown || screen.height() != w.screenHeightShown) {
        // The screen has followed a new size: the rows it scrolled out for it go to the widget's
        // history with the next rendering, less those a lower widget scrolled out itself (it keeps
        // its cursor's row in view).
        if (w.screenWidthShown != 0) {
            w.renderer.rowsScrolledByTerminal = std::max(0, w.cursorRowAtResize - w.renderer.height);
            platform::invalidateRenderer(w.renderer);
        }
        w.screenWidthShown = screen.width();
        w.screenHeightShown = screen.height();
        w.cursorRowAtResize = 0;
    }
    w.out.clear();
    platform::renderScreen(w.renderer, screen, w.out);
    hostWrite(w.out.data(), w.out.size());
}

void writeToWidget(void*, const char* bytes, std::size_t count) { hostWrite(bytes, count); }

class WidgetDisplay final : public console::Display {
  public:
    void present(const console::ScreenConsole& screen) override { presentOnWidget(screen); }
};
WidgetDisplay gDisplay;

}  // namespace

console::DisplayInfo openWidget() {
    console::DisplayInfo display;
    WidgetState& w = gWidget;
    w.opened = true;
    // Without the widget both streams are files (node's descriptors, or the page's batch).
    const bool widget = hostHasWidget();
    display.inputRedirected = !widget;
    display.outputRedirected = !widget;
    display.programmablePalette = true;
    if (!widget) return display;

    int width = 80;
    int height = 25;
    hostWidgetSize(width, height);
    width = std::clamp(width, 1, kMaxWidgetSide);
    height = std::clamp(height, 2, kMaxWidgetSide);
    display.width = static_cast<std::uint8_t>(std::min(width, console::kMaxScreenWidth));
    display.height = static_cast<std::uint8_t>(std::min(height, console::kMaxScreenHeight));
    display.cursorRow = 1;
    display.cursorColumn = 1;
    w.caps = widgetCaps();
    w.charset = platform::utf8Charset();
    platform::initRenderer(w.renderer, width, height, w.caps, w.charset);
    w.out.reserve(static_cast<std::size_t>(width * height) * 4 + 256);
    w.renders = true;
    return display;
}

void presentOnWidget(const console::ScreenConsole& screen) {
    const WidgetState& w = gWidget;
    if (!w.renders || w.givenBack) return;
    render(screen);
}

console::Display& widgetDisplay() { return gDisplay; }

void giveBackWidget(const console::ScreenConsole& screen) {
    WidgetState& w = gWidget;
    if (!w.opened || w.givenBack) return;
    if (w.renders && (screen.firstUseDone() || w.renderer.touched)) {
        followWidgetSize();
        if (w.renderer.valid && screen.scrollCount() != w.renderer.scrollCount) render(screen);
        char buffer[4096];
        platform::ByteWriter writer{buffer, sizeof buffer, writeToWidget, nullptr};
        platform::renderRestore(w.renderer, screen, writer);
        writer.drain();
    }
    w.givenBack = true;
    w.renders = false;
}

void giveBackWidgetForEnd() {
    WidgetState& w = gWidget;
    if (!w.opened || w.givenBack) return;
    if (w.renders && w.renderer.touched) {
        char buffer[4096];
        platform::ByteWriter writer{buffer, sizeof buffer, writeToWidget, nullptr};
        platform::renderRestore(w.renderer, w.renderer.modelCursorRow, w.renderer.modelCursorColumn, writer);
        writer.drain();
    }
    w.givenBack = true;
    w.renders = false;
}

void widgetSystemOutput(console::ScreenConsole& screen, std::string_view bytes) {
    console::writeSystemOutput(screen, bytes);
    presentOnWidget(screen);
}

void widgetResized(int width, int height) {
    gWidget.newWidth = width;
    gWidget.newHeight = height;
}

void widgetSizeTaken() { gWidget.sizeEvent = false; }

}  // namespace browser
