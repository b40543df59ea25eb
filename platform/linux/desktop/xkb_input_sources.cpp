#include "platform/linux/desktop/xkb_input_sources.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XKBrules.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

namespace koravel {
namespace {

struct LayoutLanguage {
    const char* layout;
    const char* language;
};

constexpr LayoutLanguage kLayoutLanguages[] = {
    {"us", "en"}, {"gb", "en"}, {"au", "en"},  {"ca", "fr"}, {"ie", "en"}, {"nz", "en"},
    {"za", "en"}, {"ru", "ru"}, {"ua", "uk"},  {"by", "be"}, {"kz", "kk"}, {"de", "de"},
    {"at", "de"}, {"ch", "de"}, {"fr", "fr"},  {"be", "fr"}, {"es", "es"}, {"latam", "es"},
    {"it", "it"}, {"pt", "pt"}, {"br", "pt"},  {"pl", "pl"}, {"cz", "cs"}, {"sk", "sk"},
    {"se", "sv"}, {"no", "nb"}, {"dk", "da"},  {"fi", "fi"}, {"ee", "et"}, {"lv", "lv"},
    {"lt", "lt"}, {"tr", "tr"}, {"gr", "el"},  {"il", "he"}, {"bg", "bg"}, {"rs", "sr"},
    {"jp", "ja"}, {"kr", "ko"}, {"cn", "zh"},  {"ge", "ka"}, {"am", "hy"}, {"hu", "hu"},
    {"ro", "ro"}, {"nl", "nl"}, {"ara", "ar"}, {"ir", "fa"},
};

std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return parts;
}

// Xlib's malloc'd strings of XkbRF_GetNamesProp.
struct RulesNames {
    char* rules = nullptr;
    XkbRF_VarDefsRec defs{};
    ~RulesNames() {
        std::free(rules);
        std::free(defs.model);
        std::free(defs.layout);
        std::free(defs.variant);
        std::free(defs.options);
    }
};

}  // namespace

std::optional<std::string> languageOfLayout(const std::string& layout) {
    std::string base = layout.substr(0, layout.find('('));
    for (const auto& entry : kLayoutLanguages)
        if (base == entry.layout) return std::string(entry.language);
    return std::nullopt;
}

std::vector<std::string> splitLayouts(const std::string& layouts, const std::string& variants) {
    if (layouts.empty()) return {};
    auto names = split(layouts);
    auto kinds = split(variants);
    for (size_t i = 0; i < names.size(); ++i)
        if (i < kinds.size() && !kinds[i].empty()) names[i] += "(" + kinds[i] + ")";
    return names;
}

double relockSettleSeconds(std::string_view currentDesktop) {
    std::string desktop(currentDesktop);
    for (char& c : desktop)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    bool relocks =
        desktop.find("gnome") != std::string::npos || desktop.find("cinnamon") != std::string::npos;
    return relocks ? 0.15 : 0;
}

XkbInputSources::XkbInputSources(x11::MainConnection& connection, double settleSeconds)
    : connection_(connection), settleSeconds_(settleSeconds) {
    Display* display = connection_.display();
    XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask,
                          XkbGroupStateMask);
    XkbSelectEvents(display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbNamesNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbNamesNotifyMask);
    handler_ = connection_.addHandler([this](const XEvent& event) { onEvent(event); });
    reloadNames();
    lastGroup_ = lockedGroup();
}

XkbInputSources::~XkbInputSources() {
    connection_.removeHandler(handler_);
}

void XkbInputSources::reloadNames() {
    Display* display = connection_.display();
    sources_.clear();
    RulesNames names;
    if (!XkbRF_GetNamesProp(display, &names.rules, &names.defs) || !names.defs.layout) return;
    auto layouts = splitLayouts(names.defs.layout, names.defs.variant ? names.defs.variant : "");

    // The localized group names, for diagnostics.
    std::vector<std::string> groupNames;
    if (XkbDescPtr keyboard = XkbAllocKeyboard()) {
        if (XkbGetNames(display, XkbGroupNamesMask, keyboard) == Success && keyboard->names) {
            for (int group = 0; group < XkbNumKbdGroups; ++group) {
                Atom name = keyboard->names->groups[group];
                char* text = name ? XGetAtomName(display, name) : nullptr;
                groupNames.push_back(text ? text : "");
                if (text) XFree(text);
            }
        }
        XkbFreeKeyboard(keyboard, 0, True);
    }
    for (size_t group = 0; group < layouts.size() && group < XkbNumKbdGroups; ++group) {
        InputSource source;
        source.id = "xkb:" + std::to_string(group) + ":" + layouts[group];
        source.name = group < groupNames.size() && !groupNames[group].empty() ? groupNames[group]
                                                                              : layouts[group];
        if (auto language = languageOfLayout(layouts[group])) source.languages = {*language};
        sources_.push_back(std::move(source));
    }
}

std::optional<int> XkbInputSources::lockedGroup() {
    XkbStateRec state{};
    if (XkbGetState(connection_.display(), XkbUseCoreKbd, &state) != Success) return std::nullopt;
    return int(state.locked_group);
}

std::optional<InputSource> XkbInputSources::current() {
    auto group = lockedGroup();
    if (!group || *group < 0 || size_t(*group) >= sources_.size()) return std::nullopt;
    return sources_[size_t(*group)];
}

std::optional<std::vector<InputSource>> XkbInputSources::list(bool) {
    // XKB knows only the configured groups: installed and enabled are the same.
    if (sources_.empty()) return std::nullopt;
    return sources_;
}

bool XkbInputSources::select(const InputSource& source) {
    for (size_t group = 0; group < sources_.size(); ++group) {
        if (sources_[group].id != source.id) continue;
        Display* display = connection_.display();
        if (!XkbLockGroup(display, XkbUseCoreKbd, unsigned(group))) return false;
        XSync(display, False);
        // A desktop that keeps its own group undoes the lock: the re-read tells.
        if (settleSeconds_ > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(settleSeconds_));
        return lockedGroup() == int(group);
    }
    return false;
}

Subscription XkbInputSources::observeChanges(std::function<void()> changed) {
    uint64_t id = nextObserver_++;
    observers_.emplace(id, std::move(changed));
    return Subscription([this, id] { observers_.erase(id); });
}

void XkbInputSources::onEvent(const XEvent& event) {
    auto base = connection_.xkbEventBase();
    if (!base || event.type != *base) return;
    const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
    bool notify = false;
    if (xkb.any.xkb_type == XkbStateNotify) {
        int group = xkb.state.locked_group;
        notify = lastGroup_ != group;
        lastGroup_ = group;
    } else if (xkb.any.xkb_type == XkbNewKeyboardNotify || xkb.any.xkb_type == XkbNamesNotify) {
        reloadNames();
        lastGroup_ = lockedGroup();
        notify = true;
    }
    if (!notify) return;
    std::vector<uint64_t> ids;
    for (auto& [id, observer] : observers_)
        ids.push_back(id);
    for (uint64_t id : ids)
        if (auto it = observers_.find(id); it != observers_.end()) {
            auto observer = it->second;
            observer();
        }
}

}  // namespace koravel
