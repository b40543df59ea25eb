#include "frontends/input_method/surrounding_front_end.h"

#include <memory>

#include "main/rules/correction_preferences.h"

namespace koravel::input_method {
namespace {

constexpr int kAwaitAttempts = 60;
constexpr double kPollInterval = 0.005;

// A field of an input context: one focus of one context, told apart by the
// serial the framework side gives each focus.
class ContextElement final : public AccessibilityElement {
  public:
    explicit ContextElement(uint64_t serial) : serial_(serial) {}
    bool equals(const AccessibilityElement& other) const override {
        const auto* element = dynamic_cast<const ContextElement*>(&other);
        return element && element->serial_ == serial_;
    }
    uint64_t serial() const { return serial_; }

  private:
    uint64_t serial_;
};

uint64_t serialOf(const Field& field) {
    const auto* element = dynamic_cast<const ContextElement*>(field.element.get());
    return element ? element->serial() : 0;
}

}  // namespace

SurroundingFrontEnd::SurroundingFrontEnd(InputContext& context, MainQueue& queue)
    : context_(context), queue_(queue) {}

std::optional<FieldApplication> SurroundingFrontEnd::application() {
    std::optional<FocusReading> reading = context_.focus();
    if (!reading) return std::nullopt;
    return reading->application;
}

std::optional<FocusReading> SurroundingFrontEnd::readableFocus() {
    std::optional<FocusReading> reading = context_.focus();
    if (!reading || reading->password) return std::nullopt;
    if (CorrectionPreferences::protectedApps().contains(reading->application.id.value_or("")))
        return std::nullopt;
    return reading;
}

std::optional<FocusedElement> SurroundingFrontEnd::focusedElement() {
    std::optional<FocusReading> reading = readableFocus();
    if (!reading) return std::nullopt;
    return FocusedElement{std::make_shared<ContextElement>(reading->serial),
                          reading->application.pid};
}

std::optional<Surrounding> SurroundingFrontEnd::surroundingOf(const FocusReading& reading) {
    if (!reading.surrounding) return std::nullopt;
    const SurroundingReading& text = *reading.surrounding;
    return surroundingFrom(text.utf8, text.cursor, text.anchor, text.unit);
}

std::optional<Field> SurroundingFrontEnd::fieldOf(const FocusReading& reading) {
    std::optional<Surrounding> surrounding = surroundingOf(reading);
    if (!surrounding) return std::nullopt;
    return Field{std::make_shared<ContextElement>(reading.serial), std::move(surrounding->text),
                 surrounding->selection, reading.application.pid};
}

std::optional<Field> SurroundingFrontEnd::field() {
    // The text a key has just changed arrives a moment after the key: wait for
    // it rather than plan against what the field held before.
    for (int attempt = 0; attempt < kAwaitAttempts; ++attempt) {
        if (attempt > 0) queue_.sleep(kPollInterval);
        std::optional<FocusReading> reading = readableFocus();
        if (!reading) return std::nullopt;
        if (reading->current) return fieldOf(*reading);
    }
    return std::nullopt;
}

bool SurroundingFrontEnd::awaitValue(std::u16string_view expected, const Field& field,
                                     std::optional<TextRange> wanted) {
    const uint64_t serial = serialOf(field);
    for (int attempt = 0; attempt < kAwaitAttempts; ++attempt) {
        if (attempt > 0) queue_.sleep(kPollInterval);
        std::optional<FocusReading> reading = readableFocus();
        // Focus went to another field: no point in waiting.
        if (!reading || reading->serial != serial) return false;
        if (!reading->current) continue;
        std::optional<Field> live = fieldOf(*reading);
        if (!live || live->value != expected) continue;
        if (!wanted || live->range == *wanted) return true;
    }
    return false;
}

bool SurroundingFrontEnd::replace(const Field& field, TextRange range, std::u16string_view text) {
    std::optional<FocusReading> reading = readableFocus();
    if (!reading || reading->serial != serialOf(field) || !reading->current) return false;
    std::optional<Surrounding> surrounding = surroundingOf(*reading);
    if (!surrounding || surrounding->text != field.value || surrounding->selection != field.range)
        return false;
    std::optional<Replacement> plan = planReplacement(
        *surrounding, range, text, reading->deletionUnit.value_or(TextUnit::codePoints));
    if (!plan) return false;
    if (!reading->deletionUnit) {
        // Unknown unit: a deletion whose count differs between bytes and
        // characters would remove the wrong text, so none is made.
        std::optional<Replacement> inBytes =
            planReplacement(*surrounding, range, text, TextUnit::utf8Bytes);
        if (!inBytes || *inBytes != *plan) return false;
    }
    if (!context_.edit(reading->serial, plan->deleteOffset, plan->deleteLength, plan->commit))
        return false;
    return awaitValue(plan->expected, field, std::nullopt);
}

bool SurroundingFrontEnd::select(const Field& field, TextRange range) {
    std::optional<FocusReading> reading = readableFocus();
    if (!reading || reading->serial != serialOf(field) || !reading->current) return false;
    std::optional<Field> live = fieldOf(*reading);
    return live && live->range == range;
}

}  // namespace koravel::input_method
