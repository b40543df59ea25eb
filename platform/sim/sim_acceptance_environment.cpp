#include "platform/sim/sim_acceptance_environment.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace koravel::sim {

std::string SimAcceptanceEnvironment::reportFolder() {
    if (!folder.empty()) return folder;
    return std::filesystem::temp_directory_path().string();
}

std::optional<std::string> SimAcceptanceEnvironment::writeFileAtomically(const std::string& path,
                                                                         std::string_view bytes) {
    if (writeFailure) return writeFailure;
    const std::string temporary = path + ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) return "The file “" + path + "” couldn’t be saved.";
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return "The file “" + path + "” couldn’t be saved.";
    }
    written.push_back(path);
    return std::nullopt;
}

double SimAcceptanceEnvironment::unixTime() {
    constexpr double kStartUptime = static_cast<double>(SimClock::kStartNanoseconds) / 1e9;
    return kStartUnixTime + (clock_.uptime() - kStartUptime);
}

}  // namespace koravel::sim
