#include "frontends/ibus/ibus_service.h"

#include <ibus.h>

#include <chrono>
#include <cstdlib>
#include <future>

#include "frontends/input_method/layout_keys.h"

namespace koravel::ibus {
namespace {

// The service the engine objects report to: one per process, set while it runs.
IbusService* gService = nullptr;

// --- the engine object ---

struct KoravelEngine {
    IBusEngine parent;
};
struct KoravelEngineClass {
    IBusEngineClass parent;
};

G_DEFINE_TYPE(KoravelEngine, koravel_engine, IBUS_TYPE_ENGINE)

void koravel_engine_init(KoravelEngine* engine) {
    if (gService) gService->engineCreated(IBUS_ENGINE(engine));
}

void engineDispose(GObject* object) {
    if (gService) gService->engineDestroyed(IBUS_ENGINE(object));
    G_OBJECT_CLASS(koravel_engine_parent_class)->dispose(object);
}

gboolean engineProcessKey(IBusEngine* engine, guint keyval, guint keycode, guint state) {
    return gService && gService->processKey(engine, keyval, keycode, state);
}

void engineFocusIn(IBusEngine* engine) {
    if (gService) gService->focusIn(engine, "");
}

void engineFocusInId(IBusEngine* engine, const gchar*, const gchar* client) {
    if (gService) gService->focusIn(engine, client ? client : "");
}

void engineFocusOut(IBusEngine* engine) {
    if (gService) gService->focusOut(engine);
}

void engineFocusOutId(IBusEngine* engine, const gchar*) {
    if (gService) gService->focusOut(engine);
}

void engineContentType(IBusEngine* engine, guint purpose, guint hints) {
    if (gService) gService->contentType(engine, purpose, hints);
}

void engineSurrounding(IBusEngine* engine, IBusText* text, guint cursor, guint anchor) {
    if (gService)
        gService->surrounding(engine, text ? ibus_text_get_text(text) : "", cursor, anchor);
}

void koravel_engine_class_init(KoravelEngineClass* klass) {
    G_OBJECT_CLASS(klass)->dispose = engineDispose;
    IBusEngineClass* engine = IBUS_ENGINE_CLASS(klass);
    engine->process_key_event = engineProcessKey;
    engine->focus_in = engineFocusIn;
    engine->focus_out = engineFocusOut;
    engine->focus_in_id = engineFocusInId;
    engine->focus_out_id = engineFocusOutId;
    engine->set_content_type = engineContentType;
    engine->set_surrounding_text = engineSurrounding;
}

// Engines that ask for the focus with the client's name (IBus 1.5.27 and later).
IBusEngine* createEngine(IBusFactory* factory, const gchar* name, gpointer) {
    static int count = 0;
    std::string path = "/org/freedesktop/IBus/Engine/Koravel/" + std::to_string(++count);
    GDBusConnection* connection = ibus_service_get_connection(IBUS_SERVICE(factory));
    gpointer engineClass = g_type_class_ref(koravel_engine_get_type());
    const bool focusId =
        g_object_class_find_property(G_OBJECT_CLASS(engineClass), "has-focus-id") != nullptr;
    g_type_class_unref(engineClass);
    if (focusId)
        return IBUS_ENGINE(g_object_new(koravel_engine_get_type(), "engine-name", name,
                                        "object-path", path.c_str(), "connection", connection,
                                        "has-focus-id", TRUE, nullptr));
    return IBUS_ENGINE(g_object_new(koravel_engine_get_type(), "engine-name", name, "object-path",
                                    path.c_str(), "connection", connection, nullptr));
}

// The engine's label in the panel: the property GNOME shows beside the source.
IBusProperty* layoutProperty(const Language& language) {
    const char* symbol = language == kRussian ? "RU" : "EN";
    IBusProperty* property = ibus_property_new(
        "InputMode", PROP_TYPE_NORMAL, ibus_text_new_from_string(symbol), nullptr,
        ibus_text_new_from_string(language == kRussian ? "Русская раскладка" : "English layout"),
        TRUE, TRUE, PROP_STATE_UNCHECKED, nullptr);
    ibus_property_set_symbol(property, ibus_text_new_from_string(symbol));
    return property;
}

constexpr const char* kLicense = "LicenseRef-proprietary";

constexpr uint32_t kPasswordPurposes[] = {IBUS_INPUT_PURPOSE_PASSWORD, IBUS_INPUT_PURPOSE_PIN};

}  // namespace

IbusService::IbusService(Parts parts, FocusObserver focusObserver,
                         std::function<void()> disconnected)
    : parts_(parts),
      focusObserver_(std::move(focusObserver)),
      disconnected_(std::move(disconnected)) {}

IbusService::~IbusService() {
    if (thread_.joinable()) {
        stopping_ = true;
        invoke([this] { g_main_loop_quit(loop_); });
        thread_.join();
    }
    if (loop_) g_main_loop_unref(loop_);
    if (context_) g_main_context_unref(context_);
    gService = nullptr;
}

bool IbusService::start(bool startedByDaemon, const std::string& executable) {
    if (thread_.joinable()) return true;
    gService = this;
    std::promise<bool> connected;
    std::future<bool> result = connected.get_future();
    thread_ = std::thread([this, startedByDaemon, executable, &connected] {
        context_ = g_main_context_new();
        g_main_context_push_thread_default(context_);
        loop_ = g_main_loop_new(context_, FALSE);
        const bool ok = connect(startedByDaemon, executable);
        connected.set_value(ok);
        if (ok) {
            g_main_loop_run(loop_);
            if (!stopping_ && disconnected_) disconnected_();
        }
        tray_.reset();
        status_.reset();
        if (factory_) g_object_unref(factory_);
        if (bus_) g_object_unref(bus_);
        g_main_context_pop_thread_default(context_);
        // The loop and the context stay until the service goes: work may
        // still be handed to invoke(), and is then dropped with them.
    });
    if (result.get()) return true;
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
    loop_ = nullptr;
    context_ = nullptr;
    return false;
}

bool IbusService::connect(bool startedByDaemon, const std::string& executable) {
    ibus_init();
    bus_ = ibus_bus_new();
    if (!ibus_bus_is_connected(bus_)) return false;
    g_signal_connect(bus_, "disconnected", G_CALLBACK(+[](IBusBus*, gpointer loop) {
                         g_main_loop_quit(static_cast<GMainLoop*>(loop));
                     }),
                     loop_);
    status_ = std::make_unique<StatusService>();
    status_->setLayout(parts_.layouts.language());
    const char* sessionType = std::getenv("XDG_SESSION_TYPE");
    tray_ = std::make_unique<TrayWatch>(sessionType ? sessionType : "",
                                        [this](bool standsAside) { trayChanged(standsAside); });
    factory_ = ibus_factory_new(ibus_bus_get_connection(bus_));
    g_object_ref_sink(factory_);
    g_signal_connect(factory_, "create-engine", G_CALLBACK(createEngine), nullptr);
    ibus_factory_add_engine(factory_, kEngineName, koravel_engine_get_type());
    if (startedByDaemon) return ibus_bus_request_name(bus_, kComponentName, 0) != 0;
    IBusComponent* component =
        ibus_component_new(kComponentName, "Koravel", KORAVEL_VERSION, kLicense, "Koravel", "",
                           executable.c_str(), "koravel");
    ibus_component_add_engine(
        component, ibus_engine_desc_new(kEngineName, "Русская и английская — Koravel",
                                        "Русская (ЙЦУКЕН) и английская (QWERTY) раскладки", "ru",
                                        kLicense, "Koravel", "", "us"));
    const bool registered = ibus_bus_register_component(bus_, component);
    g_object_unref(component);
    return registered;
}

void IbusService::invoke(std::function<void()> work) {
    // Before start() there is no IBus thread to run it.
    if (!context_) return;
    auto* heap = new std::function<void()>(std::move(work));
    g_main_context_invoke_full(
        context_, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void IbusService::setToggleKey(input_method::ToggleKey key) {
    toggleKey_ = key;
}

void IbusService::engineCreated(IBusEngine* engine) {
    engines_.insert(engine);
}

void IbusService::engineDestroyed(IBusEngine* engine) {
    engines_.erase(engine);
    if (focused_ == engine) {
        focused_ = nullptr;
        parts_.focus.focusOut();
    }
}

void IbusService::registerProperties(IBusEngine* engine) {
    IBusPropList* list = ibus_prop_list_new();
    ibus_prop_list_append(list, layoutProperty(parts_.layouts.language()));
    ibus_engine_register_properties(engine, list);
}

void IbusService::trayChanged(bool standsAside) {
    // What the keys held down meanwhile did is not known.
    translator_ = {};
    toggle_ = input_method::ToggleDetector(toggleKey_.load());
    status_->setStandsAside(standsAside);
    status_->setStatus(input_method::TrayPresence::status(standsAside));
}

void IbusService::showLayout(const Language& language) {
    if (status_) status_->setLayout(language);
    if (focused_) ibus_engine_update_property(focused_, layoutProperty(language));
}

void IbusService::showStatus(const std::string& message) {
    // Standing aside, the status keeps saying so: what the core reports then
    // (its start, a settings change) is the tray application's to tell.
    if (tray_ && tray_->standsAside()) return;
    if (status_) status_->setStatus(message);
}

void IbusService::showApplication(const std::string& application) {
    if (status_) status_->setApplication(application);
}

void IbusService::focusIn(IBusEngine* engine, const std::string& client) {
    focused_ = engine;
    translator_ = {};
    consumed_.clear();
    parts_.focus.focusIn(client);
    registerProperties(engine);
    // Tells the client that this engine reads the text around the caret; the
    // text itself arrives later through set-surrounding-text.
    IBusText* text = nullptr;
    guint cursor = 0, anchor = 0;
    ibus_engine_get_surrounding_text(engine, &text, &cursor, &anchor);
    if (focusObserver_) focusObserver_(parts_.focus.serial(), client);
}

void IbusService::focusOut(IBusEngine* engine) {
    if (focused_ != engine) return;
    focused_ = nullptr;
    parts_.focus.focusOut();
}

void IbusService::contentType(IBusEngine* engine, uint32_t purpose, uint32_t) {
    if (focused_ != engine) return;
    bool password = false;
    for (uint32_t secret : kPasswordPurposes)
        password = password || purpose == secret;
    parts_.focus.setPassword(password);
}

void IbusService::surrounding(IBusEngine* engine, const char* text, uint32_t cursor,
                              uint32_t anchor) {
    if (focused_ != engine) return;
    parts_.focus.setSurrounding(text, cursor, anchor);
}

void IbusService::edit(uint64_t serial, int64_t deleteOffset, int64_t deleteLength,
                       const std::string& commit) {
    if (!focused_ || serial != parts_.focus.serial()) return;
    if (deleteLength > 0)
        ibus_engine_delete_surrounding_text(focused_, static_cast<gint>(deleteOffset),
                                            static_cast<guint>(deleteLength));
    if (!commit.empty())
        ibus_engine_commit_text(focused_, ibus_text_new_from_string(commit.c_str()));
}

bool IbusService::processKey(IBusEngine* engine, uint32_t keysym, uint32_t keycode,
                             uint32_t state) {
    if (engine != focused_) return false;
    // Password fields get every key as it is, and nothing is looked at.
    if (parts_.focus.password()) return false;
    const bool release = (state & IBUS_RELEASE_MASK) != 0;
    const bool modifier = input_method::isModifierKey(keycode);
    auto keep = [&] {
        kept_.keep(HeldKey{keysym, keycode, state}, keycode, release);
        return true;
    };
    if (kept_.mustWait(keycode, release, modifier, parts_.keys.holding())) return keep();
    // While the tray application corrects this X11 session, every key goes on
    // unseen; only the release of a key whose press the engine took stays.
    if (tray_ && tray_->standsAside()) return release && consumed_.erase(keycode) > 0;
    const input_method::ImKey key{keysym, keycode, state & ~uint32_t(IBUS_RELEASE_MASK), release};
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const KeyboardEvent event = translator_.translate(
        key,
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));

    if (toggle_.key() != toggleKey_.load()) toggle_.setKey(toggleKey_.load());
    if (!parts_.keys.deliver(event) && kept_.mayKeep(keycode, release, modifier)) return keep();
    const bool toggled = toggle_.feed(event);
    if (event.type == kEventFlagsChanged) {
        if (toggled) parts_.layouts.toggle();
        return false;
    }
    if (release) return consumed_.erase(keycode) > 0;

    if (parts_.hotKeys.press(event.keyCode, event.flags)) {
        consumed_.insert(keycode);
        return true;
    }
    parts_.focus.keySent();
    if (event.flags & flag::kOtherModifiers) return false;
    if (parts_.layouts.language() != kRussian) return false;
    std::optional<char16_t> character = input_method::characterForKey(
        keycode, (state & IBUS_SHIFT_MASK) != 0, (state & IBUS_LOCK_MASK) != 0, kRussian);
    if (!character || *character == u' ') return false;
    char utf8[8] = {};
    g_unichar_to_utf8(*character, utf8);
    ibus_engine_commit_text(engine, ibus_text_new_from_string(utf8));
    consumed_.insert(keycode);
    return true;
}

void IbusService::replayHeld() {
    // Typed into whatever has the focus now, as the user's keys would be.
    kept_.replay([this] { return parts_.keys.holding(); }, [this] { return focused_ != nullptr; },
                 [this](const HeldKey& key, bool) {
                     return processKey(focused_, key.keysym, key.keycode, key.state);
                 },
                 [this](const HeldKey& key, bool release) { passOn(key, release); });
}

// A key that types a character is committed: a forwarded key takes another
// way to the client and may overtake the commits before it. Its release goes
// with it; any other release is forwarded.
void IbusService::passOn(const HeldKey& key, bool release) {
    if (release) {
        if (!kept_.releaseCommitted(key.keycode))
            ibus_engine_forward_key_event(focused_, key.keysym, key.keycode, key.state);
        return;
    }
    const gunichar character = ibus_keyval_to_unicode(key.keysym);
    const uint32_t chords = IBUS_CONTROL_MASK | IBUS_MOD1_MASK | IBUS_SUPER_MASK | IBUS_MOD4_MASK;
    if (character >= 0x20 && character != 0x7F && !(key.state & chords)) {
        char utf8[8] = {};
        g_unichar_to_utf8(character, utf8);
        ibus_engine_commit_text(focused_, ibus_text_new_from_string(utf8));
        kept_.committed(key.keycode);
        return;
    }
    ibus_engine_forward_key_event(focused_, key.keysym, key.keycode, key.state);
}

}  // namespace koravel::ibus
