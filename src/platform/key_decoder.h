// Bytes from a text terminal decoded into the keys of the PC keyboard: a character code and a
// scan code, as the line editor reads them. Pure: no input or output, so a sequence split across
// reads decodes the same as one read whole, and the waiting for the rest of a sequence is the
// caller's business (keySequencePending, finishKeys).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/key_source.h"
#include "console/scan_codes.h"

namespace platform {

// The character code of the bell key: what a typed character without a PC code gives.
constexpr std::uint8_t kBeepCharacter = 0x07;

// A key sequence that the terminal's entry names: its bytes (an Esc, then 1 to 15 bytes, none of
// them Esc) and the scan code of its key.
struct NamedKey {
    std::string bytes;
    std::uint8_t scanCode = 0;
};
constexpr std::size_t kMaxNamedKeyLength = 16;

struct KeyDecoder {
    enum class State : std::uint8_t { Ground, Escape, Csi, CsiBracket, Ss3, Utf8 };
    State state = State::Ground;
    // The PC codes of typed bytes 80h-FFh (-1: none, the byte beeps) when the terminal sends one
    // byte per character; null: the terminal sends UTF-8.
    const std::int16_t* typedCodes = nullptr;

    // Control sequence being read.
    static constexpr int kMaxParameters = 4;
    std::uint16_t parameters[kMaxParameters] = {};
    std::uint8_t parameterCount = 0;  // parameters started so far (a digit or ';' starts one)
    bool foreign = false;             // private marker, sub-parameter or intermediate byte seen

    // The sequences the terminal's entry names (none when null), decoded besides the built-in
    // ones: a sequence is taken when its last byte arrives while the built-in rules still read an
    // escape sequence, in place of what those rules would make of it.
    const NamedKey* namedKeys = nullptr;
    std::size_t namedKeyCount = 0;
    // The escape sequence being read, from its Esc (length 0: not followed).
    std::uint8_t sequence[kMaxNamedKeyLength] = {};
    std::uint8_t sequenceLength = 0;

    // UTF-8 character being read.
    char32_t codePoint = 0;
    std::uint8_t continuationsLeft = 0;
    std::uint8_t continuationsSeen = 0;
    std::uint8_t utf8Lead = 0;
};

// At most this many keys come out of one byte (a key cut short, then the byte's own key).
constexpr int kMaxKeysPerByte = 2;

// Decodes one byte; stores the keys it completes in out and returns their number (0 to 2).
int decodeKeyByte(KeyDecoder& decoder, std::uint8_t byte, console::KeyEvent* out);

// A sequence has begun and is not complete: the caller waits a little for its rest.
inline bool keySequencePending(const KeyDecoder& decoder) {
    return decoder.state != KeyDecoder::State::Ground;
}

// No more bytes came in time: ends the pending sequence (a lone Esc is the Esc key, ESC O is
// Alt-O, a cut-off control sequence is dropped, a cut-off UTF-8 character beeps). Returns the
// number of keys stored in out (0 or 1).
int finishKeys(KeyDecoder& decoder, console::KeyEvent* out);

}  // namespace platform
