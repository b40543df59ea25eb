#pragma once

// The acceptance run's report: its rows, the JSON document written at the end,
// and the text forms the rows use.

#include <string>
#include <vector>

namespace koravel {

// One checked scenario.
struct AcceptanceRow {
    std::string scenario;
    bool passed = false;
    std::string detail;

    friend bool operator==(const AcceptanceRow&, const AcceptanceRow&) = default;
};

struct AcceptanceReport {
    bool accessibility = false;
    std::string fixture;
    bool postEventAccess = false;
    std::vector<AcceptanceRow> results;
    std::string testedAt;
};

// The report as a JSON object with sorted keys, indented by two spaces.
std::string reportJson(const AcceptanceReport& report);

// "2026-10-20T12:34:56Z": the UTC time of a Unix time in whole seconds.
std::string iso8601(double unixTime);

// The shortest decimal text that reads back as `seconds` ("0.025", "0.01", "1").
std::string decimal(double seconds);

}  // namespace koravel
