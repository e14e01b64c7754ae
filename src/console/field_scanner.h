// The field scanner: splits one typed line into fields and converts each to a Single or a text.
//
// Pure functions over the line: no I/O and no state of their own. The line reads as if a zero
// byte followed its last character; a zero byte inside the view is taken as that end as well.
// Conversion errors ("Overflow" 6, "Type mismatch" 13) are raised with raiseRunTimeError, so they
// arrive as RunTimeError; scanLine catches them and reports them in its verdict.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "arith/decimal_conversion.h"
#include "arith/single.h"
#include "runtime/run_time_error.h"

namespace console {

// The kinds of field a request asks for, by their kind byte.
enum class FieldKind : std::uint8_t { StringField = 3, SingleField = 4 };

// One converted field. A text is not copied here: it is the bytes [textBegin, textBegin +
// textLength) of the scanned line, copied only when the caller stores it.
struct FieldResult {
    FieldKind kind = FieldKind::SingleField;
    arith::Single value{};
    std::size_t textBegin = 0;
    std::size_t textLength = 0;
};

enum class LineVerdict : std::uint8_t {
    Accepted,         // every field converted, each followed by its terminator
    Refused,          // a wrong terminator, or the line ended before the last field
    ConversionError,  // a field raised run-time error `errorCode`
};

struct LineScan {
    LineVerdict verdict = LineVerdict::Accepted;
    std::uint16_t errorCode = 0;
};

// Space, tab and line feed: the blanks skipped before a field and before its terminator.
constexpr bool isFieldBlank(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n'; }

std::size_t skipFieldBlanks(std::string_view line, std::size_t position);

// Scans one number field from `position` (blanks before it are skipped) and converts it; returns
// the value and the position just behind the number. Raises error 6 or 13.
struct NumberScan {
    arith::Single value{};
    std::size_t end = 0;
};
NumberScan scanNumberField(std::string_view line, std::size_t position);

// Scans one text field from `position` (blanks before it are skipped); never raises.
struct TextScan {
    std::size_t begin = 0;
    std::size_t length = 0;
    std::size_t end = 0;  // just behind the closing quote, or at the comma or the end of the line
};
TextScan scanStringField(std::string_view line, std::size_t position);

// Scans a whole line against the field kinds (the kind bytes of a request's compact form) and
// appends one result per field to `results` (cleared first; its storage is reused). `errorTrap`,
// when given, is called with true just before each field converts and with false as soon as it has
// converted or raised its error, before its terminator is checked.
LineScan scanLine(std::string_view line, std::span<const std::uint8_t> kinds,
                  std::vector<FieldResult>& results, void (*errorTrap)(bool) = nullptr);

}  // namespace console
