// The keyboard of the browser build: the widget's keys, as the bytes a terminal sends (decoded by
// the platform's key decoder) or as PC keys the page gives directly (Ctrl-Break), and the widget's
// changes of size, queued in order until the line editor takes them; or, without the widget, the
// lines of standard input. The entry points the host calls are below (extern "C").
#include "browser/keys.h"

#include <algorithm>
#include <deque>
#include <vector>

#include <emscripten.h>

#include "browser/host.h"
#include "browser/widget.h"
#include "platform/key_decoder.h"
#include "platform/std_streams.h"

namespace browser {

namespace {

// A key, or the widget's new size (in the event's width and height).
struct Queued {
    console::KeyRead kind = console::KeyRead::Key;
    console::KeyEvent event;
};

struct WidgetKeys {
    platform::KeyDecoder decoder;  // UTF-8: typedCodes stays null
    std::deque<Queued> queue;
    std::vector<std::uint8_t> bytes;  // the host puts the bytes of one key event here
    bool closed = false;              // the page has closed the keyboard
};

WidgetKeys gKeys;

void pushKey(const console::KeyEvent& key) { gKeys.queue.push_back(Queued{console::KeyRead::Key, key}); }

// A new size replaces one not yet taken: the editor lays its line out once, at the last size.
void pushSize(int width, int height) {
    Queued size{console::KeyRead::Resized, console::KeyEvent{}};
    size.event.width = std::clamp(width, 1, console::kMaxScreenWidth);
    size.event.height = std::clamp(height, 2, console::kMaxScreenHeight);
    if (!gKeys.queue.empty() && gKeys.queue.back().kind == console::KeyRead::Resized) {
        gKeys.queue.back() = size;
    } else {
        gKeys.queue.push_back(size);
    }
}

console::KeyRead takeQueued(console::KeyEvent& key) {
    WidgetKeys& k = gKeys;
    if (k.queue.empty()) return k.closed ? console::KeyRead::End : console::KeyRead::Wait;
    const Queued next = k.queue.front();
    k.queue.pop_front();
    key = next.event;
    if (next.kind == console::KeyRead::Resized) widgetSizeTaken();
    return next.kind;
}

// Waits for the host until it has news (keys typed, a new size); false when the keyboard is
// closed. The one wait of the program.
bool waitForNews() {
    if (gKeys.closed) return false;
    platform::flushStdout();
    if (!hostWaitForInput()) gKeys.closed = true;
    return !gKeys.queue.empty() || !gKeys.closed;
}

// The widget's keys as the line editor's key source.
class WidgetKeySource final : public console::KeySource {
  public:
    bool waiting() override { return !gKeys.queue.empty(); }
    console::KeyRead read(console::KeyEvent& key) override { return takeQueued(key); }
    bool wait() override { return waitForNews(); }
};

}  // namespace

console::LineInput openWidgetLines(const console::ScreenConsole& screen, console::Display* display) {
    if (screen.inputRedirected()) return console::LineInput{nullptr, &platform::standardInput(), display};
    static WidgetKeySource keys;
    return console::LineInput{&keys, nullptr, display};
}

void flushWidgetKeys() {
    // Keys typed ahead go; a size not yet taken stays (the screen has yet to follow it).
    std::erase_if(gKeys.queue, [](const Queued& q) { return q.kind == console::KeyRead::Key; });
    gKeys.decoder.state = platform::KeyDecoder::State::Ground;
}

void waitForAnyWidgetKey(const console::ScreenConsole& screen) {
    if (screen.inputRedirected()) return;
    flushWidgetKeys();
    // Any key; the screen is shown while it waits (at the size it has: no line is laid out here).
    console::KeyEvent key;
    for (;;) {
        const console::KeyRead got = takeQueued(key);
        if (got == console::KeyRead::Key || got == console::KeyRead::End) return;
        presentOnWidget(screen);
        if (got == console::KeyRead::Wait && !waitForNews()) return;
    }
}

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
        for (int j = 0; j < made; ++j) browser::pushKey(out[j]);
    }
    if (platform::keySequencePending(k.decoder)) {
        const int made = platform::finishKeys(k.decoder, out);
        for (int j = 0; j < made; ++j) browser::pushKey(out[j]);
    }
}

// A PC key the page gives as it is (Ctrl-Break: character 0, scan code 0).
EMSCRIPTEN_KEEPALIVE void aerocalcKey(int character, int scanCode) {
    console::KeyEvent key;
    key.character = static_cast<std::uint8_t>(character);
    key.scanCode = static_cast<std::uint8_t>(scanCode);
    browser::pushKey(key);
}

// The widget took a new size: the renderer takes it, and the size reaches the core as an event of
// the keys, in order with them.
EMSCRIPTEN_KEEPALIVE void aerocalcResize(int width, int height) {
    browser::widgetResized(width, height);
    browser::pushSize(width, height);
}

}  // extern "C"
