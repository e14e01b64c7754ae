// The terminal of the run: the only code that writes to it.
#include "platform/terminal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "console/line_editor.h"
#include "platform/charset.h"
#include "platform/terminal_caps.h"
#include "platform/terminal_render.h"

namespace platform {

namespace {

constexpr int kDefaultWidth = 80;
constexpr int kDefaultHeight = 25;
// The largest terminal the renderer follows (a larger one shows the screen at its top left).
constexpr int kMaxTerminalSide = 1024;
// The descriptors of the program's own never take standard input, output or error.
constexpr int kFirstOwnFd = 3;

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
    bool stopHandlers = false;
    struct sigaction savedStopActions[4]{};
    int wakeRead = -1;  // the self-pipe through which the handlers wake the key wait
    int wakeWrite = -1;
    bool resizing = false;                       // the screen is being resized: no rendering from inside it
    console::ScreenConsole* attached = nullptr;  // the screen shown (attachScreen), which follows the size
    bool writeFailed = false;
    TerminalCaps caps;
    TerminalRenderer renderer;
    std::string out;
};

TerminalState gTerminal;
volatile std::sig_atomic_t gResized = 0;
volatile std::sig_atomic_t gRestored = 0;
// The terminal has been given back for a stop; it is taken again when the process continues in
// the terminal's foreground.
volatile std::sig_atomic_t gSuspended = 0;
volatile std::sig_atomic_t gContinued = 0;

// The signals that stop the process from outside (Ctrl-Z typed is a key here), and SIGCONT.
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};

void wake() {
    if (gTerminal.wakeWrite < 0) return;
    const char byte = 0;
    const ssize_t ignored = ::write(gTerminal.wakeWrite, &byte, 1);  // a full pipe is awake already
    (void)ignored;
}

extern "C" void onResize(int) {
    const int savedErrno = errno;
    gResized = 1;
    wake();
    errno = savedErrno;
}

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

// NO_COLOR set and not empty: the terminal's own colours.
bool noColourWanted() {
    const char* value = std::getenv("NO_COLOR");
    return value != nullptr && *value != '\0';
}

// tcsetattr, again when a signal (a window resize) interrupts it. Async-signal-safe.
int setSettings(int fd, const termios& settings) {
    int result;
    do {
        result = tcsetattr(fd, TCSADRAIN, &settings);
    } while (result != 0 && errno == EINTR);
    return result;
}

// Whether the process is in the terminal's foreground, where it may write to it and set it.
// Async-signal-safe.
bool inForeground() {
    const int fd = gTerminal.displayFd >= 0 ? gTerminal.displayFd : gTerminal.keyboard;
    return fd >= 0 && tcgetpgrp(fd) == getpgrp();
}

// Blocks the stop signals while the main flow writes to the terminal or takes it again, so that
// giving it back for a stop never cuts a control sequence in two. (The signals that end the
// process are not held: a write blocked by a terminal that does not read must not keep them
// out; the restore they cause begins by cancelling any sequence in progress.)
class HoldSignals {
  public:
    HoldSignals() {
        sigset_t set;
        sigemptyset(&set);
        for (const int sig : {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT}) sigaddset(&set, sig);
        sigprocmask(SIG_BLOCK, &set, &saved_);
    }
    ~HoldSignals() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    HoldSignals(const HoldSignals&) = delete;
    HoldSignals& operator=(const HoldSignals&) = delete;

  private:
    sigset_t saved_;
};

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

// Gives the terminal back as at the end (from what it shows), for a stop. Async-signal-safe; the
// stop signals are blocked while it runs. Nothing is written unless the process is in the
// terminal's foreground.
void suspendTerminal() {
    TerminalState& t = gTerminal;
    if (!t.opened || gRestored || gSuspended) return;
    if (t.renders && inForeground()) {
        static char buffer[4096];
        ByteWriter writer{buffer, sizeof buffer, writeToDisplay, nullptr};
        renderRestore(t.renderer, t.renderer.modelCursorRow, t.renderer.modelCursorColumn, writer);
        writer.drain();
    }
    if (t.rawMode) setSettings(t.keyboard, t.savedSettings);
    gSuspended = 1;
}

void installStopHandler(int sig);

extern "C" void onStop(int sig) {
    const int savedErrno = errno;
    if (sig == SIGCONT) {
        gContinued = 1;
        wake();
        errno = savedErrno;
        return;
    }
    suspendTerminal();
    // Stop as the signal would without the handler, and carry on here when continued.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    sigset_t saved;
    raise(sig);
    sigprocmask(SIG_UNBLOCK, &unblock, &saved);
    sigprocmask(SIG_SETMASK, &saved, nullptr);
    installStopHandler(sig);
    gContinued = 1;
    wake();
    errno = savedErrno;
}

void installStopHandler(int sig) {
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    for (const int blocked : {SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGWINCH, SIGTERM, SIGHUP, SIGINT, SIGQUIT})
        sigaddset(&action.sa_mask, blocked);
    action.sa_flags = 0;
    sigaction(sig, &action, nullptr);
}

void installStopHandlers() {
    TerminalState& t = gTerminal;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
        if (sigaction(kStopSignals[i], nullptr, &t.savedStopActions[i]) != 0) return;
    }
    // A job started with the stop signals ignored keeps them ignored.
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) {
        if (t.savedStopActions[i].sa_handler != SIG_IGN) installStopHandler(kStopSignals[i]);
    }
    t.stopHandlers = true;
}

void removeStopHandlers() {
    TerminalState& t = gTerminal;
    if (!t.stopHandlers) return;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        sigaction(kStopSignals[i], &t.savedStopActions[i], nullptr);
    t.stopHandlers = false;
}

// A descriptor of our own, above standard input, output and error.
int ownFd(int fd) {
    if (fd < 0 || fd >= kFirstOwnFd) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kFirstOwnFd);
    ::close(fd);
    return moved;
}

void openWakePipe() {
    int fds[2];
    if (pipe(fds) != 0) return;
    for (int& fd : fds) {
        fd = ownFd(fd);
        if (fd >= 0) {
            fcntl(fd, F_SETFD, FD_CLOEXEC);
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
    }
    gTerminal.wakeRead = fds[0];
    gTerminal.wakeWrite = fds[1];
}

// The terminal's size, within the renderer's bounds; false when it cannot tell.
bool terminalSize(int& width, int& height) {
    winsize size{};
    if (ioctl(gTerminal.displayFd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
        return false;
    width = std::min<int>(size.ws_col, kMaxTerminalSide);
    height = std::min<int>(size.ws_row, kMaxTerminalSide);
    return true;
}

// Renders what changed and writes it.
void render(const console::ScreenConsole& screen) {
    TerminalState& t = gTerminal;
    const HoldSignals hold;
    if (gSuspended) return;
    t.out.clear();
    renderScreen(t.renderer, screen, t.out);
    writeAllToDisplay(t.displayFd, t.out.data(), t.out.size());
}

// Before the window scrolls: a row that would leave the window unshown is shown first.
void beforeWindowScroll(void*, const console::ScreenConsole& screen) {
    const TerminalState& t = gTerminal;
    if (!t.renders || gRestored || gSuspended || t.resizing) return;
    if (topRowUnshown(t.renderer, screen)) render(screen);
}

// Takes the terminal again after a stop, when the process continues in its foreground.
void resumeTerminal() {
    TerminalState& t = gTerminal;
    if (!gContinued) return;
    if (gSuspended && !inForeground()) {
        gContinued = 0;  // continued in the background: the next continue will tell
        return;
    }
    gContinued = 0;
    {
        const HoldSignals hold;
        if (gSuspended && t.rawMode) {
            t.rawMode = false;
            enterRawMode(t.keyboard);
        }
        gSuspended = 0;
    }
    // The terminal was another's meanwhile: its content, its settings and its size may differ.
    invalidateRenderer(t.renderer);
    t.renderer.shape = -1;
    gResized = 1;
}

// A change of the terminal's size: the renderer takes the new size and the screen follows (the
// typed line laid out again). Redirected output keeps the screen's size, so that its bytes never
// depend on the window.
void followResize(console::ScreenConsole* screen) {
    TerminalState& t = gTerminal;
    if (!gResized) return;
    gResized = 0;
    int width = t.renderer.width;
    int height = t.renderer.height;
    // The terminal's cursor row at the last rendering (0: not known).
    const int cursorRow = t.renderer.valid ? t.renderer.modelCursorRow : 0;
    if (!terminalSize(width, height)) return;
    if (width != t.renderer.width || height != t.renderer.height) {
        resizeRenderer(t.renderer, width, height);
    } else {
        invalidateRenderer(t.renderer);
    }
    if (screen != nullptr && !screen->outputRedirected &&
        (width != screen->width || height != screen->height)) {
        const std::uint32_t scrolls = screen->scrollCount;
        t.resizing = true;
        console::resizeDisplay(*screen, std::min(width, console::kMaxScreenWidth),
                               std::min(height, console::kMaxScreenHeight));
        t.resizing = false;
        // A terminal made lower keeps its cursor's row in view by scrolling the rows above out
        // itself; the screen keeps it in its window, above row H, and may scroll further for the
        // typed line: the rest are scrolled out before the repaint.
        const int scrolledByTerminal = std::max(0, cursorRow - height);
        t.renderer.pushRows =
            std::max(0, static_cast<int>(screen->scrollCount - scrolls) - scrolledByTerminal);
    }
}

void drainWake() {
    char bytes[64];
    while (gTerminal.wakeRead >= 0 && ::read(gTerminal.wakeRead, bytes, sizeof bytes) > 0) {
    }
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
        t.displayFd = ownFd(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY));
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
    terminalSize(width, height);
    display.width = static_cast<std::uint8_t>(std::min(width, console::kMaxScreenWidth));
    display.height = static_cast<std::uint8_t>(std::clamp(height, 2, console::kMaxScreenHeight));
    // The output before the screen is first shown is at most a report on a terminal without a
    // palette, written as plain bytes: the starting cursor position is not needed, so the
    // terminal is never asked for it.
    display.cursorRow = 1;
    display.cursorColumn = 1;
    t.caps = readTerminalCaps(std::getenv("TERM"), t.displayFd, noColourWanted());
    display.programmablePalette = t.caps.palette;
    t.renders = display.programmablePalette;

    if (t.renders) {
        initRenderer(t.renderer, width, height, t.caps, localeCharset());
        t.out.reserve(static_cast<std::size_t>(width * height) * 4 + 256);
        openWakePipe();
        installResizeHandler();
    }
    if (t.renders || t.rawMode) installStopHandlers();
    return display;
}

void attachScreen(console::ScreenConsole& screen) {
    if (!gTerminal.renders) return;
    gTerminal.attached = &screen;
    screen.beforeScroll = beforeWindowScroll;
    screen.scrollContext = nullptr;
}

int terminalWakeFd() { return gTerminal.wakeRead; }

int keyboardFd() { return gTerminal.rawMode ? gTerminal.keyboard : -1; }

const std::vector<NamedKey>& terminalNamedKeys() { return gTerminal.caps.keys; }

void presentScreen(const console::ScreenConsole& screen) {
    TerminalState& t = gTerminal;
    if (!t.renders || gRestored) return;
    drainWake();
    resumeTerminal();
    if (gSuspended) return;
    // The screen the terminal shows follows its size; any other only the renderer.
    followResize(&screen == t.attached ? t.attached : nullptr);
    render(screen);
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
    {
        const HoldSignals hold;
        // Every row is written again whole, so what the terminal showed before does not matter; the
        // rows still to scroll out of the window are sent first, so that none is missing above. A
        // screen that was prepared but never shown (a batch run) ends cleared, as it would have been.
        if (t.renders && !gSuspended && inForeground() && (screen.firstUseDone || t.renderer.touched)) {
            if (t.renderer.valid && screen.scrollCount != t.renderer.scrollCount) {
                t.out.clear();
                renderScreen(t.renderer, screen, t.out);
                writeAllToDisplay(t.displayFd, t.out.data(), t.out.size());
            }
            char buffer[4096];
            ByteWriter writer{buffer, sizeof buffer, writeToDisplay, nullptr};
            renderRestore(t.renderer, screen, writer);
            writer.drain();
        }
        gRestored = 1;
        if (gSuspended) t.rawMode = false;  // given back already
        leaveRawMode();
    }
    removeStopHandlers();
    removeResizeHandler();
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
    // Nothing here may stop the process: a stopped or background job ends at once, writing
    // nothing to a terminal that is another's, and still puts the settings back.
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    if (t.renders && !gSuspended && inForeground()) writeAllToDisplay(t.displayFd, "\x18", 1);  // CAN
    suspendTerminal();
    gRestored = 1;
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
