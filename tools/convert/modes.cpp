#include <array>

#include "main/engine/layout.h"
#include "tools/convert/auto_mode.h"
#include "tools/convert/cli.h"
#include "tools/convert/filter.h"

namespace koravel::convert {
namespace {

// Straight on the bytes: no decoding to UTF-16 and back.
Utf8Transform plainConversion(const Options& options) {
    return [source = options.source](std::string_view line, std::string& out) {
        return Layout::convertUtf8Appending(line, source, out);
    };
}

Utf8Transform automaticConversion(const Options& options) {
    return throughUtf16(automaticMode(options));
}

constexpr std::array kModes = {
    // Line feeds are whitespace to the conversion, so blocks of lines are safe.
    Mode{"", "convert every run by its own letters (the default)", &plainConversion, true},
    // One line at a time: across a CR LF the current line would run on.
    Mode{"--auto", "do what the automatic mode would do while the text is typed",
         &automaticConversion},
};

}  // namespace

std::span<const Mode> modes() {
    return kModes;
}

}  // namespace koravel::convert
