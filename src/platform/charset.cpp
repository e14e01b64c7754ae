#include "platform/charset.h"

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <string>

#include <iconv.h>
#include <langinfo.h>

#include "platform/cp437.h"

namespace platform {

namespace {

// The name without case, '-' and '_': "UTF-8", "utf8" and "UTF_8" are one name.
std::string folded(const char* name) {
    std::string out;
    for (const char* p = name; *p != '\0'; ++p) {
        const char c = *p;
        if (c == '-' || c == '_') continue;
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
    }
    return out;
}

bool printableAscii(std::uint8_t byte) { return byte >= 0x20 && byte < 0x7F; }

// A code point as the four bytes of UTF-32LE, and back (the same on every byte order).
void toUtf32le(char32_t c, char (&out)[4]) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((c >> (8 * i)) & 0xFFu);
}

char32_t fromUtf32le(const char (&in)[4]) {
    char32_t c = 0;
    for (int i = 3; i >= 0; --i) c = (c << 8) | static_cast<unsigned char>(in[i]);
    return c;
}

// One conversion descriptor, closed at the end of its scope.
class Converter {
  public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return reinterpret_cast<std::intptr_t>(cd_) != -1; }

    // Converts the whole input; returns the number of output bytes, or -1 with errno set.
    long convert(const char* in, std::size_t inLength, char* out, std::size_t outCapacity) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // the initial shift state
        char* inPointer = const_cast<char*>(in);
        char* outPointer = out;
        std::size_t inLeft = inLength;
        std::size_t outLeft = outCapacity;
        if (iconv(cd_, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1)) return -1;
        if (iconv(cd_, nullptr, nullptr, &outPointer, &outLeft) == static_cast<std::size_t>(-1)) return -1;
        return static_cast<long>(outCapacity - outLeft);
    }

  private:
    iconv_t cd_;
};

void setGlyph(Charset& set, int code, const char* bytes, int length) {
    std::memcpy(set.glyph[code], bytes, static_cast<std::size_t>(length));
    set.glyphLength[code] = static_cast<std::uint8_t>(length);
}

void fillAscii(Charset& set) {
    set.kind = Charset::Kind::Ascii;
    for (int code = 0; code < 256; ++code) {
        const char c = asciiStandIn(static_cast<std::uint8_t>(code));
        setGlyph(set, code, &c, 1);
        set.typedCode[code] = -1;
    }
}

// An 8-bit set through iconv: false when the set is not one (unknown, not ASCII below 80h, or of
// several bytes per character).
bool fillEightBit(Charset& set, const char* codeset) {
    Converter decode("UTF-32LE", codeset);
    Converter encode(codeset, "UTF-32LE");
    if (!decode.ok() || !encode.ok()) return false;

    bool anyHigh = false;
    for (int byte = 0; byte < 256; ++byte) {
        const char in = static_cast<char>(byte);
        char out[4];
        const long n = decode.convert(&in, 1, out, sizeof out);
        set.typedCode[byte] = -1;
        if (n < 0) {
            if (errno == EINVAL) return false;  // the first byte of a longer character
            continue;                           // a byte the set leaves unused
        }
        if (n != 4) return false;
        const char32_t c = fromUtf32le(out);
        if (byte < 0x80) {
            if (printableAscii(static_cast<std::uint8_t>(byte)) && c != static_cast<char32_t>(byte))
                return false;
            continue;
        }
        anyHigh = true;
        if (c >= 0x80) set.typedCode[byte] = static_cast<std::int16_t>(unicodeToCp437(c));
    }
    if (!anyHigh) return false;  // plain ASCII

    set.kind = Charset::Kind::EightBit;
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<std::uint8_t>(code);
        char in[4];
        toUtf32le(cp437ToUnicode(c), in);
        char out[8] = {};
        const long n = printableAscii(c) ? -1 : encode.convert(in, sizeof in, out, sizeof out);
        // Bytes 80h-9Fh are never sent: terminals may take them as control codes.
        const auto byte = static_cast<std::uint8_t>(out[0]);
        if (n == 1 && (printableAscii(byte) || byte >= 0xA0)) {
            setGlyph(set, code, out, 1);
        } else {
            const char standIn = asciiStandIn(c);
            setGlyph(set, code, &standIn, 1);
        }
    }
    return true;
}

}  // namespace

char asciiStandIn(std::uint8_t code) {
    if (printableAscii(code)) return static_cast<char>(code);
    switch (code) {
        case 0x00:
        case 0xFF:
            return ' ';
        case 0xC4:  // single and double horizontal lines
        case 0xCD:
            return '-';
        case 0xB3:  // single and double vertical lines
        case 0xBA:
            return '|';
        case 0x10:
        case 0x1A:
            return '>';
        case 0x11:
        case 0x1B:
            return '<';
        case 0x18:
        case 0x1E:
            return '^';
        case 0x19:
        case 0x1F:
            return 'v';
        default:
            break;
    }
    if (code >= 0xB4 && code <= 0xDA) return '+';  // corners, tees and crossings
    if ((code >= 0xB0 && code <= 0xB2) || (code >= 0xDB && code <= 0xDF) || code == 0xFE) return '#';
    return '?';
}

Charset makeCharset(const char* codeset) {
    Charset set;
    if (codeset != nullptr && folded(codeset) == "utf8") {
        set = utf8Charset();
    } else if (codeset == nullptr || *codeset == '\0' || !fillEightBit(set, codeset)) {
        fillAscii(set);
    }
    return set;
}

const Charset& localeCharset() {
    static const Charset set = [] {
        std::setlocale(LC_CTYPE, "");
        return makeCharset(nl_langinfo(CODESET));
    }();
    return set;
}

}  // namespace platform
