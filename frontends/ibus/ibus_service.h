#pragma once

// The IBus side of the engine: its own thread with its own GLib main context,
// the bus connection, the factory that makes the engine, and the engine's
// handling of each key. Everything IBus does runs on that thread; the core's
// main thread reaches it only through invoke().

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "frontends/ibus/engine_layouts.h"
#include "frontends/ibus/shared_focus.h"
#include "frontends/ibus/status_service.h"
#include "frontends/ibus/tray_watch.h"
#include "frontends/input_method/chord_registry.h"
#include "frontends/input_method/held_key_source.h"
#include "frontends/input_method/kept_keys.h"
#include "frontends/input_method/key_events.h"
#include "frontends/input_method/toggle_key.h"

typedef struct _IBusEngine IBusEngine;
typedef struct _IBusBus IBusBus;
typedef struct _IBusFactory IBusFactory;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace koravel::ibus {

// The engine's name in the component file and in the input-source settings.
inline constexpr const char* kEngineName = "koravel";
// The bus name the component owns.
inline constexpr const char* kComponentName = "org.freedesktop.IBus.Koravel";

class IbusService {
  public:
    struct Parts {
        SharedFocus& focus;
        EngineLayouts& layouts;
        input_method::HeldKeySource& keys;
        input_method::ChordRegistry& hotKeys;
    };
    // Called on the IBus thread after a focus change, with the new serial and
    // the client name, so the host can find out which application it is.
    using FocusObserver = std::function<void(uint64_t serial, const std::string& client)>;

    // `disconnected` runs on the IBus thread when the daemon went away.
    IbusService(Parts parts, FocusObserver focusObserver, std::function<void()> disconnected);
    ~IbusService();
    IbusService(const IbusService&) = delete;
    IbusService& operator=(const IbusService&) = delete;

    // Starts the thread and connects to the IBus daemon. `startedByDaemon`: the
    // daemon ran this program from the component file and only the bus name is
    // to be taken; otherwise the component is registered too. False when the
    // daemon cannot be reached.
    bool start(bool startedByDaemon, const std::string& executable);

    // Runs `work` on the IBus thread. Any thread, once start() succeeded.
    void invoke(std::function<void()> work);

    // The toggle chord; any thread.
    void setToggleKey(input_method::ToggleKey key);

    // Carries out an edit of SharedFocus (IBus thread).
    void edit(uint64_t serial, int64_t deleteOffset, int64_t deleteLength,
              const std::string& commit);
    // Once the last hold of the keys has ended: the keys kept meanwhile go to
    // the focused field in their order, as if typed now (IBus thread).
    void replayHeld();
    // Shows the layout in the engine's label and its status (IBus thread).
    void showLayout(const Language& language);
    // Publishes the last outcome and the focused application (IBus thread).
    void showStatus(const std::string& message);
    void showApplication(const std::string& application);

    // --- called by the engine object, IBus thread ---
    void engineCreated(IBusEngine* engine);
    void engineDestroyed(IBusEngine* engine);
    bool processKey(IBusEngine* engine, uint32_t keysym, uint32_t keycode, uint32_t state);
    void focusIn(IBusEngine* engine, const std::string& client);
    void focusOut(IBusEngine* engine);
    void contentType(IBusEngine* engine, uint32_t purpose, uint32_t hints);
    void surrounding(IBusEngine* engine, const char* text, uint32_t cursor, uint32_t anchor);

  private:
    struct HeldKey {
        uint32_t keysym, keycode, state;
    };
    bool connect(bool startedByDaemon, const std::string& executable);
    // A kept key no input method took goes on to the application.
    void passOn(const HeldKey& key, bool release);
    void registerProperties(IBusEngine* engine);
    // The tray application came or went (see TrayPresence).
    void trayChanged(bool standsAside);

    Parts parts_;
    FocusObserver focusObserver_;
    std::function<void()> disconnected_;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    IBusBus* bus_ = nullptr;
    IBusFactory* factory_ = nullptr;
    std::unique_ptr<StatusService> status_;
    std::unique_ptr<TrayWatch> tray_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};

    // IBus thread only.
    IBusEngine* focused_ = nullptr;
    std::set<IBusEngine*> engines_;
    input_method::KeyTranslator translator_;
    input_method::ToggleDetector toggle_;
    std::atomic<input_method::ToggleKey> toggleKey_{input_method::ToggleKey::altShift};
    // Keys whose press the engine kept from the application: their release too.
    std::set<uint32_t> consumed_;
    // Keys that came while a correction held the keyboard.
    input_method::KeptKeys<HeldKey> kept_;
};

}  // namespace koravel::ibus
