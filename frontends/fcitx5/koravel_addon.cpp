// The fcitx5 addon: makes the module when fcitx5 loads the library.

#include <fcitx/addonfactory.h>
#include <fcitx/addoninstance.h>
#include <fcitx/addonmanager.h>
#include <fcitx/instance.h>

#include "frontends/fcitx5/fcitx5_module.h"
#include "frontends/fcitx5/module_host.h"

namespace koravel::fcitx5 {
namespace {

class KoravelAddon final : public fcitx::AddonInstance {
  public:
    explicit KoravelAddon(fcitx::Instance& instance) : module_(instance, makeModuleHost) {}

  private:
    Fcitx5Module module_;
};

class KoravelAddonFactory final : public fcitx::AddonFactory {
  public:
    fcitx::AddonInstance* create(fcitx::AddonManager* manager) override {
        return new KoravelAddon(*manager->instance());
    }
};

}  // namespace
}  // namespace koravel::fcitx5

FCITX_ADDON_FACTORY(koravel::fcitx5::KoravelAddonFactory)
