#pragma once

// The module's status on the session bus, the same the IBus engine publishes
// (frontends/ibus/status_service.h), so that the tray application's EN/RU
// label and its settings window follow fcitx5: the object /org/koravel/Engine
// of the name org.koravel.Engine on fcitx5's own connection, with the
// read-only properties of org.koravel.Engine1 (Layout, Status, Application,
// StandsAside) and Framework "fcitx5". Changes are signalled with
// PropertiesChanged.
// fcitx5's thread only; does nothing without fcitx5's dbus addon.

#include <fcitx-utils/dbus/bus.h>
#include <fcitx-utils/dbus/objectvtable.h>
#include <fcitx/instance.h>

#include <memory>
#include <string>

namespace koravel::fcitx5 {

class ModuleStatus {
  public:
    explicit ModuleStatus(fcitx::Instance& instance);
    ~ModuleStatus();
    ModuleStatus(const ModuleStatus&) = delete;
    ModuleStatus& operator=(const ModuleStatus&) = delete;

    // "en" or "ru".
    void setLayout(const std::string& layout);
    void setStatus(const std::string& status);
    // Empty when the focused field's application cannot be told.
    void setApplication(const std::string& application);
    // Whether the module lets every key through for the tray application.
    void setStandsAside(bool standsAside);

  private:
    class Object;
    template <typename Value>
    void changed(const char* name, const char* signature, const Value& value);

    fcitx::dbus::Bus* bus_ = nullptr;
    std::unique_ptr<Object> object_;
    bool owned_ = false;
};

}  // namespace koravel::fcitx5
