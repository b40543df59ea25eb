#pragma once

// Command line of koravel-convert: options, the modes a line can be
// transformed by, and the usage text.
//
// A mode is one way of turning a line into its output. The plain conversion is
// the default; another mode plugs in with one entry in the table in
// modes.cpp (a flag, a line of help and a factory), in a file of its own.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "main/base/language.h"

namespace koravel::convert {

// Appends the output for one line (without its line feed) to `out`.
using LineTransform = std::function<void(std::u16string_view line, std::u16string& out)>;

// The same on UTF-8: false, with nothing appended, when `line` is not valid
// UTF-8. What the filter runs; see throughUtf16 in filter.h.
using Utf8Transform = std::function<bool(std::string_view line, std::string& out)>;

struct Mode;

struct Options {
    std::optional<Language> source;  // --source: fallback for runs without a decisive letter
    bool help = false;
    const Mode* mode = nullptr;      // chosen by its flag; never null after parsing
    std::vector<std::string> texts;  // arguments to convert instead of standard input
};

struct Mode {
    std::string_view flag;  // empty for the default mode
    std::string_view help;  // one line for --help
    Utf8Transform (*make)(const Options& options);
    // The transform may be handed many lines at once, joined by their line
    // feeds, and gives the same output as line by line: the filter then
    // works in large blocks, which is much faster for short lines.
    bool wholeBlocks = false;
};

// Every mode, the default first.
std::span<const Mode> modes();

// The options, or absent with `error` set to a message for standard error.
std::optional<Options> parseArguments(const std::vector<std::string>& arguments,
                                      std::string& error);

std::string usage();

}  // namespace koravel::convert
