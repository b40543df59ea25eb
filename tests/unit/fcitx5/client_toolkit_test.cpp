#include "frontends/fcitx5/client_toolkit.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace koravel::fcitx5 {
namespace {

using input_method::TextUnit;

std::string mapped(const std::string& library) {
    return "7f0c1a000000-7f0c1a200000 r-xp 00000000 08:01 1234 "
           "/usr/lib/x86_64-linux-gnu/libc.so.6\n"
           "7f0c1b000000-7f0c1b400000 r-xp 00100000 08:01 5678 /usr/lib/x86_64-linux-gnu/" +
           library + "\n";
}

TEST(ClientToolkit, OnlyGtk4BeforeItsConversionTakesBytesForCharacters) {
    struct Case {
        std::string maps;
        TextUnit unit;
    };
    const std::vector<Case> cases = {
        {mapped("libgtk-4.so.1.800.3"), TextUnit::codePointsByByteCount},
        {mapped("libgtk-4.so.1.600.9"), TextUnit::codePointsByByteCount},
        {mapped("libgtk-4.so.1.1000.0"), TextUnit::codePoints},
        {mapped("libgtk-4.so.1.1400.2"), TextUnit::codePoints},
        {mapped("libgtk-3.so.0.2406.32"), TextUnit::codePoints},
        {mapped("libQt6Gui.so.6.4.2"), TextUnit::codePoints},
        {mapped("libgtk-4.so.1.x"), TextUnit::codePoints},
        {"", TextUnit::codePoints},
    };
    for (const Case& c : cases)
        EXPECT_EQ(waylandDeletionUnit(c.maps), c.unit) << c.maps;
}

TEST(ClientToolkit, AProcessWhoseMapCannotBeReadCountsCharacters) {
    EXPECT_EQ(waylandDeletionUnitOf(0), TextUnit::codePoints);
    // The test's own process has no GTK 4.
    EXPECT_EQ(waylandDeletionUnitOf(getpid()), TextUnit::codePoints);
}

}  // namespace
}  // namespace koravel::fcitx5
