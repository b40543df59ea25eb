#include <array>

#include "main/engine/layout.h"
#include "tools/convert/auto_mode.h"
#include "tools/convert/cli.h"

namespace koravel::convert {
namespace {

LineTransform plainConversion(const Options& options) {
    return [source = options.source](std::u16string_view line, std::u16string& out) {
        Layout::convertAppending(line, source, out);
    };
}

constexpr std::array kModes = {
    // Line feeds are whitespace to the conversion, so blocks of lines are safe.
    Mode{"", "convert every run by its own letters (the default)", &plainConversion, true},
    // One line at a time: across a CR LF the current line would run on.
    Mode{"--auto", "do what the automatic mode would do while the text is typed", &automaticMode},
};

}  // namespace

std::span<const Mode> modes() {
    return kModes;
}

}  // namespace koravel::convert
