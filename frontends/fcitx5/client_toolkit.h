#pragma once

// What a Wayland client's deletions count once fcitx5 has sent them through
// the compositor. text-input counts UTF-8 bytes and fcitx5 turns its
// characters into them, so a client that follows the protocol deletes the
// characters asked for; GTK 4 before 4.10 takes the byte count for
// characters. The toolkit is told by the libraries the client's process has
// mapped.

#include <sys/types.h>

#include <string_view>

#include "frontends/input_method/surrounding_text.h"

namespace koravel::fcitx5 {

// From the text of a process's memory map (/proc/PID/maps).
input_method::TextUnit waylandDeletionUnit(std::string_view maps);

// Of the process; characters when its map cannot be read.
input_method::TextUnit waylandDeletionUnitOf(pid_t pid);

}  // namespace koravel::fcitx5
