#include "main/updater/update_error.h"

namespace koravel {

namespace {
const char* caseName(UpdateError::Code code) {
    switch (code) {
        case UpdateError::Code::invalid:
            return "invalid";
        case UpdateError::Code::commandFailed:
            return "commandFailed";
    }
    return "invalid";
}
}  // namespace

UpdateError::UpdateError(Code code) : std::runtime_error(caseName(code)), code_(code) {}

}  // namespace koravel
