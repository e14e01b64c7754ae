// The terminal of the run: the only code that writes to it.
#include "platform/terminal.h"

#include <time.h>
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

#include "platform/charset.h"
#include "platform/signals.h"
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

// The terminal's state, one of four; every change of it is made below, in takeTerminal,
// giveBackForStop, takeAgain and giveBackForGood.
enum TerminalHold : int {
    kClosed,            // not opened yet
    kTaken,             // ours: raw mode for the keys, the screen drawn
    kGivenBackForStop,  // given back while the process is stopped; taken again at the continue
    kGivenBackForGood,  // given back at the end
};

struct TerminalState {
    int displayFd = -1;  // -1: the screen is in memory only
    bool ownsDisplayFd = false;
    bool renders = false;  // a terminal that takes colour and cursor control sequences
    int keyboard = -1;     // the terminal of the keys, in raw mode while taken; -1: none
    termios savedSettings{};
    int wakeRead = -1;  // the self-pipe through which the handlers wake the key wait
    int wakeWrite = -1;
    bool writeFailed = false;
    // Events for the core, noted here and handed on by takeTerminalEvent.
    bool sizeEvent = false;
    bool continueEvent = false;
    // Bytes typed while the terminal was given back for a stop (read in its normal settings).
    std::size_t typedWhileGivenBack = 0;
    bool returnReadAsLineFeed = false;
    // The terminal's cursor row when its size changed, for the rows a lower terminal scrolled out
    // itself (0: not known); the rows the terminal moved its text by since the screen last
    // followed (up: less than 0; down, rows of its history brought back into view: more), and
    // whether it said so itself (a cursor report); the screen's size then, to see when it has
    // followed.
    int cursorRowAtResize = 0;
    int terminalShift = 0;
    int shiftCarried = 0;  // of the shift, what a rendering before the screen followed left over
    bool shiftReported = false;
    int grownRows = 0;
    int screenWidthShown = 0;
    int screenHeightShown = 0;
    // The rows the terminal showed before the run went to its history (at the first paint).
    bool startPushed = false;
    // Bytes read from the keyboard while waiting for a cursor report that were not the report:
    // keys, read before anything else.
    std::string heldKeys;
    std::size_t heldNext = 0;
    // Questions for the cursor left unanswered in time: their late answers are not keys.
    int reportsOwed = 0;
    TerminalCaps caps;
    TerminalRenderer renderer;
    std::string out;
};

TerminalState gTerminal;
volatile std::sig_atomic_t gHold = kClosed;
// Noted by the handlers, taken by the main flow.
volatile std::sig_atomic_t gResized = 0;
volatile std::sig_atomic_t gContinued = 0;
// The renderer is being changed (its handler-read data is not whole): a fault then gives back
// only the fixed resets. The asynchronous signals are held meanwhile.
volatile std::sig_atomic_t gRendererChanging = 0;

// The handlers' give-back takes at most this long, however little the terminal reads.
constexpr long kGiveBackBudgetNs = 50'000'000;

void wake() {
    if (gTerminal.wakeWrite < 0) return;
    const char byte = 0;
    const ssize_t ignored = ::write(gTerminal.wakeWrite, &byte, 1);  // a full pipe is awake already
    (void)ignored;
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
            // Given back meanwhile (a stop): the rest is dropped, the terminal is repainted whole
            // when taken again.
            if (gHold != kTaken) return;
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
// A handler sets them at once (TCSANOW): waiting for a terminal that does not read could last.
int setSettings(int fd, const termios& settings, int when = TCSADRAIN) {
    int result;
    do {
        result = tcsetattr(fd, when, &settings);
    } while (result != 0 && errno == EINTR);
    return result;
}

// Whether the process is in the terminal's foreground, where it may write to it and set it.
// Async-signal-safe.
bool inForeground() {
    const int fd = gTerminal.displayFd >= 0 ? gTerminal.displayFd : gTerminal.keyboard;
    return fd >= 0 && tcgetpgrp(fd) == getpgrp();
}

// Puts the keyboard terminal in raw mode, its settings saved first.
bool enterRawMode(int fd) {
    if (tcgetattr(fd, &gTerminal.savedSettings) != 0) return false;
    termios raw = gTerminal.savedSettings;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Draining output first keeps what was typed ahead.
    return setSettings(fd, raw) == 0;
}

// The write of a handler: the descriptor made non-blocking for it, as much as the terminal takes
// before the deadline, then the descriptor as it was. Async-signal-safe.
struct HandlerWrite {
    int fd;
    timespec deadline;
    bool over = false;
};

long nanosecondsUntil(const timespec& deadline) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (deadline.tv_sec - now.tv_sec) * 1'000'000'000L + (deadline.tv_nsec - now.tv_nsec);
}

void writeWithinDeadline(void* context, const char* bytes, std::size_t count) {
    auto& w = *static_cast<HandlerWrite*>(context);
    while (count > 0 && !w.over && !gTerminal.writeFailed) {
        const ssize_t n = ::write(w.fd, bytes, count);
        if (n > 0) {
            bytes += n;
            count -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const long left = nanosecondsUntil(w.deadline);
            pollfd p{w.fd, POLLOUT, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left / 1'000'000 + 1)) <= 0) w.over = true;
        } else {
            w.over = true;
        }
    }
}

// The give-back that a handler writes: from what the terminal shows, or, while the renderer is
// being changed, the fixed resets only. First a cancel ends a control sequence that the main flow
// was writing.
void writeGiveBack(ByteWriter& writer) {
    TerminalState& t = gTerminal;
    writer.put('\x18');  // CAN
    if (!gRendererChanging) {
        // The terminal's height now: a change of size not yet followed still gets the whole
        // terminal as its scrolling region.
        winsize size{};
        const int height = ioctl(t.displayFd, TIOCGWINSZ, &size) == 0 ? size.ws_row : 0;
        renderRestore(t.renderer, t.renderer.modelCursorRow, t.renderer.modelCursorColumn, writer, height);
        return;
    }
    writer.put(t.caps.resetAttributes.data(), t.caps.resetAttributes.size());
    if (t.caps.scrollRegion) writer.put("\x1b[r");
    writer.put(t.caps.shapeReset.data(), t.caps.shapeReset.size());
    writer.put(t.caps.showCursor.data(), t.caps.showCursor.size());
    writer.put(t.caps.cursorColourReset.data(), t.caps.cursorColourReset.size());
    writer.put("\r\n");
}

// A deadline this far from now.
timespec deadlineIn(long nanoseconds) {
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    at.tv_nsec += nanoseconds;
    while (at.tv_nsec >= 1'000'000'000L) {
        at.tv_nsec -= 1'000'000'000L;
        ++at.tv_sec;
    }
    return at;
}

// Writes the give-back within the time given; false when the terminal did not take all of it.
bool giveBackWithin(long nanoseconds) {
    static char buffer[4096];
    HandlerWrite w{gTerminal.displayFd, deadlineIn(nanoseconds)};
    ByteWriter writer{buffer, sizeof buffer, writeWithinDeadline, &w};
    writeGiveBack(writer);
    writer.drain();
    return !w.over;
}

// Gives the terminal back from a handler, for a stop or for good, nothing in it blocking: the
// screen as the terminal shows it in its own colours (when the process is in its foreground),
// then the settings. A terminal that does not read has its unread output dropped (it is all
// superseded by the give-back, which repaints every row) and takes the give-back in its place.
// Async-signal-safe.
void giveBackFromHandler() {
    TerminalState& t = gTerminal;
    if (t.renders && inForeground()) {
        const int flags = fcntl(t.displayFd, F_GETFL);
        if (flags >= 0 && (flags & O_NONBLOCK) == 0) fcntl(t.displayFd, F_SETFL, flags | O_NONBLOCK);
        if (!giveBackWithin(kGiveBackBudgetNs / 2) && !t.writeFailed) {
            tcflush(t.displayFd, TCOFLUSH);
            giveBackWithin(kGiveBackBudgetNs / 2);
        }
        if (flags >= 0 && (flags & O_NONBLOCK) == 0) fcntl(t.displayFd, F_SETFL, flags);
    }
    if (t.keyboard >= 0) setSettings(t.keyboard, t.savedSettings, TCSANOW);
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

void drainWake() {
    char bytes[64];
    while (gTerminal.wakeRead >= 0 && ::read(gTerminal.wakeRead, bytes, sizeof bytes) > 0) {
    }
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

// Takes the terminal again after a stop, when the process continues in its foreground: raw mode
// again, and what was typed meanwhile counted (it was read in the normal settings).
void takeAgain() {
    TerminalState& t = gTerminal;
    if (!gContinued) return;
    if (gHold == kGivenBackForStop && !inForeground()) {
        gContinued = 0;  // continued in the background: the next continue will tell
        return;
    }
    gContinued = 0;
    t.continueEvent = true;
    {
        const SignalHold hold;
        gRendererChanging = 1;
        if (gHold == kGivenBackForStop) {
            if (t.keyboard >= 0 && enterRawMode(t.keyboard)) {
                int waiting = 0;
                t.typedWhileGivenBack = ioctl(t.keyboard, FIONREAD, &waiting) == 0 && waiting > 0
                                            ? static_cast<std::size_t>(waiting)
                                            : 0;
                t.returnReadAsLineFeed = (t.savedSettings.c_iflag & ICRNL) != 0 &&
                                         (t.savedSettings.c_iflag & (IGNCR | INLCR)) == 0;
            }
            gHold = kTaken;
        }
        // The terminal was another's meanwhile: its content, its settings and its size may differ.
        invalidateRenderer(t.renderer);
        t.renderer.shape = -1;
        t.renderer.cursorVisible = true;  // as the give-back left it: hidden again before the repaint
        gRendererChanging = 0;
    }
    gResized = 1;
}

// How long a terminal may take to report its cursor; one that does not answer within it is taken
// for one that never does.
constexpr int kCursorReportWaitMs = 400;

// The end of a cursor report (Esc [ row ; column R) that starts at bytes[at], or 0; the row and
// column read.
std::size_t cursorReportAt(const std::string& bytes, std::size_t at, int& row, int& column) {
    if (bytes.compare(at, 2, "\x1b[") != 0) return 0;
    int values[2] = {0, 0};
    int index = 0;
    bool digits = false;
    for (std::size_t i = at + 2; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c >= '0' && c <= '9' && values[index] < 10000) {
            values[index] = values[index] * 10 + (c - '0');
            digits = true;
        } else if (c == ';' && index == 0 && digits) {
            index = 1;
            digits = false;
        } else if (c == 'R' && index == 1 && digits) {
            row = values[0];
            column = values[1];
            return i + 1;
        } else {
            return 0;
        }
    }
    return 0;
}

// Asks the terminal where its cursor is (a device status report). The keys typed before the
// question are read first and held, so that the first report after it is the answer and not a key
// of the same form (Shift-F3 of several entries); every other byte read meanwhile is held for the
// keys too. False when the terminal does not answer in time (its late answer, if any, then reaches
// the keys), when there is no keyboard in raw mode to read it from, or the process is not in the
// foreground.
bool askCursor(int& row, int& column) {
    TerminalState& t = gTerminal;
    if (t.keyboard < 0 || gHold != kTaken || !inForeground() || t.writeFailed) return false;
    char bytes[256];
    for (;;) {
        pollfd p{t.keyboard, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) break;
        const ssize_t n = ::read(t.keyboard, bytes, sizeof bytes);
        if (n <= 0) break;
        t.heldKeys.append(bytes, static_cast<std::size_t>(n));
    }
    std::size_t asked = t.heldKeys.size();
    writeAllToDisplay(t.displayFd, "\x1b[6n", 4);
    const timespec deadline = deadlineIn(kCursorReportWaitMs * 1'000'000L);
    for (;;) {
        // The reports in order: the late answers owed first (not keys), then, after the question,
        // the answer; one before the question is a key.
        std::size_t from = t.heldNext;
        for (std::size_t at; (at = t.heldKeys.find('\x1b', from)) != std::string::npos;) {
            from = at + 1;
            const std::size_t end = cursorReportAt(t.heldKeys, at, row, column);
            if (end == 0) continue;
            if (t.reportsOwed > 0) {
                --t.reportsOwed;
                t.heldKeys.erase(at, end - at);
                if (asked > at) asked -= end - at;
                from = at;
                continue;
            }
            if (at < asked) continue;
            t.heldKeys.erase(at, end - at);
            return true;
        }
        const long left = nanosecondsUntil(deadline);
        pollfd p{t.keyboard, POLLIN, 0};
        const int ready = left <= 0 ? 0 : ::poll(&p, 1, static_cast<int>(left / 1'000'000 + 1));
        if (ready < 0 && errno == EINTR) continue;
        const ssize_t n = ready > 0 ? ::read(t.keyboard, bytes, sizeof bytes) : 0;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ++t.reportsOwed;  // its answer, if it comes, comes later
            return false;
        }
        t.heldKeys.append(bytes, static_cast<std::size_t>(n));
    }
}

// Where the program left the terminal's cursor (its row; 0: not known).
int cursorRowLeft() {
    const TerminalRenderer& r = gTerminal.renderer;
    if (!r.touched) return 0;
    return r.cursorRow > 0 ? r.cursorRow : r.modelCursorRow;
}

// Before the first paint: what the terminal shows goes to its history, scrolled out from its last
// row with the whole terminal as the scrolling region: the rows down to the cursor's (its own row
// too when it holds text before the cursor), or, when the terminal does not tell where its cursor
// is, every row.
void pushRowsShownBeforeTheRun() {
    TerminalState& t = gTerminal;
    if (t.startPushed) return;
    t.startPushed = true;
    if (!t.caps.scrollRegion) return;
    int row = 0;
    int column = 0;
    int rows = t.renderer.height;
    if (askCursor(row, column)) rows = std::clamp(column > 1 ? row : row - 1, 0, t.renderer.height);
    if (rows == 0) return;
    std::string bytes = "\x1b[r\x1b[";
    bytes += std::to_string(t.renderer.height);
    bytes += 'H';
    bytes.append(static_cast<std::size_t>(rows), '\n');
    writeAllToDisplay(t.displayFd, bytes.data(), bytes.size());
}

// A change of the terminal's size: the renderer takes the new size at once (before any rendering,
// the flush before a scroll and the give-back included); the screen follows when the core takes
// the size event. Redirected output keeps the screen's size, so that its bytes never depend on the
// window.
void followTerminalSize() {
    TerminalState& t = gTerminal;
    if (!gResized) return;
    gResized = 0;
    if (!t.renders) return;  // nothing drawn: nothing follows
    int width = t.renderer.width;
    int height = t.renderer.height;
    if (!terminalSize(width, height)) return;
    if (!t.sizeEvent) {
        t.cursorRowAtResize = t.renderer.valid ? cursorRowLeft() : 0;
        t.terminalShift = 0;
        t.shiftCarried = 0;
        t.shiftReported = t.cursorRowAtResize > 0;
        t.grownRows = 0;
    }
    t.sizeEvent = true;
    if (width != t.renderer.width || height != t.renderer.height) {
        // How far the terminal moved its text: where its cursor is now against where it was left.
        int row = 0;
        int column = 0;
        if (t.shiftReported && askCursor(row, column)) {
            t.terminalShift = t.shiftCarried + row - t.cursorRowAtResize;
        } else {
            t.shiftReported = false;
        }
    }
    const SignalHold hold;
    gRendererChanging = 1;
    if (width != t.renderer.width || height != t.renderer.height) {
        // Without a cursor report: a taller terminal is taken to bring back as many rows of its
        // history into view at its top as it grew (as most emulators do), at most as many as
        // the run has scrolled out.
        const int grown = height - t.renderer.height;
        if (grown > 0)
            t.grownRows += static_cast<int>(
                std::min<std::uint32_t>(static_cast<std::uint32_t>(grown), t.renderer.scrollCount));
        resizeRenderer(t.renderer, width, height);
    } else {
        invalidateRenderer(t.renderer);
    }
    gRendererChanging = 0;
}

// Renders what changed and writes it. The renderer changes with every signal held; the write holds
// none, so that a terminal that does not read never keeps out a signal: a give-back begins by
// cancelling a sequence in progress, and after a stop the rest of the bytes is dropped.
void render(const console::ScreenConsole& screen) {
    TerminalState& t = gTerminal;
    followTerminalSize();
    if (gHold != kTaken) return;
    pushRowsShownBeforeTheRun();
    {
        const SignalHold hold;
        gRendererChanging = 1;
        bool measureFromHere = false;
        if (screen.width() != t.screenWidthShown || screen.height() != t.screenHeightShown) {
            // The screen has followed a new size: the rows it scrolled out for it go to the
            // terminal's history first, less those a lower terminal scrolled out itself.
            if (t.screenWidthShown != 0) {
                // The rows the terminal scrolled out itself are not sent again; those it brought
                // back into view are the screen's own rows it took back, and the rest (from before
                // the run) go back to its history before the repaint, so that none is painted over.
                const int taken = static_cast<int>(screen.rowsTakenBack() - t.renderer.rowsTakenBack);
                if (t.shiftReported) {
                    t.renderer.rowsScrolledByTerminal = std::max(0, -t.terminalShift);
                    t.renderer.pushRows += std::max(0, t.terminalShift - taken);
                } else {
                    t.renderer.rowsScrolledByTerminal = std::max(0, t.cursorRowAtResize - t.renderer.height);
                    t.renderer.pushRows += std::max(0, t.grownRows - taken);
                }
                invalidateRenderer(t.renderer);
            }
            t.renderer.rowsTakenBack = screen.rowsTakenBack();
            t.screenWidthShown = screen.width();
            t.screenHeightShown = screen.height();
            t.cursorRowAtResize = 0;
            t.terminalShift = 0;
            t.shiftCarried = 0;
            t.grownRows = 0;
        } else if (t.shiftReported && t.terminalShift != 0) {
            // The terminal moved its text and the screen has not followed yet (it may never, at
            // the end prompt): the rows it brought into view above the text go back to its history
            // before the repaint, and of the rows the screen scrolled out since it was last shown
            // those the terminal scrolled out itself are not sent again; the rest of such rows is
            // left for the screen's own scroll when it follows.
            if (t.terminalShift > 0) {
                t.renderer.pushRows += t.terminalShift;
                t.terminalShift = 0;
            } else {
                const std::uint32_t unsent =
                    std::min<std::uint32_t>(screen.scrollCount() - t.renderer.scrollCount,
                                            static_cast<std::uint32_t>(console::keptRows(screen)));
                const int skipped = static_cast<int>(
                    std::min<std::uint32_t>(unsent, static_cast<std::uint32_t>(-t.terminalShift)));
                t.renderer.rowsScrolledByTerminal = skipped;
                t.terminalShift += skipped;
            }
            t.shiftCarried = t.terminalShift;
            measureFromHere = true;
        }
        t.out.clear();
        renderScreen(t.renderer, screen, t.out);
        // A later change of size is measured from where this rendering leaves the cursor.
        if (measureFromHere) t.cursorRowAtResize = cursorRowLeft();
        gRendererChanging = 0;
    }
    writeAllToDisplay(t.displayFd, t.out.data(), t.out.size());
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
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    if (t.displayFd >= 0) {
        terminalSize(width, height);
        t.caps = readTerminalCaps(std::getenv("TERM"), t.displayFd, noColourWanted());
        if (t.caps.palette) {
            initRenderer(t.renderer, width, height, t.caps, localeCharset());
            t.out.reserve(static_cast<std::size_t>(width * height) * 4 + 256);
            openWakePipe();
        }
    }
    {
        // Taken: from here on the handlers give it back.
        const SignalHold hold;
        if (!display.inputRedirected && enterRawMode(0)) t.keyboard = 0;
        t.renders = t.displayFd >= 0 && t.caps.palette;
        gHold = kTaken;
    }

    if (t.displayFd < 0) {
        // No terminal at all (scripts, cron, CI): a screen in memory, with a palette.
        display.programmablePalette = true;
        return display;
    }
    display.width = static_cast<std::uint8_t>(std::min(width, console::kMaxScreenWidth));
    display.height = static_cast<std::uint8_t>(std::clamp(height, 2, console::kMaxScreenHeight));
    // The output before the screen is first shown is at most a report on a terminal without a
    // palette, written as plain bytes: the starting cursor position is not needed, so the
    // terminal is never asked for it.
    display.cursorRow = 1;
    display.cursorColumn = 1;
    display.programmablePalette = t.caps.palette;
    return display;
}

int terminalWakeFd() { return gTerminal.wakeRead; }

int keyboardFd() { return gTerminal.keyboard; }

TerminalEvent takeTerminalEvent() {
    TerminalState& t = gTerminal;
    TerminalEvent event;
    if (gHold == kGivenBackForGood || gHold == kClosed) return event;
    drainWake();
    takeAgain();
    followTerminalSize();
    if (t.continueEvent) {
        t.continueEvent = false;
        event.kind = TerminalEvent::Kind::Continued;
    } else if (t.sizeEvent) {
        t.sizeEvent = false;
        event.kind = TerminalEvent::Kind::Resized;
        event.width = std::min(t.renderer.width, console::kMaxScreenWidth);
        event.height = std::min(t.renderer.height, console::kMaxScreenHeight);
        event.rowsBack = t.shiftReported ? std::max(0, t.terminalShift) : 0;
    }
    return event;
}

bool terminalEventPending() {
    const TerminalState& t = gTerminal;
    return gResized != 0 || gContinued != 0 || t.sizeEvent || t.continueEvent;
}

std::size_t takeHeldKeys(unsigned char* into, std::size_t capacity) {
    TerminalState& t = gTerminal;
    const std::size_t count = std::min(capacity, t.heldKeys.size() - t.heldNext);
    std::copy_n(t.heldKeys.data() + t.heldNext, count, into);
    t.heldNext += count;
    if (t.heldNext == t.heldKeys.size()) {
        t.heldKeys.clear();
        t.heldNext = 0;
    }
    return count;
}

std::size_t dropLateCursorReport(unsigned char* bytes, std::size_t count) {
    TerminalState& t = gTerminal;
    if (t.reportsOwed == 0) return count;
    const std::string read(reinterpret_cast<const char*>(bytes), count);
    for (std::size_t at = read.find('\x1b'); at != std::string::npos; at = read.find('\x1b', at + 1)) {
        int row = 0;
        int column = 0;
        if (const std::size_t end = cursorReportAt(read, at, row, column); end != 0) {
            --t.reportsOwed;
            std::copy(bytes + end, bytes + count, bytes + at);
            return count - (end - at);
        }
    }
    return count;
}

bool heldKeysWaiting() { return gTerminal.heldNext < gTerminal.heldKeys.size(); }

void dropHeldKeys() {
    gTerminal.heldKeys.clear();
    gTerminal.heldNext = 0;
}

TypedWhileStopped takeTypedWhileStopped() {
    TerminalState& t = gTerminal;
    const TypedWhileStopped typed{t.typedWhileGivenBack, t.returnReadAsLineFeed};
    t.typedWhileGivenBack = 0;
    return typed;
}

const std::vector<NamedKey>& terminalNamedKeys() { return gTerminal.caps.keys; }

void presentScreen(const console::ScreenConsole& screen) {
    TerminalState& t = gTerminal;
    if (gHold == kGivenBackForGood) return;
    drainWake();
    takeAgain();
    if (!t.renders || gHold != kTaken) return;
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
    if (gHold == kClosed || gHold == kGivenBackForGood) return;
    {
        followTerminalSize();
        // Every row is written again whole, so what the terminal showed before does not matter; the
        // rows still to scroll out of the window are sent first, so that none is missing above. A
        // screen that was prepared but never shown (a batch run) ends cleared, as it would have been.
        if (t.renders && gHold == kTaken && inForeground() && (screen.firstUseDone() || t.renderer.touched)) {
            if (screen.scrollCount() != t.renderer.scrollCount) render(screen);
            char buffer[4096];
            ByteWriter writer{buffer, sizeof buffer, writeToDisplay, nullptr};
            renderRestore(t.renderer, screen, writer);
            writer.drain();
        }
        const SignalHold hold;
        if (gHold == kTaken && t.keyboard >= 0) setSettings(t.keyboard, t.savedSettings);
        gHold = kGivenBackForGood;
    }
    if (t.ownsDisplayFd) {
        ::close(t.displayFd);
        t.ownsDisplayFd = false;
    }
    t.displayFd = -1;
    t.renders = false;
}

void giveBackTerminalForEnd() {
    if (gHold == kClosed || gHold == kGivenBackForGood) return;
    // Nothing here may stop the process: a stopped or background job ends at once, writing
    // nothing to a terminal that is another's, and still puts the settings back.
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, nullptr);
    if (gHold == kTaken) giveBackFromHandler();
    gHold = kGivenBackForGood;
}

void giveBackTerminalForStop() {
    if (gHold != kTaken) return;
    giveBackFromHandler();
    gHold = kGivenBackForStop;
}

void noteTerminalResized() {
    gResized = 1;
    wake();
}

void noteTerminalContinued() {
    gContinued = 1;
    wake();
}

void consoleWrite(console::ScreenConsole& screen, std::string_view bytes) {
    console::writeSystemOutput(screen, bytes);
    if (gTerminal.renders) {
        presentScreen(screen);
    } else if (gHold != kGivenBackForGood) {
        // A terminal without colour or cursor control takes the bytes as they are.
        writeAllToDisplay(gTerminal.displayFd, bytes.data(), bytes.size());
    }
}

}  // namespace platform
