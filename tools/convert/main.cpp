// koravel-convert: converts text typed in the wrong keyboard layout.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/convert/cli.h"
#include "tools/convert/filter.h"

int main(int argc, char** argv) {
    using namespace koravel::convert;
    std::string error;
    const auto options = parseArguments(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::fprintf(stderr, "koravel-convert: %s\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(usage().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    const Utf8Transform transform = options->mode->make(*options);
    const int status =
        options->texts.empty()
            ? filterLines(stdin, stdout, stderr, transform, options->mode->wholeBlocks)
            : transformTexts(options->texts, stdout, stderr, transform);
    // The transform is left to the end of the process: --auto's dictionaries
    // hold hundreds of thousands of words, and freeing them one by one takes
    // longer than a short text's conversion.
    std::exit(status);
}
