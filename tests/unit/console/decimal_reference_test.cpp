// The decimal conversion checked over many random typed numbers against an exact reference on
// big integers that takes the same steps (18 digits, the octal-digit powers of ten rounded to
// 64 bits, a rounding after each product, the double and the store rule), and against the C
// library's strtod followed by a conversion to float.
//
// The conversion and correct rounding may legitimately differ in three ways only:
//  - digits after the 18th significant one are ignored;
//  - the Extended products carry a rounding error of a few units in the 64th bit, which changes
//    the double when the exact value lies that close to the midpoint between two doubles;
//  - the store rule gives +0 for every magnitude below 2^-149, where a float conversion rounds
//    magnitudes above 2^-150 up to 2^-149.
// Any other difference fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "arith/bit_cast.h"
#include "console/field_scanner.h"

using namespace console;  // NOLINT(google-build-using-namespace)

namespace {

// Unsigned big integer, 32-bit limbs, least significant first, no leading zero limbs.
struct Big {
    std::vector<std::uint32_t> limbs;

    static Big of(std::uint64_t v) {
        Big b;
        while (v != 0) {
            b.limbs.push_back(static_cast<std::uint32_t>(v));
            v >>= 32;
        }
        return b;
    }
    bool zero() const { return limbs.empty(); }
    void trim() {
        while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
    }
    std::int64_t bitLength() const {
        if (limbs.empty()) return 0;
        std::int64_t bits = static_cast<std::int64_t>(limbs.size() - 1) * 32;
        for (std::uint32_t top = limbs.back(); top != 0; top >>= 1) ++bits;
        return bits;
    }
    bool bit(std::int64_t i) const {
        const auto limb = static_cast<std::size_t>(i / 32);
        return limb < limbs.size() && ((limbs[limb] >> (i % 32)) & 1u) != 0;
    }
    // Any bit below position i set.
    bool anyBelow(std::int64_t i) const {
        const auto whole = static_cast<std::size_t>(i / 32);
        for (std::size_t j = 0; j < whole && j < limbs.size(); ++j)
            if (limbs[j] != 0) return true;
        const auto part = static_cast<unsigned>(i % 32);
        return part != 0 && whole < limbs.size() && (limbs[whole] & ((1u << part) - 1)) != 0;
    }
};

int compare(const Big& a, const Big& b) {
    if (a.limbs.size() != b.limbs.size()) return a.limbs.size() < b.limbs.size() ? -1 : 1;
    for (std::size_t i = a.limbs.size(); i-- > 0;)
        if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
    return 0;
}

Big multiply(const Big& a, const Big& b) {
    Big r;
    r.limbs.assign(a.limbs.size() + b.limbs.size(), 0);
    for (std::size_t i = 0; i < a.limbs.size(); ++i) {
        std::uint64_t carry = 0;
        for (std::size_t j = 0; j < b.limbs.size(); ++j) {
            const std::uint64_t t =
                static_cast<std::uint64_t>(a.limbs[i]) * b.limbs[j] + r.limbs[i + j] + carry;
            r.limbs[i + j] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        r.limbs[i + b.limbs.size()] = static_cast<std::uint32_t>(carry);
    }
    r.trim();
    return r;
}

Big shiftLeft(const Big& a, std::int64_t n) {
    if (a.zero()) return a;
    Big r;
    const auto whole = static_cast<std::size_t>(n / 32);
    const auto part = static_cast<unsigned>(n % 32);
    r.limbs.assign(whole, 0);
    std::uint32_t carry = 0;
    for (std::uint32_t limb : a.limbs) {
        r.limbs.push_back((limb << part) | carry);
        carry = part == 0 ? 0 : limb >> (32 - part);
    }
    r.limbs.push_back(carry);
    r.trim();
    return r;
}

Big shiftRight(const Big& a, std::int64_t n) {
    Big r;
    const auto whole = static_cast<std::size_t>(n / 32);
    const auto part = static_cast<unsigned>(n % 32);
    for (std::size_t i = whole; i < a.limbs.size(); ++i) {
        std::uint32_t v = a.limbs[i] >> part;
        if (part != 0 && i + 1 < a.limbs.size()) v |= a.limbs[i + 1] << (32 - part);
        r.limbs.push_back(v);
    }
    r.trim();
    return r;
}

void subtractInPlace(Big& a, const Big& b) {  // a >= b
    std::int64_t borrow = 0;
    for (std::size_t i = 0; i < a.limbs.size(); ++i) {
        std::int64_t t =
            static_cast<std::int64_t>(a.limbs[i]) - borrow - (i < b.limbs.size() ? b.limbs[i] : 0);
        borrow = t < 0 ? 1 : 0;
        a.limbs[i] = static_cast<std::uint32_t>(t + (borrow << 32));
    }
    a.trim();
}

void addOne(Big& a) {
    for (std::uint32_t& limb : a.limbs)
        if (++limb != 0) return;
    a.limbs.push_back(1);
}

const Big& powerOfTen(int k) {
    static std::vector<Big> powers{Big::of(1)};
    while (static_cast<int>(powers.size()) <= k) powers.push_back(multiply(powers.back(), Big::of(10)));
    return powers[static_cast<std::size_t>(k)];
}

// Quotient of n / d; `remainder` tells whether it was exact.
Big divide(Big n, const Big& d, bool& inexact) {
    Big q;
    const std::int64_t shift = n.bitLength() - d.bitLength();
    Big part = shiftLeft(d, std::max<std::int64_t>(shift, 0));
    for (std::int64_t s = shift; s >= 0; --s) {
        q = shiftLeft(q, 1);
        if (compare(n, part) >= 0) {
            subtractInPlace(n, part);
            addOne(q);
        }
        part = shiftRight(part, 1);
    }
    inexact = !n.zero();
    return q;
}

// A positive value significand x 2^exponent.
struct Value {
    Big significand;
    std::int64_t exponent = 0;
    std::int64_t top() const { return significand.bitLength() - 1 + exponent; }  // floor(log2)
};

// Rounds to a multiple of 2^quantum, nearest, ties to even; `sticky` is a nonzero part below the
// significand.
Value roundToQuantum(const Value& v, std::int64_t quantum, bool sticky = false) {
    if (v.significand.zero() || v.exponent >= quantum) {
        EXPECT_FALSE(sticky);
        return v;
    }
    const std::int64_t drop = quantum - v.exponent;
    Value r{shiftRight(v.significand, drop), quantum};
    const bool half = v.significand.bit(drop - 1);
    const bool below = sticky || v.significand.anyBelow(drop - 1);
    if (half && (below || r.significand.bit(0))) addOne(r.significand);
    return r;
}

Value roundToBits(const Value& v, int bits, std::int64_t lowestQuantum, bool sticky = false) {
    const std::int64_t quantum = std::max(v.top() - (bits - 1), lowestQuantum);
    return roundToQuantum(v, quantum, sticky);
}

constexpr std::int64_t kNoLowest = INT64_MIN / 2;

// 2^e as a Value, and comparisons with it.
int compareValues(const Value& a, const Value& b) {
    const std::int64_t e = std::min(a.exponent, b.exponent);
    return compare(shiftLeft(a.significand, a.exponent - e), shiftLeft(b.significand, b.exponent - e));
}
Value twoTo(std::int64_t e) { return Value{Big::of(1), e}; }

// The Extended nearest to 10^k, found independently of the system's own table.
const Value& nearestExtendedPowerOfTen(int k) {
    static std::map<int, Value> cache;
    auto found = cache.find(k);
    if (found != cache.end()) return found->second;
    Value v;
    if (k >= 0) {
        v = roundToBits(Value{powerOfTen(k), 0}, 64, kNoLowest);
    } else {
        const Big d = powerOfTen(-k);
        const std::int64_t s = d.bitLength() + 70;
        bool inexact = false;
        const Big q = divide(shiftLeft(Big::of(1), s), d, inexact);
        v = roundToBits(Value{q, -s}, 64, kNoLowest, inexact);
    }
    return cache.emplace(k, v).first->second;
}

struct Outcome {
    bool overflow = false;
    std::uint32_t bits = 0;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// IEEE single bits of a value already on the Single grid.
std::uint32_t singleBits(const Value& v, bool negative) {
    if (v.significand.zero()) return 0;
    const std::int64_t top = v.top();
    std::uint32_t bits = 0;
    if (top >= -126) {
        const std::int64_t shift = v.exponent - (top - 23);  // to a 24-bit integer significand
        const Big s = shift >= 0 ? shiftLeft(v.significand, shift) : shiftRight(v.significand, -shift);
        bits = static_cast<std::uint32_t>(top + 127) << 23 | (s.limbs[0] & 0x7FFFFFu);
    } else {
        const Big units = shiftLeft(v.significand, v.exponent + 149);
        bits = units.limbs.empty() ? 0u : units.limbs[0];
    }
    return bits | (negative ? 0x80000000u : 0u);
}

const Value& largestDouble() {
    static const Value v{Big::of((std::uint64_t{1} << 53) - 1), 971};
    return v;
}

// The store rule into a Single.
Outcome storeRule(const Value& magnitude, bool negative) {
    if (magnitude.significand.zero() || compareValues(magnitude, twoTo(-149)) < 0) return {};
    const Value bound{Big::of((std::uint64_t{1} << 25) - 1), 103};  // 2^128 - 2^103
    if (compareValues(magnitude, bound) >= 0) return {true, 0};
    return {false, singleBits(roundToBits(magnitude, 24, -149), negative)};
}

// The conversion's steps, on exact values.
struct Steps {
    Outcome outcome;
    Value asDouble;  // the value rounded to a double, before the store (when it did not overflow)
};

Steps referenceSteps(std::uint64_t m, std::int64_t n, bool negative) {
    Steps steps;
    if (m == 0) return steps;
    n = std::clamp<std::int64_t>(n, -346, 314);  // the limits of the input rules
    Value v{Big::of(m), 0};
    const std::int64_t magnitude = n < 0 ? -n : n;
    for (int k = 0, weight = 1; k < 3; ++k, weight *= 8) {
        const auto digit = static_cast<int>((magnitude / weight) % 8);
        if (digit == 0) continue;
        const Value& entry = nearestExtendedPowerOfTen(n < 0 ? -digit * weight : digit * weight);
        v = roundToBits(Value{multiply(v.significand, entry.significand), v.exponent + entry.exponent}, 64,
                        kNoLowest);
    }
    if (compareValues(v, largestDouble()) >= 0) {
        steps.outcome.overflow = true;
        return steps;
    }
    steps.asDouble = roundToBits(v, 53, -1074);
    steps.outcome = storeRule(steps.asDouble, negative);
    return steps;
}

// The exact value digits x 10^n rounded once to double (a value of 2^1024 or more is infinite).
Value exactDouble(const Big& digits, std::int64_t n) {
    if (n >= 0) return roundToBits(Value{multiply(digits, powerOfTen(static_cast<int>(n))), 0}, 53, -1074);
    const Big d = powerOfTen(static_cast<int>(-n));
    const std::int64_t s = std::max<std::int64_t>(0, d.bitLength() - digits.bitLength() + 70);
    bool inexact = false;
    const Big q = divide(shiftLeft(digits, s), d, inexact);
    return roundToBits(Value{q, -s}, 53, -1074, inexact);
}

double toDouble(const Value& v) {
    if (v.significand.zero()) return 0.0;
    double r = 0;
    for (std::size_t i = v.significand.limbs.size(); i-- > 0;) r = r * 4294967296.0 + v.significand.limbs[i];
    return std::ldexp(r, static_cast<int>(std::max<std::int64_t>(v.exponent, -1100)));
}

// One random typed number, in the system's spelling and in the C library's.
struct TypedNumber {
    std::string typed;
    std::string plain;
    std::uint64_t m = 0;    // the 18-digit significand
    std::int64_t n = 0;     // its decimal exponent (not yet limited)
    Big allDigits;          // every significant digit
    std::int64_t allN = 0;  // the decimal exponent of allDigits
    bool negative = false;
    bool truncated = false;  // more than 18 significant digits
};

TypedNumber makeNumber(const std::string& sign, const std::string& whole, const std::string& fraction,
                       std::int64_t exponent, std::mt19937_64& random) {
    TypedNumber t;
    t.negative = sign == "-";
    const std::string digits = whole + fraction;
    std::size_t zeros = 0;
    while (zeros < digits.size() && digits[zeros] == '0') ++zeros;
    const std::string significant = digits.substr(zeros);
    t.truncated = significant.size() > 18;
    std::string eighteen = significant.substr(0, 18);
    eighteen.resize(significant.empty() ? 0 : 18, '0');
    t.m = eighteen.empty() ? 0 : std::stoull(eighteen);
    const auto p = static_cast<std::int64_t>(whole.size());
    const auto z = static_cast<std::int64_t>(zeros);
    t.n = exponent + p - z - 18;
    t.allDigits = Big::of(0);
    for (char c : significant)
        t.allDigits = [&] {
            Big r = multiply(t.allDigits, Big::of(10));
            Big d = Big::of(static_cast<std::uint64_t>(c - '0'));
            // r + d, d < 10
            if (!d.zero()) {
                if (r.zero()) return d;
                std::uint64_t carry = d.limbs[0];
                for (std::uint32_t& limb : r.limbs) {
                    const std::uint64_t s = limb + carry;
                    limb = static_cast<std::uint32_t>(s);
                    carry = s >> 32;
                    if (carry == 0) break;
                }
                if (carry != 0) r.limbs.push_back(static_cast<std::uint32_t>(carry));
            }
            return r;
        }();
    t.allN = exponent + p - z - static_cast<std::int64_t>(significant.size());

    // The system's spelling: any exponent letter, blanks here and there, a suffix that changes nothing.
    const char* letters = "EeDd";
    const std::string e = (exponent == 0 && random() % 3 == 0)
                              ? ""
                              : std::string(1, letters[random() % 4]) +
                                    (exponent < 0 ? "-" : (random() % 2 ? "+" : "")) +
                                    std::to_string(exponent < 0 ? -exponent : exponent);
    const std::string point = fraction.empty() && random() % 2 ? "" : ".";
    std::string raw = sign + whole + point + fraction + e;
    const bool blanks = random() % 4 == 0;
    const char* blankChars = " \t\n\r";
    for (char c : raw) {
        t.typed += c;
        if (blanks && random() % 3 == 0) t.typed += blankChars[random() % 4];
    }
    if (random() % 8 == 0) t.typed += random() % 2 ? "!" : "#";
    t.plain = sign + (whole.empty() ? "0" : whole) + "." + fraction + "e" + std::to_string(exponent);
    return t;
}

std::string randomDigits(std::size_t count, std::mt19937_64& random) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) s += static_cast<char>('0' + random() % 10);
    return s;
}

// A random typed number: random digits, or the decimal spelling of a point where rounding to
// Single is hardest (a tie between two Singles, or a tie between two doubles next to it).
TypedNumber randomNumber(std::mt19937_64& random) {
    const std::string sign = std::string(random() % 3 == 0 ? "-" : (random() % 4 == 0 ? "+" : ""));
    if (random() % 3 == 0) {
        std::uniform_real_distribution<float> unit(1.0f, 2.0f);
        const int binary = static_cast<int>(random() % 277) - 149;
        const float f = std::ldexp(unit(random), binary);
        long double point = f;
        point -= (f - static_cast<long double>(std::nextafter(f, 0.0f))) / 2;
        if (random() % 2) {
            const double d = static_cast<double>(point);
            point +=
                (random() % 2 ? 1 : -1) * (static_cast<long double>(std::nextafter(d, INFINITY)) - d) / 2;
        }
        char text[64];
        const int precision = 14 + static_cast<int>(random() % 4);  // 15 to 18 significant digits
        std::snprintf(text, sizeof text, "%.*Le", precision, point);
        const std::string s = text;
        const std::size_t e = s.find('e');
        return makeNumber(sign, s.substr(0, 1), s.substr(2, e - 2), std::stoll(s.substr(e + 1)), random);
    }
    const std::size_t count = 1 + random() % (random() % 5 == 0 ? 24 : 18);
    std::string digits = std::string(random() % 4 == 0 ? random() % 4 : 0, '0') + randomDigits(count, random);
    const std::size_t split = random() % (digits.size() + 1);
    std::int64_t exponent = 0;
    if (random() % 6 == 0) {
        exponent = static_cast<std::int64_t>(random() % 841) - 420;
    } else {
        exponent = static_cast<std::int64_t>(random() % 101) - 60;
    }
    return makeNumber(sign, digits.substr(0, split), digits.substr(split), exponent, random);
}

Outcome scannerOutcome(const std::string& typed) {
    std::vector<FieldResult> results;
    const std::uint8_t kinds[] = {static_cast<std::uint8_t>(FieldKind::SingleField)};
    const LineScan scan = scanLine(typed, kinds, results);
    if (scan.verdict == LineVerdict::ConversionError && scan.errorCode == runtime::kErrorOverflow)
        return {true, 0};
    EXPECT_EQ(scan.verdict, LineVerdict::Accepted) << '"' << typed << '"';
    return {false, results.empty() ? 0u : results[0].value.bits};
}

TEST(DecimalConversion, FollowsTheExactStepsAndAgreesWithCorrectRounding) {
    std::mt19937_64 random(20240611);
    int checked = 0, truncatedDiffer = 0, productsDiffer = 0, belowDenormalDiffer = 0, doublesDiffer = 0;
    for (int i = 0; i < 60000; ++i) {
        const TypedNumber t = randomNumber(random);
        const Outcome scanned = scannerOutcome(t.typed);
        const Steps steps = referenceSteps(t.m, t.n, t.negative);
        ASSERT_EQ(scanned, steps.outcome) << '"' << t.typed << "\" gives " << std::hex << scanned.bits
                                          << ", the steps " << steps.outcome.bits;

        // The exact value rounded once to double: the reference's own against the C library's.
        const double library = std::strtod(t.plain.c_str(), nullptr);
        const Value exact = exactDouble(t.allDigits, t.allN);
        const bool exactInfinite = !exact.significand.zero() && exact.top() >= 1024;
        if (exactInfinite) {
            ASSERT_TRUE(std::isinf(library)) << t.plain;
        } else {
            ASSERT_EQ(std::fabs(library), toDouble(exact)) << t.plain;
        }

        const float asFloat = static_cast<float>(library);
        const Outcome correct{std::isinf(asFloat), std::isinf(asFloat) || asFloat == 0
                                                       ? 0u
                                                       : arith::bitCast<std::uint32_t>(asFloat)};
        ++checked;
        const bool stepsDouble = !steps.outcome.overflow && t.m != 0;
        if (stepsDouble && !exactInfinite && compareValues(steps.asDouble, exact) != 0) ++doublesDiffer;
        if (scanned == correct) continue;
        if (t.truncated) {
            ++truncatedDiffer;
        } else if (stepsDouble && !exactInfinite && compareValues(steps.asDouble, exact) != 0) {
            ++productsDiffer;
        } else if (!scanned.overflow && scanned.bits == 0 && std::fabs(asFloat) == std::ldexp(1.0f, -149) &&
                   std::fabs(library) < std::ldexp(1.0, -149)) {
            ++belowDenormalDiffer;
        } else {
            ADD_FAILURE() << '"' << t.typed << "\" gives " << std::hex << scanned.bits
                          << ", correctly rounded " << correct.bits
                          << (correct.overflow ? " (overflow)" : "");
        }
    }
    std::cout << "decimal conversion: " << checked
              << " random typed numbers; differing from correct rounding: " << truncatedDiffer
              << " by the 18-digit limit, " << productsDiffer << " by the Extended products, "
              << belowDenormalDiffer
              << " by the store rule below 2^-149; doubles of the steps differing from the "
              << "exact double: " << doublesDiffer << "\n";
}

}  // namespace
