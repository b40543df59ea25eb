#include "main/acceptance/acceptance_report.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace koravel {

std::string reportJson(const AcceptanceReport& report) {
    nlohmann::json results = nlohmann::json::array();
    for (const AcceptanceRow& row : report.results) {
        results.push_back(
            {{"scenario", row.scenario}, {"passed", row.passed}, {"detail", row.detail}});
    }
    // nlohmann::json keeps object keys sorted.
    nlohmann::json document = {
        {"accessibility", report.accessibility},
        {"fixture", report.fixture},
        {"input", "CGEvent synthetic keyboard events; not physical keyboard"},
        {"postEventAccess", report.postEventAccess},
        {"results", std::move(results)},
        {"testedAt", report.testedAt},
    };
    // Texts read from other applications may hold broken UTF-16; replace
    // what cannot be encoded instead of failing the whole report.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::string iso8601(double unixTime) {
    using namespace std::chrono;
    const sys_seconds time{seconds{static_cast<int64_t>(std::floor(unixTime))}};
    const sys_days day = floor<days>(time);
    const year_month_day date{day};
    const hh_mm_ss<seconds> clock{time - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()));
    return text;
}

std::string decimal(double seconds) {
    char text[32];
    auto [end, error] = std::to_chars(text, text + sizeof text, seconds);
    if (error != std::errc()) return std::to_string(seconds);
    return std::string(text, end);
}

}  // namespace koravel
