#include "platform/sim/sim_text_element.h"

#include <algorithm>
#include <utility>

namespace koravel::sim {
namespace {

int64_t length(const std::u16string& text) {
    return static_cast<int64_t>(text.size());
}

bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

TextRange clamp(TextRange range, int64_t size) {
    int64_t location = std::clamp<int64_t>(range.location, 0, size);
    int64_t length = std::clamp<int64_t>(range.length, 0, size - location);
    return {location, length};
}

}  // namespace

SimTextElement::SimTextElement(SimClock& clock, uint64_t id, std::u16string role)
    : role(std::move(role)), clock_(clock), id_(id) {
    history_.emplace_back(clock_.nowNanoseconds(), state_);
}

void SimTextElement::change(TextState next, bool undoable) {
    if (undoable && next.value != state_.value) undo_.push_back(state_);
    state_ = std::move(next);
    int64_t now = clock_.nowNanoseconds();
    if (!history_.empty() && history_.back().first == now) {
        history_.back().second = state_;
    } else {
        history_.emplace_back(now, state_);
    }
    // Keep one state older than the longest lag we may be asked for.
    int64_t cutoff = now - SimClock::toNanoseconds(faults.readLag) - 1'000'000'000;
    while (history_.size() > 1 && history_[1].first <= cutoff)
        history_.pop_front();
}

void SimTextElement::setText(std::u16string value, std::optional<TextRange> selection) {
    TextRange range = selection ? clamp(*selection, length(value)) : TextRange{length(value), 0};
    change({std::move(value), range}, /*undoable=*/true);
}

void SimTextElement::load(std::u16string value) {
    change({std::move(value), {0, 0}}, /*undoable=*/false);
    undo_.clear();
}

void SimTextElement::select(TextRange selection) {
    change({state_.value, clamp(selection, length(state_.value))}, /*undoable=*/false);
}

void SimTextElement::insert(std::u16string_view text) {
    TextState next = state_;
    next.value.replace(static_cast<size_t>(state_.selection.location),
                       static_cast<size_t>(state_.selection.length), text);
    next.selection = {state_.selection.location + static_cast<int64_t>(text.size()), 0};
    change(std::move(next), /*undoable=*/true);
}

void SimTextElement::deleteBackward() {
    TextState next = state_;
    TextRange range = state_.selection;
    if (range.length == 0) {
        if (range.location == 0) return;
        int64_t start = range.location - 1;
        if (start > 0 && isLowSurrogate(next.value[static_cast<size_t>(start)]) &&
            isHighSurrogate(next.value[static_cast<size_t>(start - 1)])) {
            --start;
        }
        range = {start, range.location - start};
    }
    next.value.erase(static_cast<size_t>(range.location), static_cast<size_t>(range.length));
    next.selection = {range.location, 0};
    change(std::move(next), /*undoable=*/true);
}

void SimTextElement::moveCaret(int64_t delta) {
    const std::u16string& text = state_.value;
    int64_t caret = delta < 0 ? state_.selection.location : state_.selection.end();
    if (state_.selection.length == 0) {
        for (int64_t step = 0; step < (delta < 0 ? -delta : delta); ++step) {
            if (delta < 0 && caret > 0) {
                --caret;
                if (caret > 0 && isLowSurrogate(text[static_cast<size_t>(caret)])) --caret;
            } else if (delta > 0 && caret < length(text)) {
                ++caret;
                if (caret < length(text) && isLowSurrogate(text[static_cast<size_t>(caret)]))
                    ++caret;
            }
        }
    }
    select({caret, 0});
}

bool SimTextElement::undo() {
    if (undo_.empty()) return false;
    TextState previous = std::move(undo_.back());
    undo_.pop_back();
    change(std::move(previous), /*undoable=*/false);
    return true;
}

TextState SimTextElement::accessibleState() const {
    int64_t seen = clock_.nowNanoseconds() - SimClock::toNanoseconds(faults.readLag);
    const TextState* result = &history_.front().second;
    for (const auto& [time, state] : history_) {
        if (time > seen) break;
        result = &state;
    }
    return *result;
}

Subscription SimTextElement::liveUpdates(double interval,
                                         std::function<std::u16string(std::u16string)> next) {
    return clock_.repeatingDesktop(interval, [weak = weak_from_this(), next = std::move(next)] {
        auto self = weak.lock();
        if (!self) return;
        TextRange caret = self->state_.selection;
        std::u16string value = next(self->state_.value);
        self->change({value, clamp(caret, length(value))}, /*undoable=*/false);
    });
}

}  // namespace koravel::sim
