// The imports of host.h, written in the host's own language.
#include "browser/host.h"

#include <emscripten.h>

namespace {

// clang-format off
EM_JS(int, aerocalcHostHasWidget, (), { return Module.aerocalcHost.hasWidget() ? 1 : 0; });
EM_JS(int, aerocalcHostWidth, (), { return Module.aerocalcHost.columns(); });
EM_JS(int, aerocalcHostHeight, (), { return Module.aerocalcHost.rows(); });
// The pointer serves as an index into HEAPU8, and subarray gives a view of that memory, not a
// copy, so its contents hold only until the program reuses the buffer.
EM_JS(void, aerocalcHostWrite, (const char* bytes, std::size_t count), {
    Module.aerocalcHost.write(HEAPU8.subarray(bytes, bytes + count));
});
// The awaited value becomes the int: false arrives as 0, which waitForNews turns into a closed
// keyboard.
EM_ASYNC_JS(int, aerocalcHostWait, (), { return await Module.aerocalcHost.waitForInput(); });
// clang-format on

}  // namespace

namespace browser {

bool hostHasWidget() { return aerocalcHostHasWidget() != 0; }

void hostWidgetSize(int& width, int& height) {
    // Passed on unclamped; openWidget brings both sides into range.
    width = aerocalcHostWidth();
    height = aerocalcHostHeight();
}

void hostWrite(const char* bytes, std::size_t count) {
    // An empty write makes no call into JavaScript.
    if (count > 0) aerocalcHostWrite(bytes, count);
}

bool hostWaitForInput() { return aerocalcHostWait() != 0; }

}  // namespace browser
