// The keyboard of the browser build: the widget's keys, as the bytes a terminal sends (decoded by
// the platform's key decoder) or as PC keys the page gives directly (Ctrl-Break), queued until
// the line editor takes them; or, without the widget, the lines of standard input. Implements
// platform/keyboard.h; the entry points the host calls are below (extern "C").
#include <deque>
#include <vector>

#include <emscripten.h>

#include "browser/host.h"
#include "browser/widget.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/std_streams.h"
#include "platform/terminal.h"

namespace browser {

namespace {

struct WidgetKeys {
    platform::KeyDecoder decoder;  // UTF-8: typedCodes stays null
    std::deque<console::KeyEvent> keys;
    std::vector<std::uint8_t> bytes;  // the host puts the bytes of one key event here
    bool closed = false;              // the page has closed the keyboard
};

WidgetKeys gKeys;
console::KeySource gKeySource;
const console::ScreenConsole* gShownScreen = nullptr;

void showScreen() {
    platform::flushStdout();
    if (gShownScreen != nullptr) platform::presentScreen(*gShownScreen);
}

// Waits for the host until a key is queued; false when the keyboard is closed. The screen is
// shown before the wait and again after news that brought no key (a new size).
bool waitForKey() {
    while (gKeys.keys.empty()) {
        if (gKeys.closed) return false;
        showScreen();
        if (!hostWaitForInput()) gKeys.closed = true;
    }
    return true;
}

bool keyWaiting(void*) { return !gKeys.keys.empty(); }

console::KeyRead readKey(void*, console::KeyEvent& key) {
    if (gKeys.keys.empty()) return gKeys.closed ? console::KeyRead::End : console::KeyRead::Wait;
    key = gKeys.keys.front();
    gKeys.keys.pop_front();
    return console::KeyRead::Key;
}

bool waitKeys(void*) { return waitForKey(); }

}  // namespace

}  // namespace browser

// The entry points of the host.
extern "C" {

// Room for the bytes of one key event (the host copies them in, then calls aerocalcKeyBytes).
EMSCRIPTEN_KEEPALIVE std::uint8_t* aerocalcKeyBuffer(int count) {
    browser::gKeys.bytes.resize(static_cast<std::size_t>(count > 0 ? count : 1));
    return browser::gKeys.bytes.data();
}

// The widget's key event of `count` bytes (as a terminal sends them, UTF-8): decoded into keys.
// A sequence still open at the end of the event ends there: a widget delivers every key whole.
EMSCRIPTEN_KEEPALIVE void aerocalcKeyBytes(int count) {
    browser::WidgetKeys& k = browser::gKeys;
    console::KeyEvent out[platform::kMaxKeysPerByte];
    const std::size_t n = std::min(static_cast<std::size_t>(count > 0 ? count : 0), k.bytes.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int made = platform::decodeKeyByte(k.decoder, k.bytes[i], out);
        for (int j = 0; j < made; ++j) k.keys.push_back(out[j]);
    }
    if (platform::keySequencePending(k.decoder)) {
        const int made = platform::finishKeys(k.decoder, out);
        for (int j = 0; j < made; ++j) k.keys.push_back(out[j]);
    }
}

// A PC key the page gives as it is (Ctrl-Break: character 0, scan code 0).
EMSCRIPTEN_KEEPALIVE void aerocalcKey(int character, int scanCode) {
    browser::gKeys.keys.push_back(
        console::KeyEvent{static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scanCode)});
}

// The widget took a new size.
EMSCRIPTEN_KEEPALIVE void aerocalcResize(int width, int height) { browser::widgetResized(width, height); }

}  // extern "C"

namespace platform {

console::LineInput openKeyboard(const console::ScreenConsole& screen, console::Display* display) {
    browser::gShownScreen = &screen;
    if (screen.inputRedirected) return console::LineInput{nullptr, &standardInput(), display};
    browser::gKeySource =
        console::KeySource{browser::keyWaiting, browser::readKey, browser::waitKeys, nullptr};
    return console::LineInput{&browser::gKeySource, nullptr, display};
}

const console::KeySource& openTerminalKeys(int) { return browser::gKeySource; }

void flushKeyboard() {
    browser::gKeys.keys.clear();
    browser::gKeys.decoder.state = KeyDecoder::State::Ground;
}

void waitForAnyKey() {
    if (browser::gShownScreen == nullptr || browser::gShownScreen->inputRedirected) return;
    flushKeyboard();
    if (browser::waitForKey()) browser::gKeys.keys.pop_front();
}

}  // namespace platform
