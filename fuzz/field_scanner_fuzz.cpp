// Any typed line gives an accepted set of values or a refusal, never anything else.
//
// The first byte chooses the request: bits 0-1 the number of fields less one, bits 2-5 the kind of
// each field (set: a text, clear: a number). The other bytes are the line.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "console/field_scanner.h"

using namespace console;  // NOLINT(google-build-using-namespace)

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t selector = data[0];
    const std::size_t count = 1u + (selector & 3u);
    std::uint8_t kinds[4];
    for (std::size_t i = 0; i < count; ++i) {
        kinds[i] = static_cast<std::uint8_t>(((selector >> (2 + i)) & 1u) != 0 ? FieldKind::StringField
                                                                               : FieldKind::SingleField);
    }
    const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);

    static std::vector<FieldResult> results;
    const LineScan scan = scanLine(line, std::span<const std::uint8_t>(kinds, count), results);
    switch (scan.verdict) {
        case LineVerdict::Accepted:
            check(scan.errorCode == 0);
            check(results.size() == count);
            for (std::size_t i = 0; i < count; ++i) {
                const FieldResult& r = results[i];
                check(static_cast<std::uint8_t>(r.kind) == kinds[i]);
                if (r.kind == FieldKind::SingleField) {
                    check(isFinite(r.value));
                    check(r.value.bits != 0x80000000u);  // a zero is always +0
                } else {
                    check(r.textBegin <= line.size() && r.textLength <= line.size() - r.textBegin);
                }
            }
            break;
        case LineVerdict::Refused:
            check(scan.errorCode == 0 && results.empty());
            break;
        case LineVerdict::ConversionError:
            check((scan.errorCode == runtime::kErrorOverflow ||
                   scan.errorCode == runtime::kErrorTypeMismatch) &&
                  results.empty());
            break;
        default:
            check(false);
    }
    return 0;
}
