// The software Extended arithmetic: exact integer work on the significands, one rounding per
// operation, the events the x87 unit raises for the same operation with every exception masked.
#include "arith/extended.h"

#include <bit>
#include <utility>

#include "arith/extended_rounding.h"

namespace arith {
using detail::kSingleFormat;
}

namespace arith {

namespace {

using Kind = ExtendedClass;

bool isNaNKind(Kind k) { return k == Kind::QuietNaN || k == Kind::SignalingNaN; }

constexpr Extended makeInfinity(bool negative) { return extendedInfinity(negative); }
constexpr Extended makeZero(bool negative) { return extendedZero(negative); }
constexpr Extended indefinite() { return kExtendedIndefinite; }

// Unpacked finite value: significand * 2^lsbExponent.
struct Unpacked {
    std::uint64_t significand;
    int lsbExponent;
};

Unpacked unpack(const Extended& x) {
    const int e = x.exponent == 0 ? 1 : x.exponent;
    return Unpacked{x.significand, e - kExtendedBias - 63};
}

// Denormal operands (and pseudo-denormals) raise the denormal event.
void noteDenormal(const Extended& x, unsigned& flags) {
    if (x.exponent == 0 && x.significand != 0) flags |= kEventDenormal;
}

// A NaN operand (or an operand the format does not support) is an invalid operation; the result is
// the NaN operand made quiet (the one with the larger significand when both are NaNs), or the
// default NaN for an unsupported operand.
bool propagateNaN(const Extended& a, Kind ka, const Extended& b, Kind kb, Extended& result, unsigned& flags) {
    const bool nanA = isNaNKind(ka);
    const bool nanB = isNaNKind(kb);
    if (ka == Kind::Unsupported || kb == Kind::Unsupported) {
        flags |= kEventInvalid;
        result = indefinite();
        return true;
    }
    if (!nanA && !nanB) return false;
    flags |= kEventInvalid;
    Extended pick;
    if (nanA && nanB) {
        const std::uint64_t sa = a.significand | kQuietBit;
        const std::uint64_t sb = b.significand | kQuietBit;
        if (sa != sb) {
            pick = sa > sb ? a : b;
        } else {
            pick = a.negative ? b : a;  // equal significands: the positive one
        }
    } else {
        pick = nanA ? a : b;
    }
    pick.significand |= kQuietBit;
    result = pick;
    return true;
}

}  // namespace

namespace detail {

Extended roundToExtendedSpecial(bool negative, UInt128 magnitude, int lsbExponent, bool sticky,
                                unsigned& flags) {
    Rounded r = roundMagnitude(magnitude, lsbExponent, sticky, kExtendedFormat);
    if (r.inexact) flags |= kEventPrecision;
    if (r.tiny && r.inexact) flags |= kEventUnderflow;
    if (r.overflow) {
        flags |= kEventOverflow | kEventPrecision;
        return makeInfinity(negative);
    }
    if (r.significand == 0) return makeZero(negative);
    const std::uint64_t sig = static_cast<std::uint64_t>(r.significand);
    if ((sig & kIntegerBit) == 0) return Extended{negative, 0, sig};
    return Extended{negative, static_cast<std::uint16_t>(r.lsbExponent + 63 + kExtendedBias), sig};
}

Rounded roundMagnitude(UInt128 magnitude, int lsbExponent, bool sticky, const RoundFormat& format) {
    Rounded out{};
    if (magnitude == 0) {
        // Only a sticky remainder: far below anything representable.
        out.inexact = sticky;
        out.tiny = sticky;
        out.lsbExponent = format.minExponent - (format.precision - 1);
        return out;
    }
    const int length = 128 - leadingZeros(magnitude);
    const int topExponent = lsbExponent + length - 1;
    out.tiny = topExponent < format.minExponent;
    if (out.tiny && topExponent == format.minExponent - 1) {
        // Tininess is judged after rounding, as the hardware unit judges it: just below the
        // smallest normal, a value that rounds up to it at full precision is not tiny.
        const int full = length - format.precision;
        if (full > 0 && (magnitude >> full) == ((UInt128{1} << format.precision) - 1) &&
            ((magnitude >> (full - 1)) & 1) != 0) {
            out.tiny = false;
        }
    }
    int targetLsb = topExponent - (format.precision - 1);
    const int minLsb = format.minExponent - (format.precision - 1);
    if (targetLsb < minLsb) targetLsb = minLsb;
    const int shift = targetLsb - lsbExponent;
    UInt128 kept;
    if (shift <= 0) {
        kept = magnitude << -shift;  // fits: at most `precision` bits
        // A sticky remainder below an exact value is less than half a unit: it rounds down.
        out.inexact = sticky;
    } else {
        bool roundBit;
        bool rest;
        if (shift > 128) {
            kept = 0;
            roundBit = false;
            rest = true;
        } else if (shift == 128) {
            kept = 0;
            roundBit = (magnitude >> 127) != 0;
            rest = (magnitude << 1) != 0;
        } else {
            kept = magnitude >> shift;
            roundBit = ((magnitude >> (shift - 1)) & 1) != 0;
            rest = shift > 1 && (magnitude << (129 - shift)) != 0;
        }
        rest = rest || sticky;
        out.inexact = roundBit || rest;
        if (roundsUp((kept & 1) != 0, roundBit, rest)) ++kept;
        if (kept >> format.precision) {  // carried into a new leading bit
            kept >>= 1;
            ++targetLsb;
        }
    }
    out.significand = kept;
    out.lsbExponent = targetLsb;
    if (kept != 0 && targetLsb + format.precision - 1 > format.maxExponent) out.overflow = true;
    return out;
}

}  // namespace detail

using detail::roundToExtended;

Extended extendedFromSingle(Single s) {
    const bool negative = isNegative(s);
    const std::uint32_t e = biasedExponent(s);
    const std::uint32_t f = fraction(s);
    if (e == 0xFF) {
        if (f == 0) return makeInfinity(negative);
        // A NaN keeps its payload; a signaling one stays signaling.
        return Extended{negative, kExtendedMaxExponent, kIntegerBit | (static_cast<std::uint64_t>(f) << 40)};
    }
    if (e == 0) {
        if (f == 0) return makeZero(negative);
        // value = f * 2^-149, normalised so that the leading bit of f is bit 63.
        const int top = 31 - std::countl_zero(f);
        const std::uint64_t sig = static_cast<std::uint64_t>(f) << (63 - top);
        return Extended{negative, static_cast<std::uint16_t>(top - 149 + kExtendedBias), sig};
    }
    const std::uint64_t sig = kIntegerBit | (static_cast<std::uint64_t>(f) << 40);
    return Extended{negative, static_cast<std::uint16_t>(static_cast<int>(e) - 127 + kExtendedBias), sig};
}

Extended extendedFromUint64(std::uint64_t value) {
    if (value == 0) return Extended{};
    const int lead = std::countl_zero(value);
    return Extended{false, static_cast<std::uint16_t>(63 - lead + kExtendedBias), value << lead};
}

Extended extendedFromInt64(std::int64_t value) {
    const bool negative = value < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    Extended x = extendedFromUint64(magnitude);
    x.negative = negative;
    return x;
}

Extended softMultiply(const Extended& a, const Extended& b, unsigned& flags) {
    if (isNormal(a) && isNormal(b)) {
        // A product that stays inside the normal range, before and after its rounding: rounded
        // here directly; its one possible event is the precision event.
        const int e = static_cast<int>(a.exponent) + static_cast<int>(b.exponent) - 2 * kExtendedBias;
        if (e >= 1 - kExtendedBias && e <= kExtendedBias - 2) {
            const RoundedProduct product = multiplyRounded(a.significand, b.significand);
            if (product.inexact) flags |= kEventPrecision;
            const int top = e + product.exponentStep;  // the power of two of the leading bit
            return Extended{a.negative != b.negative, static_cast<std::uint16_t>(top + kExtendedBias),
                            product.significand};
        }
    }
    const Kind ka = classify(a);
    const Kind kb = classify(b);
    Extended result;
    if (propagateNaN(a, ka, b, kb, result, flags)) return result;
    const bool negative = a.negative != b.negative;
    if (ka == Kind::Infinite || kb == Kind::Infinite) {
        if (ka == Kind::Zero || kb == Kind::Zero) {
            flags |= kEventInvalid;
            return indefinite();
        }
        noteDenormal(a, flags);
        noteDenormal(b, flags);
        return makeInfinity(negative);
    }
    noteDenormal(a, flags);
    noteDenormal(b, flags);
    if (ka == Kind::Zero || kb == Kind::Zero) return makeZero(negative);
    const Unpacked ua = unpack(a);
    const Unpacked ub = unpack(b);
    const UInt128 product = multiplyWide(ua.significand, ub.significand);
    return roundToExtended(negative, product, ua.lsbExponent + ub.lsbExponent, false, flags);
}

Extended softDivide(const Extended& a, const Extended& b, unsigned& flags) {
    if (isNormal(a) && isNormal(b)) {
        // Two normal operands whose quotient stays inside the normal range: the exact quotient
        // rounded once, as below; its one possible event is the precision event.
        const RoundedProduct quotient = divideRounded(a.significand, b.significand);
        const int e = static_cast<int>(a.exponent) - static_cast<int>(b.exponent) + quotient.exponentStep;
        if (e >= 1 - kExtendedBias && e <= kExtendedBias) {
            if (quotient.inexact) flags |= kEventPrecision;
            return Extended{a.negative != b.negative, static_cast<std::uint16_t>(e + kExtendedBias),
                            quotient.significand};
        }
    }
    const Kind ka = classify(a);
    const Kind kb = classify(b);
    Extended result;
    if (propagateNaN(a, ka, b, kb, result, flags)) return result;
    const bool negative = a.negative != b.negative;
    if (ka == Kind::Infinite) {
        if (kb == Kind::Infinite) {
            flags |= kEventInvalid;
            return indefinite();
        }
        noteDenormal(b, flags);
        return makeInfinity(negative);
    }
    if (kb == Kind::Infinite) {
        noteDenormal(a, flags);
        return makeZero(negative);
    }
    if (kb == Kind::Zero) {
        if (ka == Kind::Zero) {
            flags |= kEventInvalid;
            return indefinite();
        }
        flags |= kEventZeroDivide;  // the unit reports no denormal operand here
        return makeInfinity(negative);
    }
    noteDenormal(a, flags);
    noteDenormal(b, flags);
    if (ka == Kind::Zero) return makeZero(negative);
    Unpacked ua = unpack(a);
    Unpacked ub = unpack(b);
    // Normalise both significands so that bit 63 is set.
    const int la = std::countl_zero(ua.significand);
    ua.significand <<= la;
    ua.lsbExponent -= la;
    const int lb = std::countl_zero(ub.significand);
    ub.significand <<= lb;
    ub.lsbExponent -= lb;
    // (A * 2^64) / B has 64 or 65 bits; eight more quotient bits from the remainder give the
    // rounding position and a guard, the final remainder the sticky bit.
    const std::uint64_t a64 = ua.significand;
    const std::uint64_t b64 = ub.significand;
    std::uint64_t r1;
    const UInt128 q1 = a64 >= b64 ? (static_cast<UInt128>(1) << 64) | divideWide(a64 - b64, 0, b64, r1)
                                  : divideWide(a64, 0, b64, r1);
    std::uint64_t r2;
    const std::uint64_t q2 = divideWide(r1 >> 56, r1 << 8, b64, r2);
    const bool sticky = r2 != 0;
    const UInt128 quotient = (q1 << 8) | q2;
    return roundToExtended(negative, quotient, ua.lsbExponent - ub.lsbExponent - 72, sticky, flags);
}

Extended softAdd(const Extended& a, const Extended& b, unsigned& flags) {
    if (isNormal(a) && isNormal(b)) {
        // Two normal operands at most 63 binary places apart: with 63 bits below the larger
        // one's significand the sum or difference is exact in 128 bits, and it is rounded once,
        // as the general path below rounds the same exact value (that path loses no bit either
        // for such operands).
        const bool aLarger =
            a.exponent > b.exponent || (a.exponent == b.exponent && a.significand >= b.significand);
        const Extended& large = aLarger ? a : b;
        const Extended& small = aLarger ? b : a;
        const int d = large.exponent - small.exponent;
        if (d <= 63) {
            const UInt128 big = static_cast<UInt128>(large.significand) << 63;
            const UInt128 other = static_cast<UInt128>(small.significand) << (63 - d);
            const int lsb = unbiasedExponent(large) - 126;
            if (large.negative == small.negative)
                return roundToExtended(large.negative, big + other, lsb, false, flags);
            if (big == other) return makeZero(false);
            return roundToExtended(large.negative, big - other, lsb, false, flags);
        }
    }
    const Kind ka = classify(a);
    const Kind kb = classify(b);
    Extended result;
    if (propagateNaN(a, ka, b, kb, result, flags)) return result;
    if (ka == Kind::Infinite || kb == Kind::Infinite) {
        if (ka == Kind::Infinite && kb == Kind::Infinite) {
            if (a.negative != b.negative) {
                flags |= kEventInvalid;
                return indefinite();
            }
            return a;
        }
        noteDenormal(a, flags);
        noteDenormal(b, flags);
        return ka == Kind::Infinite ? a : b;
    }
    noteDenormal(a, flags);
    noteDenormal(b, flags);
    if (ka == Kind::Zero && kb == Kind::Zero) return makeZero(a.negative && b.negative);
    Unpacked ua = unpack(a);
    Unpacked ub = unpack(b);
    bool negA = a.negative;
    bool negB = b.negative;
    if (ka == Kind::Zero) {
        ua = ub;
        negA = negB;
        ub = Unpacked{0, ua.lsbExponent};
    } else if (kb == Kind::Zero) {
        ub = Unpacked{0, ua.lsbExponent};
    }
    // Order so that `ua` has the larger (or equal) exponent.
    if (ub.lsbExponent > ua.lsbExponent) {
        std::swap(ua, ub);
        std::swap(negA, negB);
    }
    const int d = ua.lsbExponent - ub.lsbExponent;
    // 62 guard bits below the larger operand; the smaller one shifted with its lost bits jammed
    // into the lowest bit.
    const UInt128 big = static_cast<UInt128>(ua.significand) << 62;
    UInt128 small = static_cast<UInt128>(ub.significand) << 62;
    if (d > 0) {
        if (d >= 127) {
            small = small != 0 ? 1 : 0;
        } else {
            const bool lost = (small & ((static_cast<UInt128>(1) << d) - 1)) != 0;
            small = (small >> d) | (lost ? 1 : 0);
        }
    }
    const int lsb = ua.lsbExponent - 62;
    if (negA == negB) return roundToExtended(negA, big + small, lsb, false, flags);
    if (big == small) return makeZero(false);
    if (big > small) return roundToExtended(negA, big - small, lsb, false, flags);
    return roundToExtended(negB, small - big, lsb, false, flags);
}

Extended softSubtract(const Extended& a, const Extended& b, unsigned& flags) {
    Extended nb = b;
    if (!isNaN(b)) nb.negative = !b.negative;
    return softAdd(a, nb, flags);
}

Single softStoreSingle(const Extended& x, unsigned& flags) {
    if (isNormal(x)) {
        // A value in the normal range of a Single that stays there after its rounding: the
        // significand rounded to 24 bits directly, as roundMagnitude below rounds it (no
        // tininess, no overflow); its one possible event is the precision event.
        int e = unbiasedExponent(x);
        if (e >= kSingleFormat.minExponent && e <= kSingleFormat.maxExponent) {
            const detail::ShiftRounded<std::uint64_t> r = detail::shiftRounded(x.significand, 40, false);
            std::uint64_t kept = r.kept;
            if ((kept >> 24) != 0) {
                kept >>= 1;
                ++e;
            }
            if (e <= kSingleFormat.maxExponent) {
                if (r.inexact) flags |= kEventPrecision;
                return Single{(x.negative ? 0x80000000u : 0u) | (static_cast<std::uint32_t>(e + 127) << 23) |
                              (static_cast<std::uint32_t>(kept) & 0x7FFFFFu)};
            }
        }
    }
    const Kind k = classify(x);
    if (k == Kind::Zero) return Single{0};
    if (k != Kind::Normal && k != Kind::Denormal) {
        // A non-number is an invalid operation; an infinity cannot be stored either.
        flags |= (k == Kind::Infinite) ? kEventOverflow : kEventInvalid;
        return Single{x.negative ? 0xFF7FFFFFu : 0x7F7FFFFFu};
    }
    noteDenormal(x, flags);
    const Unpacked u = unpack(x);
    const int length = 64 - std::countl_zero(u.significand);
    const int topExponent = u.lsbExponent + length - 1;
    if (topExponent < -149) {  // below the smallest denormal: +0
        flags |= kEventUnderflow | kEventPrecision;
        return Single{0};
    }
    const detail::Rounded r =
        detail::roundMagnitude(u.significand, u.lsbExponent, false, detail::kSingleFormat);
    if (r.inexact) flags |= kEventPrecision;
    if (r.tiny && r.inexact) flags |= kEventUnderflow;
    const std::uint32_t sign = x.negative ? 0x80000000u : 0;
    if (r.overflow) {
        flags |= kEventOverflow | kEventPrecision;
        return Single{sign | 0x7F7FFFFFu};
    }
    const std::uint32_t sig = static_cast<std::uint32_t>(r.significand);
    if ((sig & 0x800000u) == 0) return Single{sign | sig};  // denormal
    const std::uint32_t e = static_cast<std::uint32_t>(r.lsbExponent + 23 + 127);
    return Single{sign | (e << 23) | (sig & 0x7FFFFFu)};
}

Extended softRoundToDouble(const Extended& x, unsigned& flags) {
    const Kind k = classify(x);
    if (k == Kind::Zero || k == Kind::Infinite) return x;
    Extended result;
    if (propagateNaN(x, k, Extended{}, Kind::Zero, result, flags)) return result;
    noteDenormal(x, flags);
    const Unpacked u = unpack(x);
    const detail::Rounded r =
        detail::roundMagnitude(u.significand, u.lsbExponent, false, detail::kDoubleFormat);
    if (r.inexact) flags |= kEventPrecision;
    if (r.tiny && r.inexact) flags |= kEventUnderflow;
    if (r.overflow) {
        flags |= kEventOverflow | kEventPrecision;
        return makeInfinity(x.negative);
    }
    if (r.significand == 0) return makeZero(x.negative);
    // The double's value as an Extended: exact, always normal in the wider format.
    return roundToExtended(x.negative, r.significand, r.lsbExponent, false, flags);
}

}  // namespace arith
