#include "frontends/input_method/tray_presence.h"

#include <utility>

namespace koravel::input_method {

TrayPresence::TrayPresence(std::string_view sessionType, Changed changed)
    : watched_(sessionType != "wayland"), changed_(std::move(changed)) {}

void TrayPresence::ownerChanged(std::string_view owner) {
    const bool aside = watched_ && !owner.empty();
    if (aside == aside_) return;
    aside_ = aside;
    if (changed_) changed_(aside_);
}

std::string TrayPresence::status(bool standsAside) {
    return standsAside ? "Исправляет программа Koravel в трее, метод ввода пропускает клавиши"
                       : "Программа Koravel в трее закрыта, исправляет метод ввода";
}

}  // namespace koravel::input_method
