// The version paths of start-up, each in a child process since they end the run.
#include "app/start_up.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "../child_process.h"
#include "app/posix_platform.h"

using namespace app;  // NOLINT(google-build-using-namespace)

namespace {
// The terminal's platform on a system of another version.
class PlatformOfVersion final : public PosixPlatform {
  public:
    explicit PlatformOfVersion(SystemVersion version) : version_(version) {}
    SystemVersion systemVersion() override { return version_; }

  private:
    SystemVersion version_;
};

int startUpWith(SystemVersion version, const char* no87) {
    unsetenv("NO87");
    if (no87 != nullptr) setenv("NO87", no87, 1);
    PlatformOfVersion platform(version);
    return startUp(platform);
}
}  // namespace

TEST(StartUp, VersionBelow210EndsWithItsMessageAndVersionBelow2Silently) {
    struct Case {
        SystemVersion version;
        const char* output;
    };
    const Case cases[] = {
        {{1, 0}, ""},
        {{1, 99}, ""},
        {{0, 0}, ""},
        {{2, 0}, "\r\nRequires DOS 2.10 or later\r\n"},
        {{2, 9}, "\r\nRequires DOS 2.10 or later\r\n"},
    };
    for (const Case& c : cases) {
        const ChildResult r = runInChild([&] { return startUpWith(c.version, nullptr); });
        EXPECT_EQ(r.output, c.output) << c.version.major << "." << c.version.minor;
        EXPECT_TRUE(exitedWith(r, 0)) << c.version.major << "." << c.version.minor << " " << r.status;
    }
}

TEST(StartUp, SoftwareArithmeticAnnouncementComesFirst) {
    // The value of NO87 (after leading spaces) is written, with a line end, before anything else;
    // an empty value writes nothing. Below version 2 nothing at all is written.
    struct Case {
        SystemVersion version;
        const char* no87;
        const char* output;
    };
    const Case cases[] = {
        {{2, 0}, "No coprocessor", "No coprocessor\r\n\r\nRequires DOS 2.10 or later\r\n"},
        {{2, 0}, "  x", "x\r\n\r\nRequires DOS 2.10 or later\r\n"},
        {{2, 0}, "", "\r\nRequires DOS 2.10 or later\r\n"},
        {{1, 0}, "No coprocessor", ""},
    };
    for (const Case& c : cases) {
        const ChildResult r = runInChild([&] { return startUpWith(c.version, c.no87); });
        EXPECT_EQ(r.output, c.output) << '"' << c.no87 << '"';
        EXPECT_TRUE(exitedWith(r, 0)) << r.status;
    }
}
