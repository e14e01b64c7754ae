// The terminal key source over a pipe in place of the keyboard terminal.
#include "platform/keyboard.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "console/line_editor.h"
#include "console/scan_codes.h"

using namespace console;   // NOLINT(google-build-using-namespace)
using namespace platform;  // NOLINT(google-build-using-namespace)

namespace {

// Each test types into fds[1], and the key source reads from fds[0]. The source comes back as a
// reference and is not deleted here.
class TerminalKeysTest : public ::testing::Test {
  protected:
    int fds[2] = {-1, -1};

    KeySource* source = nullptr;

    void SetUp() override {
        ASSERT_EQ(pipe(fds), 0);
        source = &openTerminalKeys(fds[0]);
    }
    void TearDown() override {
        // A test that has closed the writing end itself sets it to -1, so that it is not closed a
        // second time.
        if (fds[1] >= 0) close(fds[1]);
        close(fds[0]);
    }

    void send(const std::string& bytes) const {
        ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    bool waiting() const { return source->waiting(); }
    // The next key; the test has sent it, or sends it while the key source waits.
    KeyEvent next() const {
        KeyEvent k;
        // Wait means that no whole key is there yet. If the wait fails, End leaves the loop and
        // fails the expectation.
        KeyRead got = source->read(k);
        while (got == KeyRead::Wait) got = source->wait() ? source->read(k) : KeyRead::End;
        EXPECT_EQ(got, KeyRead::Key);
        return k;
    }
    // Bytes can be in two places: poll sees those still in the pipe, waiting() the keys already
    // taken from it.
    bool nothingLeft() const {
        pollfd p{fds[0], POLLIN, 0};
        return poll(&p, 1, 0) == 0 && !waiting();
    }
};

bool same(KeyEvent k, int character, int scanCode) {
    return k.character == character && k.scanCode == scanCode;
}

TEST_F(TerminalKeysTest, KeysBehindKeysInOneRead) {
    EXPECT_FALSE(waiting());
    send("ab\x1b[D\x7f");
    EXPECT_TRUE(waiting());
    EXPECT_TRUE(same(next(), 'a', 0));
    EXPECT_TRUE(same(next(), 'b', 0));
    EXPECT_TRUE(same(next(), 0, scan::kLeft));
    EXPECT_TRUE(waiting());
    EXPECT_TRUE(same(next(), 8, 0));
    EXPECT_FALSE(waiting());
}

TEST_F(TerminalKeysTest, SequenceSplitAcrossReads) {
    send("x\x1b[1;");
    EXPECT_TRUE(same(next(), 'x', 0));
    EXPECT_FALSE(waiting());  // half a sequence is no key yet
    send("5C");
    EXPECT_TRUE(waiting());
    EXPECT_TRUE(same(next(), 0, scan::kCtrlRight));
}

TEST_F(TerminalKeysTest, LoneEscIsTheEscKey) {
    send("\x1b");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(same(next(), 27, 0));
    // The key source has to give the rest of a sequence time to arrive before it takes Esc for a
    // key.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));
    send("\x1bx");
    EXPECT_TRUE(same(next(), 0, scan::altLetter('x')));
}

TEST_F(TerminalKeysTest, PasteOfTenKilobytesIsReadWhole) {
    std::string paste;
    // The digits repeat in order, so a lost or doubled byte shows at its place. Nobody reads
    // during the send, so the pipe must hold all 10240 bytes.
    for (int i = 0; i < 10240; ++i) paste += static_cast<char>('0' + i % 10);
    send(paste);
    for (std::size_t i = 0; i < paste.size(); ++i) {
        ASSERT_TRUE(waiting()) << i;
        ASSERT_TRUE(same(next(), paste[i], 0)) << i;
    }
    EXPECT_FALSE(waiting());
}

TEST_F(TerminalKeysTest, FlushDropsTypedAheadKeysAndPartSequences) {
    send("xyz\x1b[1");
    EXPECT_TRUE(same(next(), 'x', 0));
    // The Esc [1 must go too: left in the decoder, it would join the 5~ sent next into Esc [15~,
    // which is F5.
    flushKeyboard();
    EXPECT_FALSE(waiting());
    send("5~q");  // the rest of the dropped sequence is no key: "5~q" reads as typed
    EXPECT_TRUE(same(next(), '5', 0));
    EXPECT_TRUE(same(next(), '~', 0));
    EXPECT_TRUE(same(next(), 'q', 0));
}

TEST_F(TerminalKeysTest, WaitForAnyKeyConsumesAWholeSequence) {
    const console::ScreenConsole screen;
    // The bar marks the pause between two writes; with nothing behind it there is only one.
    for (const char* parts : {"\x1b[1|5~", "\x03|", "\x1b|"}) {
        const std::string p(parts);
        const std::string first = p.substr(0, p.find('|'));
        const std::string rest = p.substr(p.find('|') + 1);
        // waitForAnyKey blocks this thread, so another one types. It is joined before the check,
        // when all its bytes have been sent.
        std::thread typist([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            send(first);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (!rest.empty()) send(rest);
        });
        waitForAnyKey(screen);
        typist.join();
        EXPECT_TRUE(nothingLeft()) << parts;
    }
}

TEST_F(TerminalKeysTest, KeyboardGoneEndsReading) {
    // With the only writing end closed, the pipe reports end of file, which the source tells
    // through wait() and not through read().
    close(fds[1]);
    fds[1] = -1;
    KeyEvent k;
    EXPECT_EQ(source->read(k), KeyRead::Wait);  // nothing typed: the user is waited for
    EXPECT_FALSE(source->wait());
}

}  // namespace
