#pragma once

// A text field of a simulated application: its live text and selection, what
// accessibility readers see of it (possibly lagging behind), its own undo, and
// the faults a test can inject.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "main/base/text_range.h"
#include "platform/accessibility.h"
#include "platform/sim/sim_clock.h"

namespace koravel::sim {

struct TextState {
    std::u16string value;
    TextRange selection;
    friend bool operator==(const TextState&, const TextState&) = default;
};

// Faults of one field, all off by default.
struct TextFaults {
    // Accessibility reads show the field as it was this many seconds ago.
    double readLag = 0;
    // Accepted accessibility writes take effect this much later.
    double writeDelay = 0;
    // Writes of these attributes are refused (setAttribute answers false).
    std::set<std::string, std::less<>> refusedWrites;
    // "AXValue" writes are accepted but change nothing.
    bool ignoresValueWrites = false;
    // Reads of these attributes answer this value instead (absent: the read fails).
    std::map<std::string, std::optional<AccessibilityValue>, std::less<>> readOverrides;
    // The application does not take typed (posted) keys into this field.
    bool ignoresKeys = false;
};

class SimTextElement : public std::enable_shared_from_this<SimTextElement> {
  public:
    SimTextElement(SimClock& clock, uint64_t id, std::u16string role);

    uint64_t id() const { return id_; }

    std::u16string role = std::u16string(ax::kTextAreaRole);
    // "AXSecureTextField" marks a password field.
    std::optional<std::u16string> subrole;
    // Whether "AXSelectedText" may be written.
    bool selectedTextSettable = true;
    // Whether a stretch is written by its offsets in one step (replaceText),
    // as the Linux toolkits' EditableText does; macOS has no such write.
    bool writesRanges = false;
    TextFaults faults;
    // Runs after every accepted accessibility write, with the attribute's name
    // (to steal focus mid-operation, for example).
    std::function<void(std::string_view attribute)> onWrite;

    // The live state, as the application shows it.
    const std::u16string& value() const { return state_.value; }
    TextRange selection() const { return state_.selection; }
    const TextState& state() const { return state_; }

    // The application changes its text (the caret goes to the end unless given).
    void setText(std::u16string value, std::optional<TextRange> selection = std::nullopt);
    // The application loads a document: the text without an undo step, caret at 0.
    void load(std::u16string value);
    // The user or the application moves the selection (clamped to the text).
    void select(TextRange selection);

    // Editing as keys do it.
    void insert(std::u16string_view text);  // replaces the selection
    void deleteBackward();                  // the selection, or the code point before the caret
    void moveCaret(int64_t delta);          // by code points; collapses the selection
    bool undo();                            // the application's own undo; false when none

    // What accessibility reads now see (the state `readLag` seconds ago).
    TextState accessibleState() const;

    // Changes the text every `interval` seconds with `next(current)` while the
    // handle and the element live (a live-updating field).
    [[nodiscard]] Subscription liveUpdates(double interval,
                                           std::function<std::u16string(std::u16string)> next);

  private:
    void change(TextState next, bool undoable);

    SimClock& clock_;
    uint64_t id_;
    TextState state_;
    // (time, state) from the oldest still needed for lagging reads.
    std::deque<std::pair<int64_t, TextState>> history_;
    std::vector<TextState> undo_;
};

}  // namespace koravel::sim
