// The choice of the floating-point unit from the environment ("NO87=") and the unit's own settings
// given back at shut-down.
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "arith/evaluation.h"
#include "arith/float_units.h"

using namespace arith;  // NOLINT(google-build-using-namespace)

namespace {

// One environment with the expected choice. The entries are listed without the closing null
// pointer, which the test appends to a copy.
struct Choice {
    const char* what;
    std::vector<const char*> environment;
    // True expects the software unit; false expects whatever the machine gives without an entry,
    // so the table holds with or without the hardware unit.
    bool software;
    std::string_view announce;
};

TEST(FloatUnitChoice, TheNo87Rule) {
    const Choice kChoices[] = {
        {"empty environment", {}, false, ""},
        {"no entry", {"TERM=vt100", "HOME=x"}, false, ""},
        {"first entry, empty value", {"NO87=", "TERM=vt100"}, true, ""},
        {"later entry", {"TERM=vt100", "NO87=soft", "A=b"}, true, "soft"},
        {"leading spaces skipped", {"NO87=  x"}, true, "x"},
        {"only spaces: nothing written", {"NO87=   "}, true, ""},
        {"inner and trailing spaces kept", {"NO87= a b "}, true, "a b "},
        {"the first of two entries", {"NO87=one", "NO87=two"}, true, "one"},
        {"lower case is another name", {"no87=x"}, false, ""},
        {"mixed case is another name", {"No87=x"}, false, ""},
        {"the name without '='", {"NO87"}, false, ""},
        {"a space before '='", {"NO87 =x"}, false, ""},
        {"a longer name", {"NO870=x", "XNO87=x"}, false, ""},
        {"a tab is not a space", {"NO87=\tx"}, true, "\tx"},
    };
    const FloatUnitKind withoutEntry =
        hardwareUnitAvailable() ? FloatUnitKind::Hardware : FloatUnitKind::Software;
    for (const Choice& c : kChoices) {
        std::vector<const char*> environment = c.environment;
        environment.push_back(nullptr);
        // A marker that no row expects. A row expecting an empty text thus proves that the
        // function cleared it, even when it found no entry.
        std::string_view announce = "untouched";
        const FloatUnitKind unit = chooseFloatUnit(environment.data(), announce);
        EXPECT_EQ(unit, c.software ? FloatUnitKind::Software : withoutEntry) << c.what;
        EXPECT_EQ(announce, c.announce) << c.what;
    }
    std::string_view announce = "untouched";
    // A null environment counts as an empty one, and the text is cleared here too.
    EXPECT_EQ(chooseFloatUnit(nullptr, announce), withoutEntry);
    EXPECT_TRUE(announce.empty());
}

TEST(FloatUnitChoice, SelectedUnitIsActive) {
    selectFloatUnit(FloatUnitKind::Software);
    EXPECT_EQ(activeFloatUnit(), FloatUnitKind::Software);
    selectFloatUnit(FloatUnitKind::Hardware);
    // Asking for the hardware unit where there is none leaves the software unit active.
    EXPECT_EQ(activeFloatUnit(), hardwareUnitAvailable() ? FloatUnitKind::Hardware : FloatUnitKind::Software);
}

#if AEROCALC_HAS_X87
// The process's own control word (here one with a different precision and rounding) is taken at
// the first reset, kept through further resets, and given back at shut-down.
TEST(FloatUnitChoice, ShutDownGivesBackTheControlWord) {
    const std::uint16_t before = hardware_unit::readControlWord();
    const std::uint16_t processWord = 0x0A7F;  // 53-bit precision, rounding up, all masked
    // Must be loaded before the first reset, which is where the word to give back is taken.
    hardware_unit::loadControlWord(processWord);
    selectFloatUnit(FloatUnitKind::Hardware);
    resetFloatingPoint();
    EXPECT_NE(hardware_unit::readControlWord(), processWord);
    // If this second reset took the word again, it would save the unit's own setting, and the
    // shut-down would give that back instead of processWord.
    resetFloatingPoint();
    shutDownFloatingPoint();
    EXPECT_EQ(hardware_unit::readControlWord(), processWord);
    // Puts back the word found at the start, so later tests do not run with this precision and
    // rounding.
    hardware_unit::loadControlWord(before);
}
#endif

}  // namespace
