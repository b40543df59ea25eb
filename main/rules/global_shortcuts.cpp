#include "main/rules/global_shortcuts.h"

#include "platform/keyboard_vocabulary.h"

namespace koravel {

GlobalShortcuts::GlobalShortcuts(HotKeys& hotKeys) : hotKeys_(hotKeys), signature_(kSignature) {
    // The handler is removed in the destructor, so it never outlives `this`.
    handler_ = hotKeys_.installHandler([this](const HotKeyEvent& event) { return handle(event); });
}

GlobalShortcuts::~GlobalShortcuts() {
    release(correctionRef_);
    release(undoRef_);
    release(characterRef_);
    if (handler_) hotKeys_.removeHandler(*handler_);
    handler_.reset();
    perform = nullptr;
}

HotKeyResult GlobalShortcuts::handle(const HotKeyEvent& event) {
    if (!event.hotKeyId || event.hotKeyId->signature != signature_) {
        return HotKeyResult::notHandled;
    }
    if (perform) perform(event.hotKeyId->id);
    return HotKeyResult::handled;
}

bool GlobalShortcuts::ensureRegistered(std::optional<HotKeyRef>& ref, int64_t keyCode,
                                       uint32_t id) {
    if (ref) return true;
    if (!handler_) return false;
    ref =
        hotKeys_.registerHotKey(keyCode, hotkey_modifier::kControlOption, HotKeyId{signature_, id});
    return ref.has_value();
}

void GlobalShortcuts::release(std::optional<HotKeyRef>& ref) {
    if (ref) hotKeys_.unregisterHotKey(*ref);
    ref.reset();
}

bool GlobalShortcuts::setCorrection(CorrectionShortcut shortcut) {
    if (shortcut == CorrectionShortcut::doubleShift) {
        release(correctionRef_);
        return true;
    }
    return ensureRegistered(correctionRef_, key::kSpace, kCorrectionId);
}

bool GlobalShortcuts::setUndo(bool enabled) {
    if (!enabled) {
        release(undoRef_);
        return true;
    }
    return ensureRegistered(undoRef_, key::kZ, kUndoId);
}

bool GlobalShortcuts::setCharacterCorrection() {
    return ensureRegistered(characterRef_, key::kPeriod, kCharacterId);
}

}  // namespace koravel
