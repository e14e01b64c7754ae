// The two floating-point units side by side on many random operands: the primitive operations must
// give the same bits and raise the same events; the transcendental steps of the power must agree to
// the last bit or differ by one unit in the last place; the formula, as the calculation loop
// evaluates it, must store the same Single or raise the same error.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "arith/evaluation.h"
#include "arith/float_units.h"
#include "arith/wide_int.h"
#include "formula_on_units.h"
#include "runtime/run_time_error.h"

using namespace runtime;  // NOLINT(google-build-using-namespace)
using namespace arith;    // NOLINT(google-build-using-namespace)

#if AEROCALC_HAS_X87

namespace {

constexpr std::uint64_t kSeed = 0x5EED0A11CE5ull;

std::string describe(const Extended& x) {
    char text[48];
    std::snprintf(text, sizeof text, "%c%04X:%016llX", x.negative ? '-' : '+', x.exponent,
                  static_cast<unsigned long long>(x.significand));
    return text;
}

bool sameResult(const Extended& a, const Extended& b) {
    if (isNaN(a) || isNaN(b)) return isNaN(a) && isNaN(b);
    return a == b;
}

class Operands {
  public:
    explicit Operands(std::uint64_t seed) : random_(seed) {}

    std::uint64_t bits() { return random_(); }

    // A Single of one of several kinds, as the formula's inputs are.
    Single single() {
        const std::uint32_t sign = (bits() & 1) != 0 ? 0x80000000u : 0;
        switch (bits() % 6) {
            case 0:  // any finite Single
                return Single{sign | static_cast<std::uint32_t>(bits() % 0x7F800000u)};
            case 1:  // a denormal
                return Single{sign | static_cast<std::uint32_t>(1 + bits() % 0x7FFFFFu)};
            case 2:  // tiny normal
                return Single{sign | static_cast<std::uint32_t>(0x00800000u + bits() % 0x02000000u)};
            case 3:  // huge
                return Single{sign | static_cast<std::uint32_t>(0x7E000000u + bits() % 0x017FFFFFu)};
            case 4: {  // a small integer, exactly representable
                const float value = static_cast<float>(bits() % 100000);
                std::uint32_t b;
                std::memcpy(&b, &value, sizeof b);
                return Single{sign | b};
            }
            default:  // an ordinary magnitude
                return Single{sign | static_cast<std::uint32_t>(0x3A000000u + bits() % 0x0A000000u)};
        }
    }

    // An Extended anywhere in range: normal, denormal, zero or near the ends of the range.
    Extended extended() {
        Extended x;
        x.negative = (bits() & 1) != 0;
        switch (bits() % 9) {
            case 8: {  // zero, infinity, quiet or signalling NaN
                static constexpr std::uint64_t kSpecial[] = {0,
                                                             0x8000000000000000ull,
                                                             0xC000000000000000ull,
                                                             0xC123400000000000ull,
                                                             0x8000000000000001ull,
                                                             0xA000000000000000ull};
                x.significand = kSpecial[bits() % 6];
                x.exponent = x.significand == 0 ? 0 : 0x7FFF;
                return x;
            }
            case 0:
                x.exponent = 0;  // denormal (or zero)
                x.significand = bits() >> (bits() % 64);
                if (x.significand >> 63) x.significand >>= 1;
                return x;
            case 1:
                x.exponent = static_cast<std::uint16_t>(1 + bits() % 64);  // just above the bottom
                break;
            case 2:
                x.exponent = static_cast<std::uint16_t>(0x7FFE - bits() % 64);  // near the top
                break;
            case 3:
                x.exponent = static_cast<std::uint16_t>(kExtendedBias - 40 + bits() % 80);
                break;
            case 4:
                return extendedFromSingle(single());
            default:
                x.exponent = static_cast<std::uint16_t>(1 + bits() % 0x7FFE);
                break;
        }
        x.significand = bits() | 0x8000000000000000ull;
        if ((bits() & 3) == 0) x.significand &= ~0ull << (bits() % 64);  // short significands
        return x;
    }

    // A second operand close to the first one, for cancellation and ties.
    Extended near(const Extended& a) {
        Extended b = a;
        b.negative = (bits() & 1) != 0;
        if (b.exponent != 0 && b.exponent < 0x7FFE && (bits() & 1) != 0) b.exponent += 1;
        b.significand ^= bits() >> (bits() % 63 + 1);
        if (b.exponent != 0) b.significand |= 0x8000000000000000ull;
        return b;
    }

  private:
    std::mt19937_64 random_;
};

class Differential : public ::testing::Test {
  protected:
    void SetUp() override {
        selectFloatUnit(FloatUnitKind::Hardware);
        resetFloatingPoint();
    }
    void TearDown() override { shutDownFloatingPoint(); }
};

using Binary = Extended (*)(const Extended&, const Extended&, unsigned&);

struct BinaryOp {
    const char* name;
    Binary hardware;
    Binary software;
};

const BinaryOp kBinaryOps[] = {
    {"multiply", hardware_unit::multiply, software_unit::multiply},
    {"divide", hardware_unit::divide, software_unit::divide},
    {"add", hardware_unit::add, software_unit::add},
    {"subtract", hardware_unit::subtract, software_unit::subtract},
};

// One operation on both units: the same bits and the same events, and the same for storing its
// result into a Single. Returns false (with a failure recorded) at the first difference.
bool sameOnBothUnits(const BinaryOp& op, const Extended& a, const Extended& b) {
    unsigned hardwareEvents = 0;
    unsigned softwareEvents = 0;
    hardware_unit::clearFlags();
    const Extended h = op.hardware(a, b, hardwareEvents);
    const Extended s = op.software(a, b, softwareEvents);
    EXPECT_TRUE(sameResult(h, s)) << op.name << " " << describe(a) << " " << describe(b) << ": hardware "
                                  << describe(h) << ", software " << describe(s);
    EXPECT_EQ(hardwareEvents, softwareEvents) << op.name << " " << describe(a) << " " << describe(b);
    hardwareEvents = softwareEvents = 0;
    hardware_unit::clearFlags();
    const Single hs = hardware_unit::storeSingle(h, hardwareEvents);
    const Single ss = software_unit::storeSingle(h, softwareEvents);
    EXPECT_EQ(hs.bits, ss.bits) << "store " << describe(h);
    EXPECT_EQ(hardwareEvents, softwareEvents) << "store " << describe(h);
    return !::testing::Test::HasFailure();
}

TEST_F(Differential, ArithmeticAndStoreGiveTheSameBitsAndEvents) {
    Operands next(kSeed);
    long compared = 0;
    for (int i = 0; i < 600000; ++i) {
        const Extended a = next.extended();
        const Extended b = (i % 4 == 0) ? next.near(a) : next.extended();
        for (const BinaryOp& op : kBinaryOps) {
            ++compared;
            ASSERT_TRUE(sameOnBothUnits(op, a, b));
        }
    }
    std::printf("[ figures  ] %ld operations and their stores compared\n", compared);
}

// Systematic operands in the manner of the classic floating-point test generators: exponents at
// the boundaries that matter (the ends of the range, denormals, the Single and double ranges, one
// and its neighbours, the halves of the range where products and quotients leave it) times
// significand patterns (all ones, single bits, alternating bits, and the points near halfway
// between two Singles and between two doubles), of both signs, every pair through every operation.
// Exponents 62 to 65 apart (bias against bias + 62 ... bias + 65, and bias + 1 against them) lie on
// both sides of the software addition's limit of 63 places for its short path; bias - 127,
// bias - 126 and bias + 127 the ends of the software store's short path.
std::vector<Extended> systematicOperands() {
    const int bias = kExtendedBias;
    const int exponents[] = {0,           1,           2,           63,          64,         32,
                             bias - 1074, bias - 1022, bias - 149,  bias - 127,  bias - 126, bias - 64,
                             bias - 1,    bias,        bias + 1,    bias + 62,   bias + 63,  bias + 65,
                             bias + 127,  bias + 128,  bias + 1023, bias + 1024, 0x3FFF / 2, 0x5FFF,
                             0x7FFD,      0x7FFE};
    std::vector<std::uint64_t> patterns = {
        0xFFFFFFFFFFFFFFFFull,  // all ones
        0xAAAAAAAAAAAAAAAAull,  // alternating
        0xD555555555555555ull,
        0x8000008000000000ull,  // halfway between two Singles, and its neighbours
        0x8000007FFFFFFFFFull, 0x8000008000000001ull, 0xFFFFFF8000000000ull,
        0x8000000000000400ull,  // halfway between two doubles, and its neighbours
        0x80000000000003FFull, 0x8000000000000401ull, 0xFFFFFFFFFFFFFC00ull, 0xFFFFFFFFFFFFFFFEull,
    };
    for (int bit = 0; bit < 64; bit += 3) patterns.push_back(0x8000000000000000ull | (1ull << bit));
    std::vector<Extended> operands;
    for (const int exponent : exponents) {
        for (const std::uint64_t pattern : patterns) {
            for (const bool negative : {false, true}) {
                Extended x;
                x.negative = negative;
                x.exponent = static_cast<std::uint16_t>(exponent);
                // A zero exponent holds denormals: the pattern without its integer bit.
                x.significand = exponent == 0 ? pattern >> 1 : pattern;
                operands.push_back(x);
            }
        }
    }
    for (const bool negative : {false, true}) {  // zero and infinity
        operands.push_back(Extended{negative, 0, 0});
        operands.push_back(Extended{negative, 0x7FFF, 0x8000000000000000ull});
    }
    return operands;
}

TEST_F(Differential, SystematicOperandsGiveTheSameBitsAndEvents) {
    const std::vector<Extended> operands = systematicOperands();
#ifdef NDEBUG
    constexpr std::size_t kSecondStride = 1;  // every pair
#else
    constexpr std::size_t kSecondStride = 7;  // the sanitizer build: every seventh second operand
#endif
    long compared = 0;
    for (const Extended& a : operands) {
        for (std::size_t j = 0; j < operands.size(); j += kSecondStride) {
            const Extended& b = operands[j];
            for (const BinaryOp& op : kBinaryOps) {
                ++compared;
                ASSERT_TRUE(sameOnBothUnits(op, a, b));
            }
        }
    }
    std::printf("[ figures  ] %zu systematic operands, %ld operations and their stores compared\n",
                operands.size(), compared);
}

// Units in the last place between two finite Extended values of the same sign (through the
// ordering of their encodings, which is monotonic for canonical values).
std::uint64_t ulpDistance(const Extended& a, const Extended& b) {
    if (a.negative != b.negative) return ~0ull;
    // The integer bit is implied by a nonzero exponent.
    auto key = [](const Extended& x) {
        return (static_cast<UInt128>(x.exponent) << 63) | (x.significand & 0x7FFFFFFFFFFFFFFFull);
    };
    const auto ka = key(a);
    const auto kb = key(b);
    const auto d = ka > kb ? ka - kb : kb - ka;
    return d > 1000 ? ~0ull : static_cast<std::uint64_t>(d);
}

struct Agreement {
    long exact = 0;
    long oneUlp = 0;
};

TEST_F(Differential, PowerStepsAgreeWithinOneUnitInTheLastPlace) {
    Operands next(kSeed + 1);
    Agreement log2Steps;
    Agreement exp2Steps;
    long exactSteps = 0;
    long sequences = 0;
    for (int i = 0; i < 300000; ++i) {
        // y * log2(x) for a positive normal x and a finite normal y.
        Extended x = next.extended();
        x.negative = false;
        if (x.exponent == 0) x = extendedFromSingle(next.single());
        x.negative = false;
        if (x.exponent == 0 || x.exponent == 0x7FFF) continue;
        Extended y = (i % 2 == 0) ? extendedFromSingle(next.single()) : next.extended();
        if (y.exponent == 0 || y.exponent == 0x7FFF) continue;
        if (i % 3 == 0) y = extendedFromSingle(Single{0x3E4CCCCD});  // the formula's exponent
        unsigned hardwareEvents = 0;
        unsigned softwareEvents = 0;
        const Extended hz = hardware_unit::scaledLog2(y, x, hardwareEvents);
        const Extended sz = software_unit::scaledLog2(y, x, softwareEvents);
        if (isInfinite(hz) || isInfinite(sz)) {
            EXPECT_EQ(hz, sz) << "log2 " << describe(y) << " " << describe(x);
            continue;
        }
        const std::uint64_t dz = ulpDistance(hz, sz);
        ASSERT_LE(dz, 1u) << "log2 " << describe(y) << " " << describe(x) << ": hardware " << describe(hz)
                          << ", software " << describe(sz);
        (dz == 0 ? log2Steps.exact : log2Steps.oneUlp) += 1;

        // 2^f - 1 for |f| <= 1/2, f from the nearest integer of z as the power forms it.
        const Extended n = software_unit::roundToInteger(sz, softwareEvents);
        const Extended hn = hardware_unit::roundToInteger(sz, hardwareEvents);
        ASSERT_EQ(n, hn) << "nearest integer " << describe(sz);
        const Extended f = software_unit::subtract(sz, n, softwareEvents);
        const Extended hf = hardware_unit::subtract(sz, n, hardwareEvents);
        ASSERT_EQ(f, hf) << "fraction " << describe(sz);
        Extended magnitude = f;
        magnitude.negative = false;
        const Extended hu = hardware_unit::twoToXMinusOne(magnitude, hardwareEvents);
        const Extended su = software_unit::twoToXMinusOne(magnitude, softwareEvents);
        const std::uint64_t du = ulpDistance(hu, su);
        ASSERT_LE(du, 1u) << "2^f-1 " << describe(magnitude) << ": hardware " << describe(hu) << ", software "
                          << describe(su);
        (du == 0 ? exp2Steps.exact : exp2Steps.oneUlp) += 1;

        // The power's steps after z as one sequence of each unit: the same as the steps taken one
        // by one.
        const bool inRange = sz.exponent < kExtendedBias + 14 ||
                             (sz.exponent == kExtendedBias + 14 && sz.significand < 0xFFFF000000000000ull);
        if (inRange) {
            const Extended one = extendedFromUint64(1);
            Extended hv = hardware_unit::add(one, hu, hardwareEvents);
            Extended sv = software_unit::add(one, su, softwareEvents);
            if (f.negative && !isZero(f)) {
                hv = hardware_unit::divide(one, hv, hardwareEvents);
                sv = software_unit::divide(one, sv, softwareEvents);
            }
            const int e = static_cast<int>(n.exponent) - kExtendedBias;
            const int power = isZero(n) ? 0 : static_cast<int>(n.significand >> (63 - e));
            hv = hardware_unit::scaleByPowerOfTwo(hv, n.negative ? -power : power, hardwareEvents);
            sv = software_unit::scaleByPowerOfTwo(sv, n.negative ? -power : power, softwareEvents);
            ASSERT_EQ(hardware_unit::twoToThePower(sz, hardwareEvents), hv) << "2^z " << describe(sz);
            ASSERT_EQ(software_unit::twoToThePower(sz, softwareEvents), sv) << "2^z " << describe(sz);
            ++sequences;
        }

        // The exact scaling, with a random power of two.
        const int scale = static_cast<int>(next.bits() % 40000) - 20000;
        const Extended v = next.extended();
        hardware_unit::clearFlags();
        hardwareEvents = softwareEvents = 0;
        const Extended hv = hardware_unit::scaleByPowerOfTwo(v, scale, hardwareEvents);
        const Extended sv = software_unit::scaleByPowerOfTwo(v, scale, softwareEvents);
        ASSERT_TRUE(sameResult(hv, sv)) << "scale " << describe(v) << " by " << scale << ": hardware "
                                        << describe(hv) << ", software " << describe(sv);
        ASSERT_EQ(hardwareEvents, softwareEvents) << "scale " << describe(v) << " by " << scale;
        // The nearest integer of any value.
        hardware_unit::clearFlags();
        hardwareEvents = softwareEvents = 0;
        ASSERT_TRUE(sameResult(hardware_unit::roundToInteger(v, hardwareEvents),
                               software_unit::roundToInteger(v, softwareEvents)))
            << "nearest integer " << describe(v);
        ASSERT_EQ(hardwareEvents, softwareEvents) << "nearest integer " << describe(v);
        exactSteps += 2;
    }
    std::printf(
        "[ figures  ] y*log2(x): %ld equal, %ld one ulp apart; 2^f-1: %ld equal, %ld one "
        "ulp apart; %ld scalings and nearest integers equal; %ld sequences 2^z equal to their "
        "steps\n",
        log2Steps.exact, log2Steps.oneUlp, exp2Steps.exact, exp2Steps.oneUlp, exactSteps, sequences);
}

// The formula through the calculation loop on both units, on operands of every kind.
TEST_F(Differential, FormulaStoresTheSameSingleOnBothUnits) {
    Operands next(kSeed + 2);
    long same = 0;
    long faultsAlike = 0;
    for (int i = 0; i < 200000; ++i) {
        Single length = next.single();
        Single speed = next.single();
        if (i % 2 == 0) {  // mostly a positive Reynolds number
            length.bits &= 0x7FFFFFFFu;
            speed.bits &= 0x7FFFFFFFu;
        }
        const Single inlet = next.single();
        const FormulaOnUnits r = formulaOnUnits(length, inlet, speed);
        ASSERT_EQ(r.hardware, r.software)
            << std::hex << "length " << length.bits << " inlet " << inlet.bits << " speed " << speed.bits;
        ASSERT_EQ(r.faultFlagsLeft, 0) << std::hex << length.bits << " " << inlet.bits << " " << speed.bits;
        (r.hardware.bits.has_value() ? same : faultsAlike) += 1;
    }
    std::printf("[ figures  ] formula: %ld stored alike, %ld faulted alike\n", same, faultsAlike);
}

}  // namespace

#endif
