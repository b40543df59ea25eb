// KeyboardMonitor: the key source delivers each event on the main queue;
// handle() interprets it there.

#include "main/keyboard/keyboard_monitor.h"

#include "main/base/checked.h"
#include "main/keyboard/synthetic_marker.h"
#include "main/rules/correction_shortcut.h"

namespace koravel {

namespace {

bool isTapDisabled(uint32_t type) {
    return type == kEventTapDisabledByTimeout || type == kEventTapDisabledByUserInput;
}

bool diagnosticsRequested(ProcessEnvironment& process) {
    std::optional<std::string> value = process.environmentVariable("KORAVEL_DIAGNOSTICS");
    return value && *value == "1";
}

}  // namespace

KeyboardMonitor::KeyboardMonitor(const Collaborators& c)
    : keys_(c.keys),
      frontEnd_(c.frontEnd),
      preferences_(c.preferences),
      shortcutPreferences_(c.shortcutPreferences),
      switches_(c.switches),
      scheduling_(c.scheduling),
      correction_(c.correction),
      process_(c.process),
      status_(c.status),
      diagnostics_(diagnosticsRequested(c.process)),
      deferred_(c.queue) {}

void KeyboardMonitor::connect() {
    if (keys_.started()) return;
    const bool started = keys_.start([alive = deferred_.token(), this](const KeyboardEvent& event) {
        if (alive.lock()) handle(event.type, event);
        return KeyVerdict::pass;
    });
    if (!started) {
        status_.report("Нужен доступ: Мониторинг ввода", true);
        return;
    }
    if (frontEnd_.permitted()) {
        status_.report("Готово — " + std::string(title(shortcutPreferences_.correction())), false);
    } else {
        status_.report("Нужен доступ: Универсальный доступ", false);
    }
}

void KeyboardMonitor::handle(uint32_t type, const KeyboardEvent& event) {
    // 1. The program's own typing.
    if (event.userData == kSyntheticEventMarker) return;
    // 2. The system stopped the tap.
    if (isTapDisabled(type)) {
        checkedIncrement(tapRestartCount_);
        detector_.reset();
        scheduling_.invalidate();
        keys_.resume();
        return;
    }
    // 3. Nothing is interpreted while paused or during secure input.
    if (switches_.paused() || keys_.secureInputEnabled()) {
        detector_.reset();
        scheduling_.invalidate();
        return;
    }
    // 4. A click moves the caret somewhere unknown.
    if (type == kEventLeftMouseDown) {
        detector_.reset();
        scheduling_.invalidate();
        scheduling_.dropAnchor();
        return;
    }
    // 5.
    const int64_t code = event.keyCode;
    const uint64_t modifiers = event.flags & flag::kOtherModifiers;
    const double time = static_cast<double>(event.timestamp) / 1'000'000'000.0;
    // 6. Shift presses and releases feed the double-Shift detector_.
    if (type == kEventFlagsChanged) {
        uint64_t device = 0;
        if (code == key::kLeftShift) device = flag::kLeftShiftDevice;
        if (code == key::kRightShift) device = flag::kRightShiftDevice;
        if (device == 0) {
            detector_.otherKey();
            return;
        }
        bool gesture = detector_.shift(code, (event.flags & device) != 0, time, modifiers != 0);
        if (gesture && shortcutPreferences_.correction() == CorrectionShortcut::doubleShift) {
            scheduling_.invalidate();
            deferred_.later(0, [this] { correction_.correct(false, false); });
        }
        return;
    }
    // 7.
    if (type != kEventKeyDown) return;
    // 8. Key down.
    detector_.otherKey();
    scheduling_.invalidate();
    const int64_t generation = scheduling_.generation();
    if (code == key::kSpace) {
        checkedIncrement(keyboardSpaceCount_);
        scheduling_.setDiagnostic("space-observed");
        if (diagnostics_) writeSpaceDiagnostic(modifiers);
    } else if (code == key::kZ && modifiers == flag::kCommand && !(event.flags & flag::kShift) &&
               correction_.lastEdit()) {
        undoWatch(*correction_.lastEdit());
    }
    std::optional<std::string> bundleIdentifier;
    if (switches_.automatic() && modifiers == 0) bundleIdentifier = applicationId();
    if (!bundleIdentifier ||
        preferences_.mode(*bundleIdentifier, defaultExclusions()) != AppCorrectionMode::automatic) {
        scheduling_.dropAnchor();
        return;
    }
    if (code == key::kSpace) {
        if (std::optional<FocusedElement> focused = frontEnd_.focusedElement()) {
            scheduling_.setAnchor(Field{focused->element, {}, TextRange{0, 0}, focused->pid});
        } else {
            scheduling_.dropAnchor();
        }
    } else if (code > key::kLastCharacterKey || code == key::kReturn || code == key::kTab) {
        scheduling_.dropAnchor();
    }
    if (!scheduling_.anchor()) {
        scheduling_.setDiagnostic("missing-field-anchor");
        return;
    }
    scheduling_.setDiagnostic("waiting-for-idle");
    scheduling_.schedule(*scheduling_.anchor(), generation);
}

// The application's own Command+Z right after a correction puts the text from
// before it back: that text must then be left alone by the automatic mode. The
// key reaches the application before this handler runs, so the field may
// already show the restored text; that counts as unchanged too.
void KeyboardMonitor::undoWatch(const Edit& edit) {
    std::optional<Field> current = frontEnd_.sameField(edit.element, edit.pid);
    if (!current) return;
    std::u16string restored = replacing(edit.expectedValue, edit.range, edit.before);
    if (current->value != edit.expectedValue && current->value != restored) return;
    const int64_t end = edit.range.location + static_cast<int64_t>(edit.before.size());
    correction_.protectFromAutomatic(Field{current->element,
                                           restored.substr(0, static_cast<size_t>(end)),
                                           TextRange{end, 0}, current->pid});
}

std::optional<std::string> KeyboardMonitor::applicationId() {
    std::optional<FieldApplication> application = frontEnd_.application();
    if (!application) return std::nullopt;
    return application->id;
}

void KeyboardMonitor::writeSpaceDiagnostic(uint64_t modifiers) {
    std::string line = "[diagnostic] space auto=";
    line += switches_.automatic() ? "true" : "false";
    line += " modifiers=" + std::to_string(modifiers);
    line += " field=";
    line += frontEnd_.field() ? "true" : "false";
    line += " app=" + applicationId().value_or("none");
    process_.writeErrorLine(line);
}

}  // namespace koravel
