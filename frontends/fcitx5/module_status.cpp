#include "frontends/fcitx5/module_status.h"

#include <fcitx-utils/dbus/message.h>

#include <vector>

#include "frontends/fcitx5/fcitx5_bus.h"

namespace koravel::fcitx5 {
namespace {

constexpr const char* kName = "org.koravel.Engine";
constexpr const char* kPath = "/org/koravel/Engine";
constexpr const char* kInterface = "org.koravel.Engine1";

}  // namespace

class ModuleStatus::Object final : public fcitx::dbus::ObjectVTable<ModuleStatus::Object> {
  public:
    std::string layout = "en";
    std::string status;
    std::string application;
    bool standsAside = false;

  private:
    FCITX_OBJECT_VTABLE_PROPERTY(layoutValue, "Layout", "s", [this] { return layout; })
    FCITX_OBJECT_VTABLE_PROPERTY(statusValue, "Status", "s", [this] { return status; })
    FCITX_OBJECT_VTABLE_PROPERTY(applicationValue, "Application", "s",
                                 [this] { return application; })
    FCITX_OBJECT_VTABLE_PROPERTY(standsAsideValue, "StandsAside", "b",
                                 [this] { return standsAside; })
    FCITX_OBJECT_VTABLE_PROPERTY(frameworkValue, "Framework", "s",
                                 [] { return std::string("fcitx5"); })
};

ModuleStatus::ModuleStatus(fcitx::Instance& instance) : object_(std::make_unique<Object>()) {
    bus_ = sessionBus(instance);
    if (!bus_ || !bus_->addObjectVTable(kPath, kInterface, *object_)) {
        bus_ = nullptr;
        return;
    }
    // The name goes to the first of the module and the IBus engine; the
    // other queues behind it.
    owned_ = bus_->requestName(kName, fcitx::dbus::RequestNameFlag::Queue);
}

ModuleStatus::~ModuleStatus() {
    if (bus_ && owned_) bus_->releaseName(kName);
    // The object leaves the bus with its vtable.
    object_.reset();
}

void ModuleStatus::setLayout(const std::string& layout) {
    if (layout == object_->layout) return;
    object_->layout = layout;
    changed("Layout", "s", layout);
}

void ModuleStatus::setStatus(const std::string& status) {
    object_->status = status;
    changed("Status", "s", status);
}

void ModuleStatus::setApplication(const std::string& application) {
    if (application == object_->application) return;
    object_->application = application;
    changed("Application", "s", application);
}

void ModuleStatus::setStandsAside(bool standsAside) {
    if (standsAside == object_->standsAside) return;
    object_->standsAside = standsAside;
    changed("StandsAside", "b", standsAside);
}

template <typename Value>
void ModuleStatus::changed(const char* name, const char* signature, const Value& value) {
    if (!bus_) return;
    using fcitx::dbus::Container;
    using fcitx::dbus::ContainerEnd;
    using fcitx::dbus::Signature;
    // The changes as a{sv}, written out: fcitx5 5.0 installs no header for
    // its Variant.
    auto signal = bus_->createSignal(kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged");
    signal << std::string(kInterface);
    signal << Container(Container::Type::Array, Signature("{sv}"));
    signal << Container(Container::Type::DictEntry, Signature("sv"));
    signal << std::string(name);
    signal << Container(Container::Type::Variant, Signature(signature)) << value << ContainerEnd();
    signal << ContainerEnd() << ContainerEnd();
    signal << std::vector<std::string>();
    signal.send();
}

}  // namespace koravel::fcitx5
