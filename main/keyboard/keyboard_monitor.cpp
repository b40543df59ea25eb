// KeyboardMonitor: the key source delivers each event on the main queue;
// handle() interprets it there.

#include "main/keyboard/keyboard_monitor.h"

#include "main/base/checked.h"
#include "main/base/platform_words.h"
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
    : with_(c), diagnostics_(diagnosticsRequested(c.process)), deferred_(c.queue) {}

void KeyboardMonitor::connect() {
    if (with_.keys.started()) return;
    const bool started =
        with_.keys.start([alive = deferred_.token(), this](const KeyboardEvent& event) {
            if (alive.lock()) handle(event.type, event);
            return KeyVerdict::pass;
        });
    if (!started) {
        with_.status.report(kWords.monitoringMissing, true);
        return;
    }
    if (with_.frontEnd.permitted()) {
        with_.status.report(
            "Готово — " + std::string(title(with_.shortcutPreferences.correction())), false);
    } else {
        with_.status.report(kWords.accessibilityMissing, false);
    }
}

void KeyboardMonitor::handle(uint32_t type, const KeyboardEvent& event) {
    // The program's own typing.
    if (event.userData == kSyntheticEventMarker) return;
    // The system stopped the tap.
    if (isTapDisabled(type)) {
        checkedIncrement(tapRestartCount_);
        detector_.reset();
        with_.frontEnd.typingLost();
        with_.scheduling.invalidate();
        with_.keys.resume();
        return;
    }
    // Nothing is interpreted while paused or during secure input.
    if (with_.switches.paused() || with_.keys.secureInputEnabled()) {
        detector_.reset();
        with_.frontEnd.typingLost();
        with_.scheduling.invalidate();
        return;
    }
    // A click moves the caret somewhere unknown.
    if (type == kEventLeftMouseDown) {
        detector_.reset();
        with_.frontEnd.keyObserved(event);
        with_.scheduling.invalidate();
        with_.scheduling.dropAnchor();
        return;
    }
    const int64_t code = event.keyCode;
    const uint64_t modifiers = event.flags & flag::kOtherModifiers;
    const double time = static_cast<double>(event.timestamp) / 1'000'000'000.0;
    // Shift presses and releases feed the double-Shift detector.
    if (type == kEventFlagsChanged) {
        uint64_t device = 0;
        if (code == key::kLeftShift) device = flag::kLeftShiftDevice;
        if (code == key::kRightShift) device = flag::kRightShiftDevice;
        if (device == 0) {
            detector_.otherKey();
            return;
        }
        bool gesture = detector_.shift(code, (event.flags & device) != 0, time, modifiers != 0);
        if (gesture && with_.shortcutPreferences.correction() == CorrectionShortcut::doubleShift) {
            with_.scheduling.invalidate();
            // Held from here on: what the user types next waits for the correction.
            with_.correction.triggered();
            deferred_.later(0, [this] { with_.correction.correct(false, false); });
        }
        return;
    }
    if (type != kEventKeyDown) return;
    // A key down.
    detector_.otherKey();
    with_.frontEnd.keyObserved(event);
    with_.scheduling.invalidate();
    const int64_t generation = with_.scheduling.generation();
    if (code == key::kSpace) {
        checkedIncrement(keyboardSpaceCount_);
        with_.scheduling.setDiagnostic("space-observed");
        if (diagnostics_) writeSpaceDiagnostic(modifiers);
    } else if (code == key::kZ && modifiers == with_.keys.undoModifiers() &&
               !(event.flags & flag::kShift) && with_.correction.lastEdit()) {
        undoWatch(*with_.correction.lastEdit());
    }
    std::optional<FieldApplication> front;
    if (with_.switches.automatic() && modifiers == 0) front = with_.frontEnd.application();
    if (!front || !front->id ||
        with_.preferences.mode(*front->id, defaultExclusions()) != AppCorrectionMode::automatic) {
        with_.scheduling.dropAnchor();
        return;
    }
    if (code == key::kSpace) {
        // A busy application may not answer which element has the focus in
        // time; the check then anchors the application alone and asks again
        // once the pause is over.
        std::optional<FocusedElement> focused = with_.frontEnd.focusedElement();
        with_.scheduling.setAnchor(focused
                                       ? Field{focused->element, {}, TextRange{0, 0}, focused->pid}
                                       : Field{nullptr, {}, TextRange{0, 0}, front->pid});
    } else if (code > key::kLastCharacterKey || code == key::kReturn || code == key::kTab) {
        with_.scheduling.dropAnchor();
    }
    if (!with_.scheduling.anchor()) {
        with_.scheduling.setDiagnostic("missing-field-anchor");
        return;
    }
    with_.scheduling.setDiagnostic("waiting-for-idle");
    with_.scheduling.schedule(*with_.scheduling.anchor(), generation);
}

// The application's own undo chord right after a correction puts the text from
// before it back: that text must then be left alone by the automatic mode. The
// key reaches the application before this handler runs, and some applications
// undo a replacement in two steps (the insertion, then the deletion), so the
// field may show the corrected text, the restored one or a step between; the
// text before the edit is the same in all of them.
void KeyboardMonitor::undoWatch(const Edit& edit) {
    std::optional<Field> current = with_.frontEnd.sameField(edit.element, edit.pid);
    if (!current) return;
    std::u16string restored = replacing(edit.expectedValue, edit.range, edit.before);
    const auto start = static_cast<size_t>(edit.range.location);
    if (current->value.compare(0, start, restored, 0, start) != 0) return;
    const int64_t end = edit.range.location + static_cast<int64_t>(edit.before.size());
    with_.correction.protectFromAutomatic(Field{current->element,
                                                restored.substr(0, static_cast<size_t>(end)),
                                                TextRange{end, 0}, current->pid});
}

void KeyboardMonitor::writeSpaceDiagnostic(uint64_t modifiers) {
    std::string line = "[diagnostic] space auto=";
    line += with_.switches.automatic() ? "true" : "false";
    line += " modifiers=" + std::to_string(modifiers);
    line += " field=";
    line += with_.frontEnd.field() ? "true" : "false";
    line += " app=" + with_.frontEnd.applicationId().value_or("none");
    with_.process.writeErrorLine(line);
}

}  // namespace koravel
