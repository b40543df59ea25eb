#include "frontends/fcitx5/fcitx5_module.h"

#include <fcitx-utils/capabilityflags.h>
#include <fcitx/event.h>
#include <fcitx/surroundingtext.h>

#include <cmath>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "frontends/fcitx5/client_toolkit.h"

namespace koravel::fcitx5 {
namespace {

bool isPassword(const fcitx::InputContext& context) {
    return context.capabilityFlags().test(fcitx::CapabilityFlag::Password);
}

std::string_view sessionType() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    return type ? type : "";
}

}  // namespace

Fcitx5Module::Fcitx5Module(fcitx::Instance& instance, MakeHost makeHost)
    : instance_(instance),
      focus_(
          [this](uint64_t serial, int64_t offset, int64_t length, std::string commit) {
              dispatcher_.schedule([this, serial, offset, length, commit = std::move(commit)] {
                  edit(serial, offset, length, commit);
              });
          },
          [] { return double(fcitx::now(CLOCK_MONOTONIC)) / 1e6; }),
      wayland_(instance),
      kwin_(instance,
            [this](const ActiveWindow& window) {
                activeDeletionUnit_ = waylandDeletionUnitOf(window.pid);
                if (!focused_.isValid()) return;
                FieldApplication application = applicationOf(*focused_.get());
                status_.setApplication(application.id.value_or(""));
                focus_.setApplication(std::move(application), deletionUnitOf(*focused_.get()));
            }),
      status_(instance),
      tray_(instance, sessionType(), [this](bool standsAside) { trayChanged(standsAside); }) {
    dispatcher_.attach(&instance_.eventLoop());
    core_ = std::make_unique<CoreThread>();
    keys_ = std::make_unique<input_method::HeldKeySource>(
        core_->queue(), [this] { return focus_.password(); },
        [this] { dispatcher_.schedule([this] { replayHeld(); }); });
    hotKeys_ = std::make_unique<input_method::ChordRegistry>(core_->queue());
    inputSources_ = std::make_unique<Fcitx5InputSources>(
        instance_, core_->queue(),
        [this](std::function<void()> work) { dispatcher_.schedule(std::move(work)); },
        [this](const InputSource& source) {
            const bool russian = !source.languages.empty() && source.languages[0].starts_with("ru");
            status_.setLayout(russian ? "ru" : "en");
        });

    using fcitx::EventType;
    using fcitx::EventWatcherPhase;
    auto watch = [this](EventType type, EventWatcherPhase phase, fcitx::EventHandler handler) {
        watchers_.push_back(instance_.watchEvent(type, phase, std::move(handler)));
    };
    watch(EventType::InputContextFocusIn, EventWatcherPhase::PostInputMethod,
          [this](fcitx::Event& event) {
              focusIn(*static_cast<fcitx::InputContextEvent&>(event).inputContext());
          });
    watch(EventType::InputContextFocusOut, EventWatcherPhase::PostInputMethod,
          [this](fcitx::Event& event) {
              if (isFocused(*static_cast<fcitx::InputContextEvent&>(event).inputContext())) {
                  focused_.unwatch();
                  focus_.focusOut();
              }
          });
    watch(EventType::InputContextCapabilityChanged, EventWatcherPhase::PostInputMethod,
          [this](fcitx::Event& event) {
              auto& context = *static_cast<fcitx::InputContextEvent&>(event).inputContext();
              if (!isFocused(context)) return;
              focus_.setPassword(isPassword(context));
              readSurrounding(context);
          });
    watch(EventType::InputContextSurroundingTextUpdated, EventWatcherPhase::PostInputMethod,
          [this](fcitx::Event& event) {
              auto& context = *static_cast<fcitx::InputContextEvent&>(event).inputContext();
              if (isFocused(context)) readSurrounding(context);
          });
    // Before the input method, so every key is seen whatever the layout.
    watch(EventType::InputContextKeyEvent, EventWatcherPhase::PreInputMethod,
          [this](fcitx::Event& event) { key(static_cast<fcitx::KeyEvent&>(event)); });

    if (fcitx::InputContext* context = instance_.mostRecentInputContext())
        if (context->hasFocus()) focusIn(*context);
    // Standing aside, the status keeps saying so.
    auto publish = [this](const std::string& message) {
        dispatcher_.schedule([this, message] {
            if (!tray_.standsAside()) status_.setStatus(message);
        });
    };
    ModuleServices services{focus_, *keys_, *hotKeys_, *inputSources_, publish, core_->loop()};
    core_->settle([makeHost = std::move(makeHost), services](MainQueue& queue) {
        return makeHost(services, queue);
    });
}

Fcitx5Module::~Fcitx5Module() {
    // No more events reach the core, then the core stops, before anything it
    // uses goes away.
    watchers_.clear();
    core_.reset();
    dispatcher_.detach();
}

// The application of the field. fcitx5 knows the program of X11 and D-Bus
// clients; a Wayland client's text input comes through the compositor,
// without one: KWin's active window tells. Where neither can tell, the field
// is anonymous and gets the default mode.
FieldApplication Fcitx5Module::applicationOf(const fcitx::InputContext& context) const {
    if (!context.program().empty()) return FieldApplication{0, context.program()};
    if (std::string_view(context.frontend()) == "wayland" && kwin_.active())
        return FieldApplication{kwin_.active()->pid, kwin_.active()->application};
    return FieldApplication{0, std::string()};
}

// fcitx5's own clients (X11, D-Bus) take characters; a Wayland client's
// toolkit decides how it reads the compositor's bytes.
input_method::TextUnit Fcitx5Module::deletionUnitOf(const fcitx::InputContext& context) const {
    if (std::string_view(context.frontend()) == "wayland" && kwin_.active())
        return activeDeletionUnit_;
    return input_method::TextUnit::codePoints;
}

void Fcitx5Module::trayChanged(bool standsAside) {
    // What the keys held down meanwhile did is not known.
    translator_ = {};
    heldChord_.reset();
    status_.setStandsAside(standsAside);
    status_.setStatus(input_method::TrayPresence::status(standsAside));
}

bool Fcitx5Module::isFocused(const fcitx::InputContext& context) const {
    return focused_.isValid() && focused_.get() == &context;
}

void Fcitx5Module::focusIn(fcitx::InputContext& context) {
    focused_ = context.watch();
    FieldApplication application = applicationOf(context);
    status_.setApplication(application.id.value_or(""));
    focus_.focusIn(std::move(application), isPassword(context), deletionUnitOf(context));
    readSurrounding(context);
}

void Fcitx5Module::readSurrounding(fcitx::InputContext& context) {
    // Nothing of a password field is read.
    if (isPassword(context)) return;
    const fcitx::SurroundingText& text = context.surroundingText();
    if (!context.capabilityFlags().test(fcitx::CapabilityFlag::SurroundingText) ||
        !text.isValid()) {
        focus_.setSurrounding(std::nullopt);
        return;
    }
    // fcitx5 counts the cursor and the anchor in characters for every client.
    focus_.setSurrounding(input_method::SurroundingReading{text.text(), int64_t(text.cursor()),
                                                           int64_t(text.anchor()),
                                                           input_method::TextUnit::codePoints});
}

void Fcitx5Module::key(fcitx::KeyEvent& event) {
    fcitx::InputContext& context = *event.inputContext();
    // A password field's keys pass through untouched and unseen; so do all
    // keys while the tray application corrects this X11 session itself.
    if (!isFocused(context) || isPassword(context) || tray_.standsAside()) return;
    const fcitx::Key& raw = event.rawKey();
    // fcitx5's key codes are X keycodes: the evdev code plus 8.
    const input_method::ImKey key{uint32_t(raw.sym()), uint32_t(std::max(raw.code() - 8, 0)),
                                  uint32_t(raw.states()), event.isRelease()};
    const uint32_t code = uint32_t(raw.code());
    auto keep = [&] {
        kept_.keep(raw, code, event.isRelease());
        event.filterAndAccept();
    };
    if (kept_.mustWait(code, event.isRelease(), raw.isModifier(), keys_->holding())) return keep();
    if (isChord(key)) {
        event.filterAndAccept();
        return;
    }
    const auto timestamp = uint64_t(std::llround(core_->queue().uptime() * 1e9));
    if (!keys_->deliver(translator_.translate(key, timestamp)) &&
        kept_.mayKeep(code, event.isRelease(), raw.isModifier()))
        return keep();
    if (!raw.isModifier()) focus_.keySent();
}

// What no input method took goes on to the application. A key that types a
// character is committed: a forwarded key takes another way to the client
// and may overtake the commits before it (a Space after Cyrillic letters).
// Its release goes with it; any other release is forwarded.
void Fcitx5Module::passOn(fcitx::InputContext& context, const fcitx::Key& key, bool release) {
    if (release) {
        if (!kept_.releaseCommitted(uint32_t(key.code()))) context.forwardKey(key, true);
        return;
    }
    const fcitx::KeyStates chords{fcitx::KeyState::Ctrl, fcitx::KeyState::Alt,
                                  fcitx::KeyState::Super};
    const uint32_t character = fcitx::Key::keySymToUnicode(key.sym());
    if (character >= 0x20 && character != 0x7F && !(key.states() & chords)) {
        context.commitString(fcitx::Key::keySymToUTF8(key.sym()));
        kept_.committed(uint32_t(key.code()));
        return;
    }
    context.forwardKey(key, false);
}

void Fcitx5Module::replayHeld() {
    // Typed into whatever has the focus now, as the user's keys would be.
    kept_.replay(
        [this] { return keys_->holding(); }, [this] { return focused_.isValid(); },
        [this](const fcitx::Key& key, bool release) {
            fcitx::KeyEvent event(focused_.get(), key, release);
            return focused_.get()->keyEvent(event);
        },
        [this](const fcitx::Key& key, bool release) { passOn(*focused_.get(), key, release); });
    wayland_.flush();
}

bool Fcitx5Module::isChord(const input_method::ImKey& key) {
    if (key.release) {
        if (heldChord_ != key.scancode) return false;
        heldChord_.reset();
        return true;
    }
    std::optional<int64_t> keyCode = input_method::virtualKeyForScancode(key.scancode);
    if (!keyCode || !hotKeys_->press(*keyCode, input_method::flagsFromState(key.state)))
        return false;
    heldChord_ = key.scancode;
    return true;
}

void Fcitx5Module::edit(uint64_t serial, int64_t offset, int64_t length,
                        const std::string& commit) {
    if (!focused_.isValid() || focus_.serial() != serial) return;
    fcitx::InputContext& context = *focused_.get();
    if (!context.hasFocus() || isPassword(context)) return;
    // Deletion first, then the commit: clients apply them in the order sent
    // when neither comes inside the handling of a key.
    if (length > 0) context.deleteSurroundingText(int(offset), unsigned(length));
    if (!commit.empty()) context.commitString(commit);
    wayland_.flush();
}

}  // namespace koravel::fcitx5
