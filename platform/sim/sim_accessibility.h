#pragma once

// Accessibility over the simulated process table. Every read hands out a new
// element reference, so callers that compare references by address instead of
// with sameElement fail here as they would on a real desktop.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/accessibility.h"
#include "platform/sim/sim_workspace.h"

namespace koravel::sim {

class SimAccessibility final : public Accessibility {
  public:
    SimAccessibility(SimClock& clock, SimWorkspace& workspace);

    // Without trust every request fails. Set directly, the change goes
    // unannounced; setTrusted tells the observers as the platform would.
    bool trusted = true;
    void setTrusted(bool value);
    int trustPrompts = 0;
    // Until this uptime no application says which element has the focus (a
    // busy application whose answer comes too late).
    double focusUnansweredUntil = 0;
    // Every accepted write, in order: (element id, attribute).
    std::vector<std::pair<uint64_t, std::string>> writes;

    // A reference to a field or window, as the program would get one.
    ElementRef reference(const SimApplication& app, const SimTextElement& element) const;
    ElementRef reference(const SimApplication& app, const SimWindow& window) const;

    // Accessibility
    bool isTrusted() override { return trusted; }
    void promptForTrust() override { ++trustPrompts; }
    Subscription observeTrust(std::function<void()> changed) override;
    ElementRef applicationElement(int32_t pid) override;
    std::optional<AccessibilityValue> copyAttribute(const ElementRef& element,
                                                    std::string_view name) override;
    bool setAttribute(const ElementRef& element, std::string_view name,
                      const AccessibilityValue& value) override;
    bool isAttributeSettable(const ElementRef& element, std::string_view name) override;
    // Fields that write ranges log these writes, and refuse them when their
    // faults list this name.
    static constexpr std::string_view kReplaceText = "replaceText";
    std::optional<bool> replaceText(const ElementRef& element, std::u16string_view current,
                                    TextRange range, std::u16string_view text) override;
    bool performAction(const ElementRef& element, std::string_view name) override;

  private:
    bool writeText(const std::shared_ptr<SimTextElement>& element, std::string_view name,
                   const AccessibilityValue& value);
    // Logs an accepted write and applies it, at once or after the field's delay.
    void accept(const std::shared_ptr<SimTextElement>& element, std::string_view name,
                std::function<void(SimTextElement&)> apply);
    std::shared_ptr<SimTextElement> textElement(const ElementRef& element);

    SimClock& clock_;
    SimWorkspace& workspace_;
    std::shared_ptr<std::map<uint64_t, std::function<void()>>> trustObservers_ =
        std::make_shared<std::map<uint64_t, std::function<void()>>>();
    uint64_t nextTrustObserver_ = 0;
};

}  // namespace koravel::sim
