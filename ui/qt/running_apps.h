#pragma once

// The applications the programs page offers: the running ordinary
// applications other than this program, and those with a saved rule.

#include <QLocale>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "main/rules/correction_preferences.h"
#include "platform/workspace.h"

namespace koravel::ui {

struct AppChoice {
    std::string id;  // bundle identifier
    QString name;

    friend bool operator==(const AppChoice&, const AppChoice&) = default;
};

// Running applications count when they are regular and have a bundle
// identifier other than `ownIdentifier`; a later one with the same identifier
// renames it; one without a name is shown by its identifier. Saved rules of
// applications that do not run are added under their identifier. Sorted by
// name, localized and case-insensitive, stable (ties keep identifier order).
std::vector<AppChoice> runningApps(const std::vector<RunningApplication>& running,
                                   const std::optional<std::string>& ownIdentifier,
                                   const AppModes& appModes, const QLocale& locale = QLocale());

}  // namespace koravel::ui
