#pragma once

// Input switching: the language of the current keyboard input source, and
// switching to an enabled keyboard source of a wanted language. Owns no
// state; it calls the input sources and tells the status sink when the
// indicator should follow.

#include <optional>
#include <string_view>

#include "main/base/language.h"
#include "main/controller/status_sink.h"
#include "platform/input_sources.h"

namespace koravel {

class InputSwitching {
  public:
    InputSwitching(InputSources& inputSources, StatusSink& status);

    // The first language of the current source; absent when unknown.
    std::optional<Language> currentInputLanguage();

    // Makes `language` (or, when absent, the language of `text`'s letters)
    // the current one; true when it is current afterwards or there is nothing
    // to decide.
    bool switchInput(std::u16string_view text, std::optional<Language> language);

  private:
    InputSources& inputSources_;
    StatusSink& status_;
};

}  // namespace koravel
