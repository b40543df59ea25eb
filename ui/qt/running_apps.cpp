#include "ui/qt/running_apps.h"

#include <QCollator>
#include <algorithm>
#include <map>

namespace koravel::ui {

std::vector<AppChoice> runningApps(const std::vector<RunningApplication>& running,
                                   const std::optional<std::string>& ownIdentifier,
                                   const AppModes& appModes, const QLocale& locale) {
    std::map<std::string, QString> names;
    for (const RunningApplication& app : running) {
        if (app.activationPolicy != ActivationPolicy::regular || !app.bundleIdentifier) continue;
        const std::string& id = *app.bundleIdentifier;
        if (ownIdentifier && id == *ownIdentifier) continue;
        const bool named = app.localizedName && !app.localizedName->empty();
        names.insert_or_assign(id, QString::fromStdString(named ? *app.localizedName : id));
    }
    for (const auto& [id, mode] : appModes)
        names.try_emplace(id, QString::fromStdString(id));

    std::vector<AppChoice> choices;
    choices.reserve(names.size());
    for (auto& [id, name] : names)
        choices.push_back({id, std::move(name)});
    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(choices.begin(), choices.end(), [&](const AppChoice& a, const AppChoice& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return choices;
}

}  // namespace koravel::ui
