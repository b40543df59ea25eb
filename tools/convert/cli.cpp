#include "tools/convert/cli.h"

#include <algorithm>

namespace koravel::convert {
namespace {

bool setSource(std::string_view value, Options& options, std::string& error) {
    if (value != kEnglish && value != kRussian) {
        error = "--source takes \"en\" or \"ru\", not \"" + std::string(value) + "\"";
        return false;
    }
    options.source = Language(value);
    return true;
}

}  // namespace

std::optional<Options> parseArguments(const std::vector<std::string>& arguments,
                                      std::string& error) {
    Options options;
    options.mode = &modes().front();
    bool onlyTexts = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (onlyTexts || argument.empty() || argument[0] != '-' || argument == "-") {
            options.texts.push_back(argument);
            continue;
        }
        if (argument == "--") {
            onlyTexts = true;
        } else if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--source") {
            if (i + 1 == arguments.size()) {
                error = "--source needs a value: en or ru";
                return std::nullopt;
            }
            if (!setSource(arguments[++i], options, error)) return std::nullopt;
        } else if (argument.starts_with("--source=")) {
            if (!setSource(std::string_view(argument).substr(9), options, error)) {
                return std::nullopt;
            }
        } else {
            const Mode* chosen = nullptr;
            for (const Mode& mode : modes()) {
                if (!mode.flag.empty() && mode.flag == argument) chosen = &mode;
            }
            if (chosen == nullptr) {
                error = "unknown option " + argument + " (see --help)";
                return std::nullopt;
            }
            options.mode = chosen;
        }
    }
    return options;
}

std::string usage() {
    std::string text =
        "Usage: koravel-convert [options] [text...]\n"
        "\n"
        "Converts text typed in the wrong keyboard layout between English (QWERTY)\n"
        "and Russian (ЙЦУКЕН): ghbdtn -> привет, руддщ -> hello.\n"
        "\n"
        "Each whitespace-separated run is converted by its last letter of either\n"
        "alphabet; whitespace is kept exactly. With text arguments, each argument\n"
        "is converted and printed on its own line; without them, standard input is\n"
        "converted line by line. Input and output are UTF-8.\n"
        "\n"
        "Options:\n"
        "  --source en|ru  layout to assume for runs with no letter of either\n"
        "                  alphabet (such as \".\" or \"?\"); by default they are\n"
        "                  treated as English\n";
    for (const Mode& mode : modes()) {
        if (mode.flag.empty()) continue;
        std::string flag(mode.flag);
        flag.resize(std::max<size_t>(flag.size() + 1, 16), ' ');
        text += "  " + flag + std::string(mode.help) + "\n";
    }
    text +=
        "  --help          show this text\n"
        "  --              the arguments that follow are text, even if they start with -\n"
        "\n"
        "Exit status: 0 on success; 1 if some input was not valid UTF-8 or the output\n"
        "could not be written; 2 for a wrong command line. A line (or argument) that\n"
        "is not valid UTF-8 is reported on standard error with its line number and\n"
        "the offset of its first bad byte (from 0, counted from the start of the\n"
        "line), and is left out of the output; the other lines are converted as usual.\n";
    return text;
}

}  // namespace koravel::convert
