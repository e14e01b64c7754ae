// Any bytes from a terminal decode into at most two keys per byte, the same keys however the bytes
// are split into reads, never the Ctrl-Break pair (the terminal has no such key), and nothing is
// left pending once the wait for the rest of a sequence has run out.
//
// The first byte: bit 0 chooses UTF-8 (set) or single-byte characters, bit 1 a set of sequences
// named by a terminal's entry besides the built-in ones; the second byte is where the bytes are
// split into two reads. The rest are the bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/charset.h"
#include "platform/key_decoder.h"

using namespace console;   // NOLINT(google-build-using-namespace)
using namespace platform;  // NOLINT(google-build-using-namespace)

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void feed(KeyDecoder& d, const std::uint8_t* bytes, std::size_t count, std::vector<KeyEvent>& keys) {
    for (std::size_t i = 0; i < count; ++i) {
        KeyEvent out[kMaxKeysPerByte + 1];
        const int n = decodeKeyByte(d, bytes[i], out);
        check(n >= 0 && n <= kMaxKeysPerByte);
        for (int k = 0; k < n; ++k) {
            check(out[k].character != 0 || out[k].scanCode != 0);
            check(out[k].character == 0 || out[k].scanCode == 0);
            keys.push_back(out[k]);
        }
    }
}

void finish(KeyDecoder& d, std::vector<KeyEvent>& keys) {
    KeyEvent out[kMaxKeysPerByte + 1];
    const int n = finishKeys(d, out);
    check(n >= 0 && n <= 1);
    for (int k = 0; k < n; ++k) keys.push_back(out[k]);
    check(!keySequencePending(d));
}

// Sequences of the kinds that entries name: some that the built-in rules read otherwise, one
// that they read the same, a long one and a two-byte one.
const std::vector<NamedKey> kNamedKeys = {
    {"\x1b[4h", scan::kIns},
    {"\x1b[P", scan::kDel},
    {"\x1b[J", scan::kCtrlEnd},
    {"\x1b[2~", scan::kIns},
    {"\x1b[1;2;3;4;5;6;78", scan::kHome},
    {"\x1b\t", scan::kShiftTab},
    {"\x1bOw", scan::kHome},
};

bool same(const std::vector<KeyEvent>& a, const std::vector<KeyEvent>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].character != b[i].character || a[i].scanCode != b[i].scanCode) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    static const Charset latin1 = makeCharset("ISO-8859-1");
    const std::int16_t* typedCodes = (data[0] & 1u) != 0 ? nullptr : latin1.typedCode;
    const std::uint8_t* bytes = data + 2;
    const std::size_t count = size - 2;
    const std::size_t cut = count == 0 ? 0 : data[1] % (count + 1);

    const bool named = (data[0] & 2u) != 0;
    KeyDecoder whole;
    whole.typedCodes = typedCodes;
    if (named) {
        whole.namedKeys = kNamedKeys.data();
        whole.namedKeyCount = kNamedKeys.size();
    }
    std::vector<KeyEvent> wholeKeys;
    feed(whole, bytes, count, wholeKeys);
    finish(whole, wholeKeys);
    check(wholeKeys.size() <= 2 * count + 1);

    KeyDecoder split;
    split.typedCodes = typedCodes;
    split.namedKeys = whole.namedKeys;
    split.namedKeyCount = whole.namedKeyCount;
    std::vector<KeyEvent> splitKeys;
    feed(split, bytes, cut, splitKeys);
    feed(split, bytes + cut, count - cut, splitKeys);
    finish(split, splitKeys);
    check(same(wholeKeys, splitKeys));
    return 0;
}
