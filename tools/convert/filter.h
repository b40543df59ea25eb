#pragma once

// Running a line transform over standard input or over arguments.

#include <cstdio>
#include <string>
#include <vector>

#include "tools/convert/cli.h"

namespace koravel::convert {

// Transforms `input` line by line into `output` (UTF-8 both ways). A line that
// is not valid UTF-8 is reported on `errors` and not written. With
// `wholeBlocks` (see Mode) the transform gets many lines per call. Answers the
// exit status: 0, or 1 after bad input or a failed write.
int filterLines(std::FILE* input, std::FILE* output, std::FILE* errors,
                const Utf8Transform& transform, bool wholeBlocks);

// The same for each text, each written on its own line.
int transformTexts(const std::vector<std::string>& texts, std::FILE* output, std::FILE* errors,
                   const Utf8Transform& transform);

// A UTF-16 transform run on UTF-8: each line is decoded, transformed and
// encoded again (an unpaired surrogate the transform made becomes U+FFFD).
Utf8Transform throughUtf16(LineTransform transform);

}  // namespace koravel::convert
