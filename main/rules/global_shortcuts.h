#pragma once

// The three system-wide hot keys: Control+Option+Space (correction, when that
// is the chosen trigger), Control+Option+Z (undo, when enabled) and
// Control+Option+period (single-character correction, always). Each press
// becomes one call of `perform` with the hot key's identifier; what the
// identifiers mean is the application's business.

#include <cstdint>
#include <functional>
#include <optional>

#include "main/rules/correction_shortcut.h"
#include "platform/hot_keys.h"

namespace koravel {

class GlobalShortcuts {
  public:
    // Marks this program's hot keys among all of the process's.
    static constexpr uint32_t kSignature = fourCharCode("KRVL");
    static constexpr uint32_t kCorrectionId = 1;
    static constexpr uint32_t kUndoId = 2;
    static constexpr uint32_t kCharacterId = 3;

    // Installs the handler. If that fails, every later registration answers false.
    explicit GlobalShortcuts(HotKeys& hotKeys);
    // Unregisters whatever is registered, removes the handler, drops `perform`.
    ~GlobalShortcuts();
    GlobalShortcuts(const GlobalShortcuts&) = delete;
    GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

    // Called on the main thread with the pressed hot key's identifier (1, 2, 3).
    std::function<void(uint32_t id)> perform;

    // Whether the requested state holds afterwards: doubleShift unregisters
    // Control+Option+Space; controlOptionSpace registers it (false when taken).
    bool setCorrection(CorrectionShortcut shortcut);
    // Registers (true) or unregisters (false) Control+Option+Z.
    bool setUndo(bool enabled);
    // Whether Control+Option+period is registered afterwards.
    bool setCharacterCorrection();

    uint32_t signature() const { return signature_; }
    bool correctionRegistered() const { return correctionRef_.has_value(); }
    bool undoRegistered() const { return undoRef_.has_value(); }
    bool characterRegistered() const { return characterRef_.has_value(); }

    // A pressed-hot-key event: handled when it is one of ours (then `perform`
    // runs, if set); anything else passes on to the process's other handlers.
    HotKeyResult handle(const HotKeyEvent& event);

  private:
    bool ensureRegistered(std::optional<HotKeyRef>& ref, int64_t keyCode, uint32_t id);
    void release(std::optional<HotKeyRef>& ref);

    HotKeys& hotKeys_;
    uint32_t signature_;
    std::optional<HotKeyHandlerRef> handler_;
    std::optional<HotKeyRef> correctionRef_;
    std::optional<HotKeyRef> undoRef_;
    std::optional<HotKeyRef> characterRef_;
};

}  // namespace koravel
