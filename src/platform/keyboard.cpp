// Keys from the terminal: bytes read in blocks from the keyboard terminal and decoded into PC
// keys; or, when standard input is redirected, its lines.
#include "platform/keyboard.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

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
};

TerminalKeys gKeyboard;
console::KeySource gKeySource;
// The screen shown again when a wait is interrupted (a window resize) and before the end
// prompt's wait.
const console::ScreenConsole* gShownScreen = nullptr;

void showScreenAgain() {
    if (gShownScreen != nullptr) presentScreen(*gShownScreen);
}

// Waits until the keyboard has bytes: timeoutMs < 0 waits without limit (standard output is
// flushed first). Returns false at the timeout.
bool waitForBytes(TerminalKeys& t, int timeoutMs) {
    if (timeoutMs < 0) flushStdout();
    for (;;) {
        pollfd p[2] = {{t.fd, POLLIN, 0}, {terminalWakeFd(), POLLIN, 0}};
        const int r = poll(p, p[1].fd >= 0 ? 2 : 1, timeoutMs);
        if (r > 0 && p[0].revents != 0) return true;
        if (r == 0) return false;
        if (r < 0 && errno != EINTR) return true;  // let read report the failure
        showScreenAgain();                         // a window resize, a continue after a stop
    }
}

// Reads one block; false when the keyboard is gone (end of file or a read failure).
bool readBlock(TerminalKeys& t) {
    for (;;) {
        const ssize_t n = read(t.fd, t.bytes, sizeof t.bytes);
        if (n > 0) {
            t.next = 0;
            t.end = static_cast<std::size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR) {
            showScreenAgain();
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            flushStdout();
            showScreenAgain();
            waitForBytes(t, -1);
            continue;
        }
        return false;
    }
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
    for (;;) {
        if (decodeBuffered(t)) {
            key = t.keys[t.keyNext++];
            return console::KeyRead::Key;
        }
        if (!keySequencePending(t.decoder)) return console::KeyRead::Wait;
        if (!waitForBytes(t, kSequenceWaitMs)) {
            t.keyNext = 0;
            t.keyEnd = finishKeys(t.decoder, t.keys);
            continue;
        }
        if (!readBlock(t)) return console::KeyRead::End;
    }
}

// Waits until the user types; false when the keyboard is gone.
bool waitForKeys(TerminalKeys& t) {
    waitForBytes(t, -1);
    return readBlock(t);
}

bool terminalKeyWaiting(void* context) {
    auto& t = *static_cast<TerminalKeys*>(context);
    for (;;) {
        if (decodeBuffered(t)) return true;
        pollfd p{t.fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) return false;
        if (!readBlock(t)) return false;
    }
}

console::KeyRead readTerminalKey(void* context, console::KeyEvent& key) {
    return nextTerminalKey(*static_cast<TerminalKeys*>(context), key);
}

bool waitTerminalKeys(void* context) { return waitForKeys(*static_cast<TerminalKeys*>(context)); }

void dropTerminalKeys(TerminalKeys& t) {
    t.next = t.end = 0;
    t.keyNext = t.keyEnd = 0;
    t.decoder.state = KeyDecoder::State::Ground;
}

}  // namespace

console::LineInput openKeyboard(const console::ScreenConsole& screen, console::Display* display) {
    gShownScreen = &screen;
    const int fd = screen.inputRedirected ? -1 : keyboardFd();
    if (fd < 0) {
        gKeyboard.fd = -1;
        return console::LineInput{nullptr, &standardInput(), display};
    }
    return console::LineInput{&openTerminalKeys(fd, terminalNamedKeys()), nullptr, display};
}

const console::KeySource& openTerminalKeys(int fd, std::span<const NamedKey> namedKeys) {
    gKeyboard.fd = fd;
    dropTerminalKeys(gKeyboard);
    gKeyboard.decoder.namedKeys = namedKeys.data();
    gKeyboard.decoder.namedKeyCount = namedKeys.size();
    const Charset& set = localeCharset();
    gKeyboard.decoder.typedCodes = set.kind == Charset::Kind::Utf8 ? nullptr : set.typedCode;
    gKeySource = console::KeySource{terminalKeyWaiting, readTerminalKey, waitTerminalKeys, &gKeyboard};
    return gKeySource;
}

void flushKeyboard() {
    TerminalKeys& t = gKeyboard;
    if (t.fd < 0) return;
    dropTerminalKeys(t);
    tcflush(t.fd, TCIFLUSH);
    for (;;) {  // whatever arrived meanwhile
        pollfd p{t.fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || (p.revents & POLLIN) == 0) break;
        if (read(t.fd, t.bytes, sizeof t.bytes) <= 0) break;
    }
    t.next = t.end = 0;
}

void waitForAnyKey() {
    TerminalKeys& t = gKeyboard;
    if (t.fd < 0) return;
    flushKeyboard();
    // Any key, Ctrl-C included, its whole sequence consumed; the screen is shown while it waits.
    console::KeyEvent key;
    while (nextTerminalKey(t, key) == console::KeyRead::Wait) {
        flushStdout();
        showScreenAgain();
        if (!waitForKeys(t)) return;
    }
}

}  // namespace platform
