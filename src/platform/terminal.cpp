// The terminal of the run: the only code that writes to it.
#include "platform/terminal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/terminal_render.h"

namespace platform {

namespace {

constexpr int kDefaultWidth = 80;
constexpr int kDefaultHeight = 25;
// cursorColumn runs to W + 1 in eight bits.
constexpr int kMaxWidth = 254;
constexpr int kMaxHeight = 255;

struct TerminalState {
    bool opened = false;
    int displayFd = -1;  // -1: the screen is in memory only
    bool ownsDisplayFd = false;
    bool renders = false;  // a terminal that takes colour and cursor control sequences
    int keyboard = -1;
    bool rawMode = false;
    termios savedSettings{};
    bool resizeHandler = false;
    struct sigaction savedResizeAction {};
    bool writeFailed = false;
    TerminalRenderer renderer;
    std::string out;
};

TerminalState gTerminal;
volatile std::sig_atomic_t gResized = 0;
volatile std::sig_atomic_t gRestored = 0;

extern "C" void onResize(int) { gResized = 1; }

// Writes everything, waiting while a non-blocking terminal is full; after a failure (a hung-up
// terminal) further output is dropped. Async-signal-safe.
void writeAllToDisplay(int fd, const char* bytes, std::size_t count) {
    if (fd < 0 || gTerminal.writeFailed) return;
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 1000) <= 0) {
                gTerminal.writeFailed = true;
                return;
            }
        } else {
            gTerminal.writeFailed = true;
            return;
        }
    }
}

void writeToDisplay(void*, const char* bytes, std::size_t count) {
    writeAllToDisplay(gTerminal.displayFd, bytes, count);
}

bool mentionsUtf8(const char* value) {
    if (value == nullptr) return false;
    for (const char* p = value; *p != '\0'; ++p) {
        if ((p[0] == 'U' || p[0] == 'u') && (p[1] == 'T' || p[1] == 't') && (p[2] == 'F' || p[2] == 'f')) {
            const char* q = p + 3;
            if (*q == '-' || *q == '_') ++q;
            if (q[0] == '8') return true;
        }
    }
    return false;
}

// The character set of the locale: the first of LC_ALL, LC_CTYPE and LANG that is set decides.
bool utf8Locale() {
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return mentionsUtf8(value);
    }
    return false;
}

bool terminalHasPalette() {
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

// tcsetattr, again when a signal (a window resize) interrupts it. Async-signal-safe.
int setSettings(int fd, const termios& settings) {
    int result;
    do {
        result = tcsetattr(fd, TCSADRAIN, &settings);
    } while (result != 0 && errno == EINTR);
    return result;
}

void enterRawMode(int fd) {
    if (tcgetattr(fd, &gTerminal.savedSettings) != 0) return;
    termios raw = gTerminal.savedSettings;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Draining output first keeps what was typed ahead.
    if (setSettings(fd, raw) != 0) return;
    gTerminal.keyboard = fd;
    gTerminal.rawMode = true;
}

void leaveRawMode() {
    if (!gTerminal.rawMode) return;
    setSettings(gTerminal.keyboard, gTerminal.savedSettings);
    gTerminal.rawMode = false;
}

void installResizeHandler() {
    struct sigaction action {};
    action.sa_handler = onResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked read returns with EINTR and the screen is repainted
    if (sigaction(SIGWINCH, &action, &gTerminal.savedResizeAction) == 0) gTerminal.resizeHandler = true;
}

void removeResizeHandler() {
    if (!gTerminal.resizeHandler) return;
    sigaction(SIGWINCH, &gTerminal.savedResizeAction, nullptr);
    gTerminal.resizeHandler = false;
}

// The operating system's console output: a line feed moves down a row, scrolling at the window
// bottom; a carriage return goes to column 1; other bytes are cells.
void followConsoleOutput(console::ScreenConsole& screen, std::string_view bytes) {
    for (const char ch : bytes) {
        const auto byte = static_cast<std::uint8_t>(ch);
        if (byte == '\r') {
            screen.cursorColumn = 1;
        } else if (byte == '\n') {
            // The row moves as a line end moves it; the column stays where it was.
            const std::uint8_t column = screen.cursorColumn;
            advanceLine(screen);
            screen.cursorColumn = column;
        } else {
            if (screen.cursorColumn > screen.width) advanceLine(screen);
            screen.cell(screen.cursorRow, screen.cursorColumn) = console::Cell{byte, screen.textAttribute};
            ++screen.cursorColumn;
        }
    }
}

}  // namespace

console::DisplayInfo openTerminal() {
    console::DisplayInfo display;
    display.inputRedirected = !isatty(0);
    display.outputRedirected = !isatty(1);

    TerminalState& t = gTerminal;
    if (!display.outputRedirected) {
        t.displayFd = 1;
    } else {
        t.displayFd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
        t.ownsDisplayFd = t.displayFd >= 0;
    }
    t.opened = true;
    if (!display.inputRedirected) enterRawMode(0);

    if (t.displayFd < 0) {
        // No terminal at all (scripts, cron, CI): a screen in memory, with a palette.
        display.programmablePalette = true;
        return display;
    }

    int width = kDefaultWidth;
    int height = kDefaultHeight;
    winsize size{};
    if (ioctl(t.displayFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
        width = std::min<int>(size.ws_col, kMaxWidth);
        height = std::clamp<int>(size.ws_row, 2, kMaxHeight);
    }
    display.width = static_cast<std::uint8_t>(width);
    display.height = static_cast<std::uint8_t>(height);
    // The output before the screen is first shown is at most a report on a terminal without a
    // palette, written as plain bytes: the starting cursor position is not needed, so the
    // terminal is never asked for it.
    display.cursorRow = 1;
    display.cursorColumn = 1;
    display.programmablePalette = terminalHasPalette();
    t.renders = display.programmablePalette;

    if (t.renders) {
        initRenderer(t.renderer, width, height, utf8Locale());
        t.out.reserve(static_cast<std::size_t>(width * height) * 4 + 256);
        installResizeHandler();
    }
    return display;
}

int keyboardFd() { return gTerminal.rawMode ? gTerminal.keyboard : -1; }

void presentScreen(const console::ScreenConsole& screen) {
    TerminalState& t = gTerminal;
    if (!t.renders || gRestored) return;
    if (gResized) {
        gResized = 0;
        invalidateRenderer(t.renderer);
    }
    t.out.clear();
    renderScreen(t.renderer, screen, t.out);
    writeAllToDisplay(t.displayFd, t.out.data(), t.out.size());
}

namespace {
class TerminalDisplay final : public console::Display {
  public:
    void present(const console::ScreenConsole& screen) override { presentScreen(screen); }
};
TerminalDisplay gDisplay;
}  // namespace

console::Display& terminalDisplay() { return gDisplay; }

void restoreTerminal(const console::ScreenConsole& screen) {
    TerminalState& t = gTerminal;
    if (!t.opened || gRestored) return;
    gRestored = 1;
    // Every row is written again whole, so what the terminal showed before does not matter. A
    // screen that was prepared but never shown (a batch run) ends cleared, as it would have been.
    if (t.renders && (screen.firstUseDone || t.renderer.touched)) {
        char buffer[4096];
        ByteWriter writer{buffer, sizeof buffer, writeToDisplay, nullptr};
        renderRestore(t.renderer, screen, writer);
        writer.drain();
    }
    removeResizeHandler();
    leaveRawMode();
    if (t.ownsDisplayFd) {
        ::close(t.displayFd);
        t.ownsDisplayFd = false;
    }
    t.displayFd = -1;
    t.renders = false;
}

void emergencyRestoreTerminal() {
    TerminalState& t = gTerminal;
    if (!t.opened || gRestored) return;
    gRestored = 1;
    if (t.renders) {
        static char buffer[4096];
        ByteWriter writer{buffer, sizeof buffer, writeToDisplay, nullptr};
        renderRestore(t.renderer, t.renderer.modelCursorRow, t.renderer.modelCursorColumn, writer);
        writer.drain();
    }
    if (t.rawMode) setSettings(t.keyboard, t.savedSettings);
}

void consoleWrite(console::ScreenConsole& screen, std::string_view bytes) {
    followConsoleOutput(screen, bytes);
    if (gTerminal.renders) {
        presentScreen(screen);
    } else if (!gRestored) {
        // A terminal without colour or cursor control takes the bytes as they are.
        writeAllToDisplay(gTerminal.displayFd, bytes.data(), bytes.size());
    }
}

}  // namespace platform
