#include "frontends/fcitx5/client_toolkit.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace koravel::fcitx5 {
namespace {

// GTK 4's library carries its minor version times 100 after the soname:
// libgtk-4.so.1.800.3 is GTK 4.8.3.
constexpr std::string_view kGtk4 = "/libgtk-4.so.1.";
constexpr int kFirstConvertingMinor = 10;

}  // namespace

input_method::TextUnit waylandDeletionUnit(std::string_view maps) {
    const size_t found = maps.find(kGtk4);
    if (found == std::string_view::npos) return input_method::TextUnit::codePoints;
    const std::string_view version = maps.substr(found + kGtk4.size());
    int encoded = 0;
    auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), encoded);
    if (error != std::errc() || end == version.data()) return input_method::TextUnit::codePoints;
    return encoded / 100 < kFirstConvertingMinor ? input_method::TextUnit::codePointsByByteCount
                                                 : input_method::TextUnit::codePoints;
}

input_method::TextUnit waylandDeletionUnitOf(pid_t pid) {
    if (pid <= 0) return input_method::TextUnit::codePoints;
    std::ifstream file("/proc/" + std::to_string(pid) + "/maps");
    if (!file) return input_method::TextUnit::codePoints;
    std::ostringstream maps;
    maps << file.rdbuf();
    return waylandDeletionUnit(maps.str());
}

}  // namespace koravel::fcitx5
