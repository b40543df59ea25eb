// App: the keyboard monitor. A listen-only tap on its own thread copies every
// event and posts it to the main queue; handle() interprets it there.

#include "main/app/app.h"
#include "main/base/checked.h"
#include "main/keyboard/synthetic_marker.h"
#include "main/rules/correction_shortcut.h"

namespace koravel {

namespace {

constexpr const char* kTapThreadName = "Koravel keyboard monitor";
// The first check runs after the user has typed nothing for this long.
constexpr double kIdlePause = 0.3;
constexpr int64_t kSettleAttempts = 6;

bool isTapDisabled(uint32_t type) {
    return type == kEventTapDisabledByTimeout || type == kEventTapDisabledByUserInput;
}

}  // namespace

void App::connect() {
    if (tap) return;
    // Runs on the monitoring thread: filter, copy, post. It touches no
    // controller state; the posted work checks that the controller still lives.
    TapCallback callback = [&queue = queue_, alive = std::weak_ptr<int>(alive_),
                            actions = tapActions_, self = this](const KeyboardEvent& event) {
        if (event.userData == kSyntheticEventMarker) return;
        uint64_t seen = event.type == kEventKeyDown || event.type == kEventLeftMouseDown
                            ? actions->fetch_add(1) + 1
                            : actions->load();
        queue.post([alive, self, copy = event, seen] {
            if (!alive.lock()) return;
            self->handledActions_ = seen;
            self->handle(copy.type, copy);
        });
    };
    std::unique_ptr<EventTap> created = keyboard_.createTap(kMonitorEventMask, std::move(callback));
    if (!created || !created->start(kTapThreadName)) {
        report("Нужен доступ: Мониторинг ввода", true);
        return;
    }
    tap = std::move(created);
    if (accessibility_.isTrusted()) {
        report("Готово — " + std::string(title(shortcutPreferences.correction())));
    } else {
        report("Нужен доступ: Универсальный доступ");
    }
}

void App::handle(uint32_t type, const KeyboardEvent& event) {
    // 1. The program's own typing.
    if (event.userData == kSyntheticEventMarker) return;
    // 2. The system stopped the tap.
    if (isTapDisabled(type)) {
        checkedIncrement(tapRestartCount);
        detector.reset();
        checkedIncrement(autoGeneration);
        if (tap) tap->enable();
        return;
    }
    // 3. Nothing is interpreted while paused or during secure input.
    if (paused || keyboard_.secureInputEnabled()) {
        detector.reset();
        checkedIncrement(autoGeneration);
        return;
    }
    // 4. A click moves the caret somewhere unknown.
    if (type == kEventLeftMouseDown) {
        detector.reset();
        checkedIncrement(autoGeneration);
        pendingAutomaticField.reset();
        return;
    }
    // 5.
    const int64_t code = event.keyCode;
    const uint64_t modifiers = event.flags & flag::kOtherModifiers;
    const double time = static_cast<double>(event.timestamp) / 1'000'000'000.0;
    // 6. Shift presses and releases feed the double-Shift detector.
    if (type == kEventFlagsChanged) {
        uint64_t device = 0;
        if (code == key::kLeftShift) device = flag::kLeftShiftDevice;
        if (code == key::kRightShift) device = flag::kRightShiftDevice;
        if (device == 0) {
            detector.otherKey();
            return;
        }
        bool gesture = detector.shift(code, (event.flags & device) != 0, time, modifiers != 0);
        if (gesture && shortcutPreferences.correction() == CorrectionShortcut::doubleShift) {
            checkedIncrement(autoGeneration);
            // Held from here on: what the user types next waits for the correction.
            gestureHold_ = keyboard_.holdKeyboard();
            gestureActions_ = handledActions_;
            later(0, [this] { correct(false, false); });
        }
        return;
    }
    // 7.
    if (type != kEventKeyDown) return;
    // 8. Key down.
    detector.otherKey();
    checkedIncrement(autoGeneration);
    const int64_t generation = autoGeneration;
    if (code == key::kSpace) {
        checkedIncrement(keyboardSpaceCount);
        automaticDiagnostic = "space-observed";
        if (diagnostics) writeSpaceDiagnostic(modifiers);
    } else if (code == key::kZ && modifiers == flag::kCommand && !(event.flags & flag::kShift) &&
               lastEdit) {
        undoWatch(*lastEdit);
    }
    std::optional<std::string> bundleIdentifier;
    if (autoEnabled && modifiers == 0) bundleIdentifier = frontmostBundleIdentifier();
    if (!bundleIdentifier ||
        preferences.mode(*bundleIdentifier, excluded) != AppCorrectionMode::automatic) {
        pendingAutomaticField.reset();
        return;
    }
    if (code == key::kSpace) {
        if (std::optional<FocusedElement> focused = focusedElement()) {
            pendingAutomaticField = Field{focused->element, {}, TextRange{0, 0}, focused->pid};
        } else {
            pendingAutomaticField.reset();
        }
    } else if (code > key::kLastCharacterKey || code == key::kReturn || code == key::kTab) {
        pendingAutomaticField.reset();
    }
    if (!pendingAutomaticField) {
        automaticDiagnostic = "missing-field-anchor";
        return;
    }
    automaticDiagnostic = "waiting-for-idle";
    later(kIdlePause, [this, anchor = *pendingAutomaticField, generation] {
        settleAutomatic(anchor, generation, std::nullopt, kSettleAttempts);
    });
}

// The application's own Command+Z right after a correction puts the text from
// before it back: that text must then be left alone by the automatic mode. The
// key reaches the application before this handler runs, so the field may
// already show the restored text; that counts as unchanged too.
void App::undoWatch(const Edit& edit) {
    std::optional<Field> current = sameField(edit.element, edit.pid);
    if (!current) return;
    std::u16string restored = replacing(edit.expectedValue, edit.range, edit.before);
    if (current->value != edit.expectedValue && current->value != restored) return;
    const int64_t end = edit.range.location + static_cast<int64_t>(edit.before.size());
    automaticUndoPrefix = Field{current->element, restored.substr(0, static_cast<size_t>(end)),
                                TextRange{end, 0}, current->pid};
}

void App::writeSpaceDiagnostic(uint64_t modifiers) {
    std::string line = "[diagnostic] space auto=";
    line += autoEnabled ? "true" : "false";
    line += " modifiers=" + std::to_string(modifiers);
    line += " field=";
    line += field() ? "true" : "false";
    line += " app=" + frontmostBundleIdentifier().value_or("none");
    process_.writeErrorLine(line);
}

}  // namespace koravel
