// Keys from the terminal: bytes read in blocks from the keyboard terminal and decoded into PC
// keys; or, when standard input is redirected, its lines.
#include "platform/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/charset.h"
#include "platform/key_decoder.h"
#include "platform/std_streams.h"
#include "platform/terminal.h"

namespace platform {

namespace {

// How long the rest of an escape sequence may take to arrive before the Esc stands alone.
constexpr int kSequenceWaitMs = 50;
constexpr std::size_t kReadBlock = 4096;

struct TerminalKeys {
    int fd = -1;
    KeyDecoder decoder;
    std::uint8_t bytes[kReadBlock] = {};
    std::size_t next = 0;  // bytes[next..end) are read but not yet decoded
    std::size_t end = 0;
    console::KeyEvent keys[kMaxKeysPerByte] = {};
    int keyNext = 0;  // keys[keyNext..keyEnd) are decoded but not yet taken
    int keyEnd = 0;
    // Bytes still to read that were typed while the program was stopped, in the terminal's
    // normal settings; whether those turned a carriage return into a line feed.
    std::size_t typedInNormalSettings = 0;
    bool returnReadAsLineFeed = false;
};

TerminalKeys gKeyboard;

// What the wait for bytes found: bytes to read, the timeout, or something that happened to the
// terminal (a window resize, a continue after a stop), for the key source to hand on.
enum class Woken : std::uint8_t { Bytes, Timeout, Terminal };

// Waits until the keyboard has bytes or the terminal has news: timeoutMs < 0 waits without limit
// (standard output is flushed first).
Woken waitForBytes(TerminalKeys& t, int timeoutMs) {
    if (heldKeysWaiting()) return Woken::Bytes;
    if (timeoutMs < 0) flushStdout();
    for (;;) {
        pollfd p[2] = {{t.fd, POLLIN, 0}, {terminalWakeFd(), POLLIN, 0}};
        const int r = poll(p, p[1].fd >= 0 ? 2 : 1, timeoutMs);
        if (r > 0 && p[1].fd >= 0 && p[1].revents != 0) return Woken::Terminal;
        if (r > 0 && p[0].revents != 0) return Woken::Bytes;
        if (r == 0) return Woken::Timeout;
        if (r < 0 && errno != EINTR) return Woken::Bytes;  // let read report the failure
        if (r < 0) return Woken::Terminal;                 // a signal: perhaps news
    }
}

// The bytes typed while stopped reach the line as typed: a carriage return that the normal
// settings turned into a line feed ends the line again.
void undoNormalSettings(TerminalKeys& t) {
    const std::size_t count = std::min(t.typedInNormalSettings, t.end);
    if (t.returnReadAsLineFeed) {
        for (std::size_t i = 0; i < count; ++i) {
            if (t.bytes[i] == '\n') t.bytes[i] = '\r';
        }
    }
    t.typedInNormalSettings -= count;
}

// Reads one block; false when the keyboard is gone (end of file or a read failure).
bool readBlock(TerminalKeys& t) {
    if (const std::size_t held = takeHeldKeys(t.bytes, sizeof t.bytes); held > 0) {
        t.next = 0;
        t.end = held;
        return true;
    }
    for (;;) {
        const ssize_t n = read(t.fd, t.bytes, sizeof t.bytes);
        if (n > 0) {
            t.next = 0;
            t.end = dropLateCursorReport(t.bytes, static_cast<std::size_t>(n));
            if (t.typedInNormalSettings > 0) undoNormalSettings(t);
            return true;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            flushStdout();
            waitForBytes(t, -1);
            continue;
        }
        return false;
    }
}

// An event of the terminal for the core, when there is one.
bool takeEvent(TerminalKeys& t, console::KeyEvent& key, console::KeyRead& read) {
    const TerminalEvent event = takeTerminalEvent();
    if (event.kind == TerminalEvent::Kind::None) return false;
    if (event.kind == TerminalEvent::Kind::Continued) {
        const TypedWhileStopped typed = takeTypedWhileStopped();
        t.typedInNormalSettings = typed.bytes;
        t.returnReadAsLineFeed = typed.returnReadAsLineFeed;
        read = console::KeyRead::Continued;
        return true;
    }
    key = console::KeyEvent{};
    key.width = event.width;
    key.height = event.height;
    key.rowsBack = event.rowsBack;
    read = console::KeyRead::Resized;
    return true;
}

// Decodes buffered bytes until a key comes out or the buffer is empty.
bool decodeBuffered(TerminalKeys& t) {
    while (t.keyNext == t.keyEnd && t.next < t.end) {
        t.keyNext = 0;
        t.keyEnd = decodeKeyByte(t.decoder, t.bytes[t.next++], t.keys);
    }
    return t.keyNext < t.keyEnd;
}

// The next key without waiting for the user: only the rest of a key sequence that has begun is
// waited for, a moment.
console::KeyRead nextTerminalKey(TerminalKeys& t, console::KeyEvent& key) {
    if (console::KeyRead event{}; terminalEventPending() && takeEvent(t, key, event)) return event;
    for (;;) {
        if (decodeBuffered(t)) {
            key = t.keys[t.keyNext++];
            return console::KeyRead::Key;
        }
        if (!keySequencePending(t.decoder)) return console::KeyRead::Wait;
        if (waitForBytes(t, kSequenceWaitMs) == Woken::Timeout) {
            t.keyNext = 0;
            t.keyEnd = finishKeys(t.decoder, t.keys);
            continue;
        }
        if (!readBlock(t)) return console::KeyRead::End;
    }
}

// Waits until the user types or the terminal has news; false when the keyboard is gone.
bool waitForKeys(TerminalKeys& t) {
    if (waitForBytes(t, -1) == Woken::Terminal) return true;
    return readBlock(t);
}

// The keys of the terminal as the line editor's key source.
class TerminalKeySource final : public console::KeySource {
  public:
    bool waiting() override {
        TerminalKeys& t = gKeyboard;
        if (terminalEventPending()) return false;  // the event is read first
        for (;;) {
            if (decodeBuffered(t)) return true;
            pollfd p{t.fd, POLLIN, 0};
            if (!heldKeysWaiting() && poll(&p, 1, 0) <= 0) return false;
            if (!readBlock(t)) return false;
        }
    }
    console::KeyRead read(console::KeyEvent& key) override { return nextTerminalKey(gKeyboard, key); }
    bool wait() override { return waitForKeys(gKeyboard); }
};

void dropTerminalKeys(TerminalKeys& t) {
    t.next = t.end = 0;
    t.keyNext = t.keyEnd = 0;
    t.decoder.state = KeyDecoder::State::Ground;
}

}  // namespace

console::LineInput openKeyboard(const console::ScreenConsole& screen, console::Display* display) {
    const int fd = screen.inputRedirected() ? -1 : keyboardFd();
    if (fd < 0) {
        gKeyboard.fd = -1;
        return console::LineInput{nullptr, &standardInput(), display};
    }
    return console::LineInput{&openTerminalKeys(fd, terminalNamedKeys()), nullptr, display};
}

console::KeySource& openTerminalKeys(int fd, std::span<const NamedKey> namedKeys) {
    gKeyboard.fd = fd;
    dropTerminalKeys(gKeyboard);
    gKeyboard.decoder.namedKeys = namedKeys.data();
    gKeyboard.decoder.namedKeyCount = namedKeys.size();
    const Charset& set = localeCharset();
    gKeyboard.decoder.typedCodes = set.kind == Charset::Kind::Utf8 ? nullptr : set.typedCode;
    static TerminalKeySource source;
    return source;
}

void flushKeyboard() {
    TerminalKeys& t = gKeyboard;
    if (t.fd < 0) return;
    dropTerminalKeys(t);
    dropHeldKeys();
    tcflush(t.fd, TCIFLUSH);
    for (;;) {  // whatever arrived meanwhile
        pollfd p{t.fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) break;
        if (read(t.fd, t.bytes, sizeof t.bytes) <= 0) break;
    }
    t.next = t.end = 0;
}

void waitForAnyKey(const console::ScreenConsole& screen) {
    TerminalKeys& t = gKeyboard;
    if (t.fd < 0) return;
    flushKeyboard();
    // Any key, Ctrl-C included, its whole sequence consumed; the screen is shown while it waits
    // (at the size it has: no line is laid out here).
    console::KeyEvent key;
    for (;;) {
        const console::KeyRead got = nextTerminalKey(t, key);
        if (got == console::KeyRead::Key || got == console::KeyRead::End) return;
        flushStdout();
        presentScreen(screen);
        if (got == console::KeyRead::Wait && !waitForKeys(t)) return;
    }
}

}  // namespace platform
