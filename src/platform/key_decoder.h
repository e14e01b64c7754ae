// Bytes from a text terminal decoded into the keys of the PC keyboard: a character code and a
// scan code, as the line editor reads them. Pure: no input or output, so a sequence split across
// reads decodes the same as one read whole, and the waiting for the rest of a sequence is the
// caller's business (keySequencePending, finishKeys).
#pragma once

#include <cstdint>

#include "console/key_source.h"

namespace platform {

// Scan codes of the extended keys this decoder gives.
namespace scan {
constexpr std::uint8_t kCtrl2 = 0x03;
constexpr std::uint8_t kAltBackspace = 0x0E;
constexpr std::uint8_t kShiftTab = 0x0F;
constexpr std::uint8_t kAltEnter = 0x1C;
constexpr std::uint8_t kF1 = 0x3B;  // F1 to F10: 3Bh to 44h
constexpr std::uint8_t kHome = 0x47;
constexpr std::uint8_t kUp = 0x48;
constexpr std::uint8_t kPgUp = 0x49;
constexpr std::uint8_t kLeft = 0x4B;
constexpr std::uint8_t kRight = 0x4D;
constexpr std::uint8_t kEnd = 0x4F;
constexpr std::uint8_t kDown = 0x50;
constexpr std::uint8_t kPgDn = 0x51;
constexpr std::uint8_t kIns = 0x52;
constexpr std::uint8_t kDel = 0x53;
constexpr std::uint8_t kShiftF1 = 0x54;
constexpr std::uint8_t kCtrlF1 = 0x5E;
constexpr std::uint8_t kAltF1 = 0x68;
constexpr std::uint8_t kCtrlLeft = 0x73;
constexpr std::uint8_t kCtrlRight = 0x74;
constexpr std::uint8_t kCtrlEnd = 0x75;
constexpr std::uint8_t kCtrlPgDn = 0x76;
constexpr std::uint8_t kCtrlHome = 0x77;
constexpr std::uint8_t kAlt1 = 0x78;  // Alt-1 .. Alt-0, Alt--, Alt-=: 78h to 83h
constexpr std::uint8_t kCtrlPgUp = 0x84;
constexpr std::uint8_t kF11 = 0x85;
constexpr std::uint8_t kF12 = 0x86;
constexpr std::uint8_t kShiftF11 = 0x87;
constexpr std::uint8_t kShiftF12 = 0x88;
constexpr std::uint8_t kCtrlF11 = 0x89;
constexpr std::uint8_t kCtrlF12 = 0x8A;
constexpr std::uint8_t kAltF11 = 0x8B;
constexpr std::uint8_t kAltF12 = 0x8C;
constexpr std::uint8_t kAltTab = 0xA5;
}  // namespace scan

// The character code of the bell key: what a typed character without a PC code gives.
constexpr std::uint8_t kBeepCharacter = 0x07;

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
