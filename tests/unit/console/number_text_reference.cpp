/*
 * Turns a single into its decimal text with exact big-integer arithmetic, and offers the 64-bit
 * rounded multiply which that conversion uses. Big holds whole numbers, Dyadic attaches a power of
 * two, and each scaling product is rounded to 64 bits before the next step sees it. The conversion
 * estimates a decimal exponent, scales the value below one, peels off sixteen digits, cuts them to
 * seven and lays them out. Calls share nothing but the constant table of powers. A number that
 * would outgrow sixteen limbs throws std::overflow_error.
 */
#include "number_text_reference.h"

#include <array>
#include <cstddef>
#include <stdexcept>

using namespace arith;  // NOLINT(google-build-using-namespace)

namespace {

// Unsigned integer of up to 16 limbs of 32 bits, least significant first.
class Big {
  public:
    Big() = default;
    explicit Big(std::uint64_t v) {
        limbs_[0] = static_cast<std::uint32_t>(v);
        limbs_[1] = static_cast<std::uint32_t>(v >> 32);
        used_ = 2;
        trim();
    }

    // Schoolbook multiplication. The size check counts limbs before trimming, so it may throw
    // although the product itself would just fit.
    static Big product(const Big& a, const Big& b) {
        Big r;
        if (a.used_ + b.used_ > kLimbs) throw std::overflow_error("reference big integer");
        for (std::size_t i = 0; i < a.used_; ++i) {
            std::uint64_t carry = 0;
            for (std::size_t j = 0; j < b.used_; ++j) {
                // Cannot overflow: (2^32 - 1)^2 plus two further terms of at most 2^32 - 1 comes
                // to exactly 2^64 - 1.
                const std::uint64_t t =
                    static_cast<std::uint64_t>(a.limbs_[i]) * b.limbs_[j] + r.limbs_[i + j] + carry;
                r.limbs_[i + j] = static_cast<std::uint32_t>(t);
                carry = t >> 32;
            }
            r.limbs_[i + b.used_] = static_cast<std::uint32_t>(carry);
        }
        r.used_ = a.used_ + b.used_;
        r.trim();
        return r;
    }

    // The factor must not be zero: the length is not trimmed here, so zero limbs would be left
    // counted as used.
    void multiplySmall(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < used_; ++i) {
            const std::uint64_t t = static_cast<std::uint64_t>(limbs_[i]) * factor + carry;
            limbs_[i] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        if (carry != 0) push(static_cast<std::uint32_t>(carry));
    }

    void add(const Big& other) {
        const std::size_t n = used_ > other.used_ ? used_ : other.used_;
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < n; ++i) {
            // The shorter operand is read past its own length, which works because limbs beyond
            // used_ are kept at zero.
            const std::uint64_t t = static_cast<std::uint64_t>(limbs_[i]) + other.limbs_[i] + carry;
            limbs_[i] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        used_ = n;
        if (carry != 0) push(static_cast<std::uint32_t>(carry));
    }

    // The count must not be negative. One spare limb is demanded for the bits that cross a limb
    // boundary, even when none do.
    void shiftLeft(int bits) {
        Big r;
        const auto whole = static_cast<std::size_t>(bits / 32);
        const int part = bits % 32;
        if (used_ + whole + 1 > kLimbs) throw std::overflow_error("reference big integer");
        for (std::size_t i = 0; i < used_; ++i) {
            const std::uint64_t t = static_cast<std::uint64_t>(limbs_[i]) << part;
            r.limbs_[i + whole] |= static_cast<std::uint32_t>(t);
            r.limbs_[i + whole + 1] |= static_cast<std::uint32_t>(t >> 32);
        }
        r.used_ = used_ + whole + 1;
        r.trim();
        *this = r;
    }

    // Bits at and above `bits`, shifted down.
    Big high(int bits) const {
        Big r;
        const auto whole = static_cast<std::size_t>(bits / 32);
        const int part = bits % 32;
        for (std::size_t i = whole; i < used_; ++i) {
            std::uint64_t t = limbs_[i] >> part;
            // Fills the top of this limb from the bottom of the next one; the bound keeps the read
            // inside the used limbs.
            if (part != 0 && i + 1 < used_) t |= static_cast<std::uint64_t>(limbs_[i + 1]) << (32 - part);
            r.limbs_[i - whole] = static_cast<std::uint32_t>(t);
        }
        r.used_ = used_ > whole ? used_ - whole : 0;
        r.trim();
        return r;
    }

    // Bits below `bits` only.
    Big low(int bits) const {
        Big r = *this;
        const auto whole = static_cast<std::size_t>(bits / 32);
        const int part = bits % 32;
        for (std::size_t i = whole; i < kLimbs; ++i) {
            // Only the limb that holds the cut is masked. When the cut falls on a limb boundary,
            // that limb lies wholly above it and is cleared with the rest.
            if (i == whole && part != 0) {
                r.limbs_[i] &= (std::uint32_t{1} << part) - 1u;
            } else {
                r.limbs_[i] = 0;
            }
        }
        r.trim();
        return r;
    }

    bool anyBitBelow(int bits) const { return !low(bits).isZero(); }

    // Positions below zero or beyond the number read as a clear bit, so callers need no range
    // check.
    bool bit(int i) const {
        const auto limb = static_cast<std::size_t>(i / 32);
        return i >= 0 && limb < used_ && ((limbs_[limb] >> (i % 32)) & 1u) != 0;
    }

    int bitLength() const {
        if (used_ == 0) return 0;
        int n = static_cast<int>(used_ - 1) * 32;
        for (std::uint32_t top = limbs_[used_ - 1]; top != 0; top >>= 1) ++n;
        return n;
    }

    bool isZero() const { return used_ == 0; }

    std::uint64_t toU64() const {
        if (bitLength() > 64) throw std::overflow_error("reference big integer");
        return static_cast<std::uint64_t>(limbs_[0]) | (static_cast<std::uint64_t>(limbs_[1]) << 32);
    }

    friend bool operator<(const Big& a, const Big& b) {
        // Comparing lengths first is valid only because both numbers are trimmed, with no leading
        // zero limbs.
        if (a.used_ != b.used_) return a.used_ < b.used_;
        for (std::size_t i = a.used_; i-- > 0;) {
            if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i];
        }
        return false;
    }

  private:
    static constexpr std::size_t kLimbs = 16;

    void push(std::uint32_t limb) {
        if (used_ >= kLimbs) throw std::overflow_error("reference big integer");
        limbs_[used_++] = limb;
    }
    void trim() {
        while (used_ > 0 && limbs_[used_ - 1] == 0) --used_;
    }

    // Limbs at and above used_ are zero, and a trimmed number has a non-zero top limb, so zero has
    // used_ == 0. Addition, comparison and toU64 depend on this.
    std::array<std::uint32_t, kLimbs> limbs_{};
    std::size_t used_ = 0;
};

// A positive dyadic value: integer * 2^exponent.
struct Dyadic {
    Big integer;
    int exponent;
};

// Rounds to 64 significant bits, nearest, ties to even.
Dyadic roundTo64(Dyadic v) {
    const int length = v.integer.bitLength();
    // Short values pass through unchanged and are not shifted up to fill 64 bits, so a result may
    // have fewer significant bits.
    if (length <= 64) return v;
    const int drop = length - 64;
    Big kept = v.integer.high(drop);
    const bool guard = v.integer.bit(drop - 1);
    const bool sticky = v.integer.anyBitBelow(drop - 1);
    int exponent = v.exponent + drop;
    // Above half rounds up, and an exact half only when the kept part is odd. For 2^64 + 1 one bit
    // is dropped, the kept 2^63 is even and stays; for 2^64 + 3 the kept 2^63 + 1 is odd and
    // becomes 2^63 + 2.
    if (guard && (sticky || kept.bit(0))) kept.add(Big(1));
    if (kept.bitLength() > 64) {  // rounded up to 2^64
        // The carry leaves exactly 2^64, so the bit shifted out here is zero and nothing is
        // rounded twice.
        kept = kept.high(1);
        ++exponent;
    }
    return {kept, exponent};
}

Dyadic multiplyRounded(const Dyadic& a, const Dyadic& b) {
    return roundTo64({Big::product(a.integer, b.integer), a.exponent + b.exponent});
}

// The scaling entries, written out as worked out with exact rational arithmetic: n, then
// significand and leading-bit exponent of 10^n and of 10^-n.
struct PowerEntry {
    int n;
    std::uint64_t upSignificand;
    int upLeading;
    std::uint64_t downSignificand;
    int downLeading;
};
// Powers 1 to 7 and the multiples of 8 up to 40 combine to reach any power up to 47 in at most two
// products.
constexpr PowerEntry kPowerEntries[] = {
    {1, 0xA000000000000000U, 3, 0xCCCCCCCCCCCCCCCDU, -4},
    {2, 0xC800000000000000U, 6, 0xA3D70A3D70A3D70AU, -7},
    {3, 0xFA00000000000000U, 9, 0x83126E978D4FDF3BU, -10},
    {4, 0x9C40000000000000U, 13, 0xD1B71758E219652CU, -14},
    {5, 0xC350000000000000U, 16, 0xA7C5AC471B478423U, -17},
    {6, 0xF424000000000000U, 19, 0x8637BD05AF6C69B6U, -20},
    {7, 0x9896800000000000U, 23, 0xD6BF94D5E57A42BCU, -24},
    {8, 0xBEBC200000000000U, 26, 0xABCC77118461CEFDU, -27},
    {16, 0x8E1BC9BF04000000U, 53, 0xE69594BEC44DE15BU, -54},
    {24, 0xD3C21BCECCEDA100U, 79, 0x9ABE14CD44753B53U, -80},
    {32, 0x9DC5ADA82B70B59EU, 106, 0xCFB11EAD453994BAU, -107},
    {40, 0xEB194F8E1AE525FDU, 132, 0x8B61313BBABCE2C6U, -133},
};

Dyadic powerEntry(int n, bool down) {
    for (const PowerEntry& e : kPowerEntries) {
        if (e.n == n) {
            // Each significand has bit 63 set, so subtracting 63 turns the leading bit's exponent
            // into that of the last bit. For 10 this gives 0xA000000000000000 * 2^(3 - 63).
            return down ? Dyadic{Big(e.downSignificand), e.downLeading - 63}
                        : Dyadic{Big(e.upSignificand), e.upLeading - 63};
        }
    }
    throw std::logic_error("no scaling entry for this power");
}

// Whether m * 2^s < 10^j, exactly.
bool lessThanPowerOfTen(std::uint64_t m, int s, int j) {
    Big left(m);
    Big right(1);
    // Splits 10^j into 5^j * 2^j and puts the fives on whichever side keeps them whole. For 3 *
    // 2^2 against 10^1, d is 1 and 6 is compared with 5, so the answer is false.
    for (int i = 0; i < (j < 0 ? -j : j); ++i) (j < 0 ? left : right).multiplySmall(5);
    const int d = s - j;  // m * 5^-j * 2^d  versus  5^j
    if (d >= 0) {
        left.shiftLeft(d);
    } else {
        right.shiftLeft(-d);
    }
    return left < right;
}

}  // namespace

// The result is not normalised: 3 and 5 with zero exponents give 15 and exponent 0. The conversion
// to 64 bits cannot throw, as rounding leaves at most 64.
ReferenceScaled referenceMultiplyRounded(ReferenceScaled a, ReferenceScaled b) {
    const Dyadic r =
        multiplyRounded({Big(a.significand), a.lastBitExponent}, {Big(b.significand), b.lastBitExponent});
    return {r.integer.toU64(), r.exponent};
}

ReferenceNumberText referenceNumberText(Single value) {
    ReferenceNumberText result;
    const bool negative = (value.bits >> 31) != 0;
    const std::uint32_t field = (value.bits >> 23) & 0xFFu;
    std::uint64_t mantissa = value.bits & 0x7FFFFFu;
    int s = -149;  // value = mantissa * 2^s
    if (field != 0) {
        mantissa |= 0x800000u;
        // The mantissa counts as a 24-bit integer, so 1.0, with field 127, becomes 0x800000 *
        // 2^-23.
        s = static_cast<int>(field) - 150;
    }
    std::string digits;
    int e = 0;
    if (mantissa == 0) {
        // Zero gets a space whatever its sign bit, and skips the estimate and the scaling, leaving
        // both check flags as they were constructed.
        result.text.push_back(' ');
        digits.push_back('0');
    } else {
        result.text.push_back(negative ? '-' : ' ');
        // E and t from the exact value: the leading bit's power of two, and the top eight bits.
        int leading = 0;
        while ((mantissa >> (leading + 1)) != 0) ++leading;
        const int biased = 16383 + s + leading;
        const auto top =
            static_cast<int>(leading >= 7 ? mantissa >> (leading - 7) : mantissa << (7 - leading));
        // Integer estimate of k, where the value should be below 10^k. For 1.0, biased is 16383
        // and top is 128, so the numerator is 65519 and k is 0, one short; the threshold test
        // further down makes it 1.
        const long long numerator = 19728LL * biased + 77LL * (biased / 256) + 154LL * top - 0x134312F4LL;
        long long k = numerator / 65536;
        // Division truncates toward zero, so negative quotients need a step down: 0.0625 gives
        // -13393, which divides to 0 but must yield -1.
        if (numerator % 65536 != 0 && numerator < 0) --k;  // toward minus infinity
        // Records whether 10^(k-1) <= value < 10^(k+1), before any correction of k.
        result.estimateExactOrOneShort = !lessThanPowerOfTen(mantissa, s, static_cast<int>(k) - 1) &&
                                         lessThanPowerOfTen(mantissa, s, static_cast<int>(k) + 1);

        Dyadic f{Big(mantissa), s};
        const int m = static_cast<int>(k < 0 ? -k : k);
        const int x = m % 8;
        const int y = m / 8;
        // Scales by 10^-k, the small power first and then the multiple of eight; k = 13 uses 10^-5
        // and 10^-8. Each product rounds, so changing the order or merging the steps can change
        // the last bits.
        if (x != 0) f = multiplyRounded(f, powerEntry(x, k > 0));
        if (y != 0) f = multiplyRounded(f, powerEntry(8 * y, k > 0));

        // f >= 1 - 922 * 2^-64 ?  Compare f * 2^64 with 2^64 - 922 on a common scale.
        const int scale = f.exponent < -64 ? f.exponent : -64;
        Big fScaled = f.integer;
        fScaled.shiftLeft(f.exponent - scale);
        Big limit(~std::uint64_t{0} - 921);  // 2^64 - 922, in units of 2^-64
        limit.shiftLeft(-64 - scale);
        // A value that would reach one after the 922 units are added is divided by ten again,
        // since the first digit must not come out as ten.
        if (!(fScaled < limit)) {
            f = multiplyRounded(f, powerEntry(1, true));
            ++k;
        }

        // g = f + 922 * 2^-64, then sixteen digits by ten times the fraction.
        const int point = f.exponent < -64 ? -f.exponent : 64;  // fraction bits of g
        Big g = f.integer;
        g.shiftLeft(f.exponent + point);
        Big bias(922);
        bias.shiftLeft(point - 64);
        g.add(bias);
        for (int i = 0; i < 16; ++i) {
            // The part above the point is the next digit, and only the fraction is carried on.
            // Digits past the sixteenth are cut off without rounding.
            g.multiplySmall(10);
            digits.push_back(static_cast<char>('0' + g.high(point).toU64()));
            g = g.low(point);
        }
        result.leadingDigitNonZero = digits[0] != '0';
        while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
        // From here the digits are read as a whole number times 10^e: 33.5 has k = 2 and digits
        // 335, so e is -1.
        e = static_cast<int>(k) - static_cast<int>(digits.size());
    }

    // Reduction to seven digits on the string.
    if (digits.size() > 7) {
        e += static_cast<int>(digits.size()) - 7;
        const char eighth = digits[7];
        digits.resize(7);
        // Only the eighth digit decides, and a five rounds up. Each nine removed by the carry
        // raises e by one; 99999995 with e = 0 loses all seven nines and ends as 1 with e = 8.
        if (eighth >= '5') {
            while (!digits.empty() && digits.back() == '9') {
                digits.pop_back();
                ++e;
            }
            if (digits.empty()) {
                digits = "1";
            } else {
                ++digits.back();
            }
        }
    }
    // Cutting can expose new zeros: 12000003 becomes 1200000 with e = 1, then 12 with e = 6. A
    // lone zero digit is kept.
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
        ++e;
    }

    // Layout.
    const int n = static_cast<int>(digits.size());
    // Number of digits before the decimal point; zero or less means that zeros follow the point
    // first.
    const int p = e + n;
    std::string body;
    // The lower limit is on the last digit's place, not on the size of the value: 1234567 with e =
    // -8 prints as 1.234567E-02, while 1 with e = -7 prints as .0000001.
    if (e < -7 || p > 7) {
        body = digits.substr(0, 1);
        if (n > 1) body += "." + digits.substr(1);
        const int xp = p - 1;
        const int mag = xp < 0 ? -xp : xp;
        body += xp < 0 ? "E-" : "E+";
        // Two exponent digits are always written, and they suffice because a single's decimal
        // exponent stays below 100.
        body += static_cast<char>('0' + mag / 10);
        body += static_cast<char>('0' + mag % 10);
    } else if (p <= 0) {
        body = "." + std::string(static_cast<std::size_t>(-p), '0') + digits;
    } else if (p >= n) {
        body = digits + std::string(static_cast<std::size_t>(p - n), '0');
    } else {
        body =
            digits.substr(0, static_cast<std::size_t>(p)) + "." + digits.substr(static_cast<std::size_t>(p));
    }
    result.text += body;
    return result;
}
