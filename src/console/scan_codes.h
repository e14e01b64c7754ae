// The scan codes of the PC keyboard's extended keys: what a key gives with character code 0, as
// the line editor reads it. The one list of them: the key decoders of the platforms give these,
// the editor acts on them.
#pragma once

#include <cstdint>

namespace console::scan {

constexpr std::uint8_t kCtrlBreak = 0x00;  // with character code 0 as well
constexpr std::uint8_t kAltEsc = 0x01;
constexpr std::uint8_t kCtrl2 = 0x03;  // Ctrl-2, Ctrl-@, Ctrl-Space: the NUL key
constexpr std::uint8_t kAltBackspace = 0x0E;
constexpr std::uint8_t kShiftTab = 0x0F;
constexpr std::uint8_t kAltQ = 0x10;  // Alt-Q to Alt-P: the top letter row, 10h to 19h
constexpr std::uint8_t kAltP = 0x19;
constexpr std::uint8_t kAltLeftBracket = 0x1A;
constexpr std::uint8_t kAltRightBracket = 0x1B;
constexpr std::uint8_t kAltEnter = 0x1C;
constexpr std::uint8_t kAltA = 0x1E;  // Alt-A to Alt-L: the middle letter row, 1Eh to 26h
constexpr std::uint8_t kAltL = 0x26;
constexpr std::uint8_t kAltSemicolon = 0x27;
constexpr std::uint8_t kAltQuote = 0x28;
constexpr std::uint8_t kAltBackquote = 0x29;
constexpr std::uint8_t kAltBackslash = 0x2B;
constexpr std::uint8_t kAltZ = 0x2C;  // Alt-Z to Alt-M: the bottom letter row, 2Ch to 32h
constexpr std::uint8_t kAltM = 0x32;
constexpr std::uint8_t kAltComma = 0x33;
constexpr std::uint8_t kAltPeriod = 0x34;
constexpr std::uint8_t kAltSlash = 0x35;
constexpr std::uint8_t kF1 = 0x3B;  // F1 to F10: 3Bh to 44h
constexpr std::uint8_t kF10 = 0x44;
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
constexpr std::uint8_t kShiftF1 = 0x54;  // Shift-F1 to Shift-F10: 54h to 5Dh
constexpr std::uint8_t kShiftF10 = 0x5D;
constexpr std::uint8_t kCtrlF1 = 0x5E;  // Ctrl-F1 to Ctrl-F10: 5Eh to 67h
constexpr std::uint8_t kCtrlF10 = 0x67;
constexpr std::uint8_t kAltF1 = 0x68;  // Alt-F1 to Alt-F10: 68h to 71h
constexpr std::uint8_t kAltF10 = 0x71;
constexpr std::uint8_t kCtrlPrtSc = 0x72;
constexpr std::uint8_t kCtrlLeft = 0x73;
constexpr std::uint8_t kCtrlRight = 0x74;
constexpr std::uint8_t kCtrlEnd = 0x75;
constexpr std::uint8_t kCtrlPgDn = 0x76;
constexpr std::uint8_t kCtrlHome = 0x77;
constexpr std::uint8_t kAlt1 = 0x78;  // Alt-1 to Alt-9, Alt-0, Alt--, Alt-=: 78h to 83h
constexpr std::uint8_t kAlt0 = 0x81;
constexpr std::uint8_t kAltMinus = 0x82;
constexpr std::uint8_t kAltEquals = 0x83;
constexpr std::uint8_t kCtrlPgUp = 0x84;
constexpr std::uint8_t kF11 = 0x85;
constexpr std::uint8_t kF12 = 0x86;
constexpr std::uint8_t kShiftF11 = 0x87;
constexpr std::uint8_t kShiftF12 = 0x88;
constexpr std::uint8_t kCtrlF11 = 0x89;
constexpr std::uint8_t kCtrlF12 = 0x8A;
constexpr std::uint8_t kAltF11 = 0x8B;
constexpr std::uint8_t kAltF12 = 0x8C;
constexpr std::uint8_t kCtrlUp = 0x8D;
constexpr std::uint8_t kCtrlDown = 0x91;
constexpr std::uint8_t kCtrlIns = 0x92;
constexpr std::uint8_t kCtrlDel = 0x93;
constexpr std::uint8_t kAltHome = 0x97;
constexpr std::uint8_t kAltUp = 0x98;
constexpr std::uint8_t kAltPgUp = 0x99;
constexpr std::uint8_t kAltLeft = 0x9B;
constexpr std::uint8_t kAltRight = 0x9D;
constexpr std::uint8_t kAltEnd = 0x9F;
constexpr std::uint8_t kAltDown = 0xA0;
constexpr std::uint8_t kAltPgDn = 0xA1;
constexpr std::uint8_t kAltIns = 0xA2;
constexpr std::uint8_t kAltDel = 0xA3;
constexpr std::uint8_t kAltTab = 0xA5;

// The scan code of Alt with a letter key (either case); 0 for any other byte.
constexpr std::uint8_t altLetter(char letter) {
    constexpr std::uint8_t kLetters[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // a-m
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // n-z
    };
    if (letter >= 'a' && letter <= 'z') return kLetters[letter - 'a'];
    if (letter >= 'A' && letter <= 'Z') return kLetters[letter - 'A'];
    return 0;
}

// The function keys F1 to F12, and their forms with Shift, Ctrl and Alt; n from 1 to 12.
constexpr std::uint8_t functionKey(int n) {
    return static_cast<std::uint8_t>(n <= 10 ? kF1 + (n - 1) : kF11 + (n - 11));
}
constexpr std::uint8_t shiftFunctionKey(int n) {
    return static_cast<std::uint8_t>(n <= 10 ? kShiftF1 + (n - 1) : kShiftF11 + (n - 11));
}
constexpr std::uint8_t ctrlFunctionKey(int n) {
    return static_cast<std::uint8_t>(n <= 10 ? kCtrlF1 + (n - 1) : kCtrlF11 + (n - 11));
}
constexpr std::uint8_t altFunctionKey(int n) {
    return static_cast<std::uint8_t>(n <= 10 ? kAltF1 + (n - 1) : kAltF11 + (n - 11));
}

}  // namespace console::scan
