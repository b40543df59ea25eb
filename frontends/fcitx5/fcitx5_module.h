#pragma once

// The module inside fcitx5. On fcitx5's thread it follows the focused input
// context (its application, the password flag, the text around the caret)
// and every key the context gets, and carries out the core's edits and
// layout switches; the core itself runs on a thread of its own.

#include <fcitx-utils/eventdispatcher.h>
#include <fcitx-utils/trackableobject.h>
#include <fcitx/inputcontext.h>
#include <fcitx/instance.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontends/fcitx5/core_thread.h"
#include "frontends/fcitx5/fcitx5_input_sources.h"
#include "frontends/fcitx5/kwin_active_window.h"
#include "frontends/fcitx5/module_status.h"
#include "frontends/fcitx5/tray_watch.h"
#include "frontends/fcitx5/wayland_connections.h"
#include "frontends/input_method/chord_registry.h"
#include "frontends/input_method/focus_state.h"
#include "frontends/input_method/held_key_source.h"
#include "frontends/input_method/kept_keys.h"
#include "frontends/input_method/key_events.h"

namespace koravel::fcitx5 {

// The services the core's side is made of; the host makes the pipeline over
// them on the core's thread.
struct ModuleServices {
    input_method::FocusState& focus;
    input_method::HeldKeySource& keys;
    input_method::ChordRegistry& hotKeys;
    Fcitx5InputSources& inputSources;
    // Publishes an outcome beside fcitx5's log; callable from any thread.
    std::function<void(const std::string&)> published;
    // The core's own loop, for the host's watches; the core's thread only.
    fcitx::EventLoop& coreLoop;
};
using MakeHost = std::function<CoreThread::Resident(const ModuleServices&, MainQueue&)>;

class Fcitx5Module {
  public:
    // Made on fcitx5's thread; `instance` outlives the module.
    Fcitx5Module(fcitx::Instance& instance, MakeHost makeHost);
    ~Fcitx5Module();
    Fcitx5Module(const Fcitx5Module&) = delete;
    Fcitx5Module& operator=(const Fcitx5Module&) = delete;

  private:
    void focusIn(fcitx::InputContext& context);
    void readSurrounding(fcitx::InputContext& context);
    void key(fcitx::KeyEvent& event);
    // Whether the key is a registered chord (its press) or the release of
    // one; such keys must not reach the application.
    bool isChord(const input_method::ImKey& key);
    // Once the last hold has ended: the keys kept meanwhile go to the focused
    // field in their order, through fcitx5 as if typed now.
    void replayHeld();
    void passOn(fcitx::InputContext& context, const fcitx::Key& key, bool release);
    void edit(uint64_t serial, int64_t offset, int64_t length, const std::string& commit);
    // The tray application came or went (see TrayPresence).
    void trayChanged(bool standsAside);
    bool isFocused(const fcitx::InputContext& context) const;
    FieldApplication applicationOf(const fcitx::InputContext& context) const;
    // What the context's client deletes when fcitx5 asks for characters.
    input_method::TextUnit deletionUnitOf(const fcitx::InputContext& context) const;

    fcitx::Instance& instance_;
    // Runs the core's requests on fcitx5's thread; dropped with the module.
    fcitx::EventDispatcher dispatcher_;
    input_method::FocusState focus_;
    fcitx::TrackableObjectReference<fcitx::InputContext> focused_;
    WaylandConnections wayland_;
    KWinActiveWindow kwin_;
    ModuleStatus status_;
    TrayWatch tray_;
    // Of KWin's active window, found when KWin reports it.
    input_method::TextUnit activeDeletionUnit_ = input_method::TextUnit::codePoints;
    std::unique_ptr<CoreThread> core_;
    std::unique_ptr<input_method::HeldKeySource> keys_;
    input_method::KeyTranslator translator_;
    std::unique_ptr<input_method::ChordRegistry> hotKeys_;
    // The evdev code of a chord's key while it is down: its release is the
    // chord's too and is kept from the application.
    std::optional<uint32_t> heldChord_;
    // Keys that came while a correction held the keyboard.
    input_method::KeptKeys<fcitx::Key> kept_;
    std::unique_ptr<Fcitx5InputSources> inputSources_;
    std::vector<std::unique_ptr<fcitx::HandlerTableEntry<fcitx::EventHandler>>> watchers_;
};

}  // namespace koravel::fcitx5
