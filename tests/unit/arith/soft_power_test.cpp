// The software unit's steps of the power against reference values: y * log2(x) and 2^f - 1, each
// the exact value rounded once to 64 bits (nearest, ties to even). The reference results were
// computed independently with 100-digit decimal arithmetic; several are operands on which a
// hardware unit's own result is one unit in the last place away.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "arith/float_units.h"

using namespace arith;  // NOLINT(google-build-using-namespace)

namespace {

struct Log2Case {
    Extended y, x, z;
};

const Log2Case kLog2Cases[] = {
    {Extended{false, 0x3FF6, 0xF78A4524E1659558ull}, Extended{false, 0x3FFF, 0xB06DD820316C632Dull},
     Extended{false, 0x3FF5, 0xE531D7D1642659CCull}},
    {Extended{false, 0x3FF9, 0xF2900BA9349342CFull}, Extended{false, 0x4077, 0xC46D5EC28EF5D9CFull},
     Extended{false, 0x4000, 0xE492C7273BF4F06Cull}},
    {Extended{false, 0x3FF7, 0xB6450D0BF4AF8505ull}, Extended{false, 0x3FFE, 0xAE297A4C7EDEA5C4ull},
     Extended{true, 0x3FF6, 0xCA945FEEAF4EEE5Full}},
    {Extended{true, 0x3FFF, 0xB293B152E221F161ull}, Extended{false, 0x3FFE, 0xDA6F65648FEC33E3ull},
     Extended{false, 0x3FFD, 0xA3886408EBFC8F66ull}},
    {Extended{true, 0x3FFA, 0x865FBE27F4643117ull}, Extended{false, 0x3FFF, 0xF1042634ACE99C75ull},
     Extended{true, 0x3FF9, 0xF55CFDE81056552Eull}},
    {Extended{true, 0x4000, 0xC59B6513D693ADF7ull}, Extended{false, 0x3F60, 0x968127E2F19A4A76ull},
     Extended{false, 0x4007, 0xF51AAEC1BDB38094ull}},
    {Extended{false, 0x3FFF, 0x8000000000000000ull}, Extended{false, 0x4000, 0xC000000000000000ull},
     Extended{false, 0x3FFF, 0xCAE00D1CFDEB43D0ull}},
    {Extended{false, 0x3FFC, 0xCCCCCD0000000000ull}, Extended{false, 0x401B, 0x97B0D3D8DF51AA00ull},
     Extended{false, 0x4001, 0xB4C49744B58A6A09ull}},
};

TEST(SoftwarePowerSteps, ScaledLog2IsRoundedOnce) {
    for (const Log2Case& c : kLog2Cases) {
        unsigned events = 0;
        EXPECT_EQ(software_unit::scaledLog2(c.y, c.x, events), c.z)
            << std::hex << c.y.exponent << ":" << c.y.significand << " " << c.x.exponent << ":"
            << c.x.significand;
    }
}

struct Exp2Case {
    Extended f, u;
};

const Exp2Case kExp2Cases[] = {
    {Extended{true, 0x3FF8, 0xAF74302A94233306ull}, Extended{true, 0x3FF7, 0xF25487E065FD8723ull}},
    {Extended{true, 0x3FED, 0x9BD8FABEF16EFF47ull}, Extended{true, 0x3FEC, 0xD80CDE5F5AF01297ull}},
    {Extended{true, 0x3FF0, 0xE59C0EF4B856CA13ull}, Extended{true, 0x3FF0, 0x9F2675724821A234ull}},
    {Extended{false, 0x3FE1, 0x8C34256419E8212Dull}, Extended{false, 0x3FE0, 0xC25D1467B145049Full}},
    {Extended{true, 0x3FFB, 0xEEC9603FCC82B614ull}, Extended{true, 0x3FFB, 0x9F00AD2BB777962Bull}},
    {Extended{false, 0x3FF2, 0xCED76FF85C099FCFull}, Extended{false, 0x3FF2, 0x8F61A61B1382105Cull}},
    {Extended{false, 0x3FFE, 0x8000000000000000ull}, Extended{false, 0x3FFD, 0xD413CCCFE7799211ull}},
    {Extended{true, 0x3FFE, 0x8000000000000000ull}, Extended{true, 0x3FFD, 0x95F619980C4336F7ull}},
    {Extended{false, 0x3FEB, 0xA3D70A3D70A3D70Aull}, Extended{false, 0x3FEA, 0xE3216CA80FF33F5Dull}},
    {Extended{true, 0x3FFD, 0x9999999999999999ull}, Extended{true, 0x3FFC, 0xC040E866359851C0ull}},
};

TEST(SoftwarePowerSteps, TwoToXMinusOneIsRoundedOnce) {
    for (const Exp2Case& c : kExp2Cases) {
        unsigned events = 0;
        EXPECT_EQ(software_unit::twoToXMinusOne(c.f, events), c.u)
            << std::hex << c.f.exponent << ":" << c.f.significand;
    }
}

// The fast roads of both steps against their slow roads alone: the same bits and events on random
// operands of every region the reductions tell apart (x near 1, with e = 0 and with e = +-1, in the
// formula's range, at the ends of the exponent range; f at the table steps 1/128 and 1/8192 and
// between them), and on the table points themselves.
TEST(SoftwarePowerSteps, FastRoadsGiveTheSlowRoadsBits) {
    std::mt19937_64 random(20);
    const auto extendedNear = [&](int unbiased, int spread, bool negative) {
        const int e = unbiased - spread + static_cast<int>(random() % static_cast<unsigned>(2 * spread + 1));
        return Extended{negative, static_cast<std::uint16_t>(0x3FFF + e), random() | 0x8000000000000000ull};
    };
    const Extended formulaExponent = extendedFromSingle(Single{0x3E4CCCCD});
    struct Region {
        int xExponent, xSpread, yExponent, ySpread;
    };
    const Region kLogRegions[] = {
        {0, 0, 0, 3},          // x in [1, 2): e = 0 from 1.5 up, e = 1 above
        {-1, 0, -2, 3},        // x in [1/2, 1)
        {28, 60, -3, 0},       // the formula's Reynolds numbers, y near 0.2
        {0, 16380, 0, 20},     // anywhere
        {16383, 0, 0, 10},     // the largest exponent
        {-16382, 0, -14, 30},  // the smallest normal exponent, some z beyond the range
    };
    long compared = 0;
    for (const Region& region : kLogRegions) {
        for (int i = 0; i < 40000; ++i) {
            Extended x = extendedNear(region.xExponent, region.xSpread, false);
            if (i % 5 == 0) x.significand &= 0xFFFFFF0000000000ull;  // a Single's bits
            const Extended y =
                i % 3 == 0 ? formulaExponent : extendedNear(region.yExponent, region.ySpread, (i & 1) != 0);
            unsigned fastEvents = 0;
            unsigned slowEvents = 0;
            const Extended fast = software_unit::scaledLog2(y, x, fastEvents);
            const Extended slow = software_unit::scaledLog2Precise(y, x, slowEvents);
            ASSERT_EQ(fast, slow) << std::hex << "y " << y.exponent << ":" << y.significand << " x "
                                  << x.exponent << ":" << x.significand;
            ASSERT_EQ(fastEvents, slowEvents);
            ++compared;
        }
    }
    std::vector<Extended> fractions;
    for (int k = -32; k <= 32; ++k) {  // the table points k / 64 + j / 8192 and just beside them
        for (const int j : {-64, -1, 0, 1, 63}) {
            const double value = k / 64.0 + j / 8192.0;
            if (value == 0 || value < -0.5 || value > 0.5) continue;
            unsigned events = 0;
            const Extended point =
                software_unit::divide(extendedFromInt64(k * 128 + j), extendedFromInt64(8192), events);
            fractions.push_back(point);
            Extended below = point;  // the next value towards zero
            if (below.significand == 0x8000000000000000ull) {
                --below.exponent;
                below.significand = ~0ull;
            } else {
                --below.significand;
            }
            fractions.push_back(below);
        }
    }
    for (int i = 0; i < 200000; ++i) fractions.push_back(extendedNear(-5, 3, (i & 1) != 0));  // 2^-8 to 1/2
    for (int i = 0; i < 20000; ++i) fractions.push_back(extendedNear(-12, 5, (i & 1) != 0));  // 2^-17 to 2^-7
    for (const Extended& f : fractions) {
        unsigned fastEvents = 0;
        unsigned slowEvents = 0;
        const Extended fast = software_unit::twoToXMinusOne(f, fastEvents);
        const Extended slow = software_unit::twoToXMinusOnePrecise(f, slowEvents);
        ASSERT_EQ(fast, slow) << std::hex << "f " << f.negative << " " << f.exponent << ":" << f.significand;
        ASSERT_EQ(fastEvents, slowEvents);
        ++compared;
    }
    std::printf("[ figures  ] %ld operands alike on both roads\n", compared);
}

TEST(SoftwarePowerSteps, NearestIntegerTiesToEven) {
    constexpr std::uint64_t kTop = 0x8000000000000000ull;
    struct Case {
        Extended x, n;
    };
    const Case kCases[] = {
        {Extended{false, 0x3FFE, kTop}, Extended{false, 0, 0}},                           // 0.5 -> 0
        {Extended{true, 0x3FFE, kTop}, Extended{true, 0, 0}},                             // -0.5 -> -0
        {Extended{false, 0x3FFF, 0xC000000000000000ull}, Extended{false, 0x4000, kTop}},  // 1.5 -> 2
        {Extended{false, 0x4000, 0xA000000000000000ull}, Extended{false, 0x4000, kTop}},  // 2.5 -> 2
        {Extended{false, 0x4000, 0xA000000000000001ull},
         Extended{false, 0x4000, 0xC000000000000000ull}},                                 // 2.5+ -> 3
        {Extended{false, 0x3FFE, 0xFFFFFFFFFFFFFFFFull}, Extended{false, 0x3FFF, kTop}},  // ~1 -> 1
        {Extended{false, 0x403E, 0xFFFFFFFFFFFFFFFFull},
         Extended{false, 0x403E, 0xFFFFFFFFFFFFFFFFull}},        // an integer
        {Extended{false, 0x3FBF, kTop}, Extended{false, 0, 0}},  // 2^-64 -> 0
    };
    for (const Case& c : kCases) {
        unsigned events = 0;
        EXPECT_EQ(software_unit::roundToInteger(c.x, events), c.n)
            << std::hex << c.x.exponent << ":" << c.x.significand;
    }
}

// 2^z taken straight from the significand's bits for 1 <= |z| < 2^15, against the power's steps
// one by one (nearest integer, z - n, 2^|f| - 1, 1 + u, 1 / v, the scaling): the same bits and
// the same events at the ends of that range, just outside it, on integers and on ties.
Extended stepsOfTwoToThePower(const Extended& z, unsigned& events) {
    const Extended one{false, 0x3FFF, 0x8000000000000000ull};
    const Extended n = software_unit::roundToInteger(z, events);
    const Extended f = software_unit::subtract(z, n, events);
    Extended magnitude = f;
    magnitude.negative = false;
    Extended v = software_unit::add(one, software_unit::twoToXMinusOne(magnitude, events), events);
    if (f.negative && f.significand != 0) v = software_unit::divide(one, v, events);
    if (n.significand == 0) return v;
    const int e = static_cast<int>(n.exponent) - 0x3FFF;
    const int power = static_cast<int>(n.significand >> (63 - e));
    return software_unit::scaleByPowerOfTwo(v, n.negative ? -power : power, events);
}

TEST(SoftwarePowerSteps, TwoToThePowerIsItsSteps) {
    constexpr std::uint64_t kTop = 0x8000000000000000ull;
    const Extended kCases[] = {
        Extended{false, 0x3FFF, kTop},                   // 1: the lower end of the short path
        Extended{false, 0x3FFE, 0xFFFFFFFFFFFFFFFFull},  // just below 1
        Extended{false, 0x3FFF, kTop + 1},               // just above 1
        Extended{false, 0x3FFF, 0xC000000000000000ull},  // 1.5: a tie, to 2
        Extended{false, 0x4000, 0xA000000000000000ull},  // 2.5: a tie, to 2
        Extended{false, 0x4000, 0xA000000000000001ull},  // just above 2.5
        Extended{false, 0x4001, 0xB4C49744B58A6A09ull},  // a z of the formula
        Extended{false, 0x4004, 0xD000000000000000ull},  // 26, an integer
        Extended{false, 0x400D, 0xFFFEFFFFFFFFFFFFull},  // just below 32767.5
        Extended{false, 0x400D, 0xFFFE000000000000ull},  // 32767
        Extended{false, 0x400D, 0xFFFDFFFFFFFFFFFFull},  // just below 32767
        Extended{false, 0x400C, 0xFFFFFFFFFFFFFFFFull},  // just below 2^14
        Extended{false, 0x3FFD, 0xAAAAAAAAAAAAAAABull},  // 1/3, below the short path
        Extended{false, 0x3FFE, kTop},                   // 0.5, below it: a tie, to 0
    };
    for (const Extended& magnitude : kCases) {
        for (const bool negative : {false, true}) {
            Extended z = magnitude;
            z.negative = negative;
            unsigned stepEvents = 0;
            unsigned events = 0;
            const Extended expected = stepsOfTwoToThePower(z, stepEvents);
            EXPECT_EQ(software_unit::twoToThePower(z, events), expected)
                << negative << " " << std::hex << z.exponent << ":" << z.significand;
            EXPECT_EQ(events, stepEvents)
                << negative << " " << std::hex << z.exponent << ":" << z.significand;
        }
    }
}

}  // namespace
