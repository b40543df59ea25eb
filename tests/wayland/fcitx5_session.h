#pragma once

// A private desktop with fcitx5 as the input method and the Koravel module
// loaded from the build tree, for the fcitx5 module's desktop tests:
//   wayland  KWin --virtual, fcitx5 started by KWin as its input method,
//            keys typed through KWin's fake-input protocol by a client of
//            our own (allowed by its desktop file)
//   x11      Xvfb, fcitx5 on it, keys typed through XTest
// Both have their own runtime folder, HOME, session bus and fcitx5 profile
// (the layouts keyboard-us and keyboard-ru). Only the processes a session
// started are stopped, by pid; its folder is removed.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/defaults_store.h"

namespace koravel::testing {

enum class DisplayServer { wayland, x11 };

// Presses and releases keys by their Linux evdev codes.
class TestKeyboard {
  public:
    virtual ~TestKeyboard() = default;
    virtual bool key(unsigned code, bool pressed) = 0;
    // Returns once the display server has taken every key sent before.
    virtual bool sync() = 0;

    bool tap(unsigned code) { return key(code, true) && key(code, false); }
    // Types US-keyboard characters (letters, digits, space, punctuation of
    // the main block; upper case with Shift) at a fast typist's pace. False
    // for anything else.
    bool type(const std::string& keys);
    // Taps left Shift twice.
    bool doubleShift();
    // Presses `modifiers` in order, taps `code`, releases them.
    bool chord(const std::vector<unsigned>& modifiers, unsigned code);
};

// evdev codes used by the tests.
namespace keys {
inline constexpr unsigned kLeftShift = 42, kRightShift = 54, kLeftControl = 29, kLeftAlt = 56,
                          kSpace = 57, kTab = 15, kBackspace = 14, kHome = 102, kEnd = 107,
                          kLeft = 105, kZ = 44, kPeriod = 52;
}  // namespace keys

// Settings the user made before fcitx5 started, written into the store the
// tray application and the module share.
using StoredSettings = std::function<void(DefaultsStore&)>;

class Fcitx5Session {
  public:
    // Starts the session; null when a program it needs is missing (the reason
    // in `missing`) or when it failed to come up (the reason in `failure`).
    static std::unique_ptr<Fcitx5Session> start(DisplayServer server, std::string& missing,
                                                std::string& failure,
                                                const StoredSettings& settings = {});
    ~Fcitx5Session();
    Fcitx5Session(const Fcitx5Session&) = delete;
    Fcitx5Session& operator=(const Fcitx5Session&) = delete;

    DisplayServer server() const { return server_; }
    const std::filesystem::path& root() const { return root_; }
    TestKeyboard& keyboard() { return *keyboard_; }

    // Changes the stored settings while the session runs, as the tray
    // application's settings window does.
    void changeSettings(const StoredSettings& settings);

    // Starts an application in the session with its toolkits pointed at it;
    // stopped with the session.
    pid_t spawn(const std::vector<std::string>& argv);
    void stop(pid_t pid);

    // fcitx5's current input method ("keyboard-us", "keyboard-ru"), as its
    // controller reports it; empty when it cannot be told.
    std::string currentInputMethod();
    bool setInputMethod(const std::string& name);
    // fcitx5's description of its input contexts (program, frontend, flags).
    std::string debugInfo();
    // A property of the module's status on the bus (org.koravel.Engine1),
    // a truth value as "true" or "false"; absent when there is none.
    std::optional<std::string> publishedStatus(const std::string& property);
    // Holds `name` on the session bus, as another program would, until the
    // handle goes; null when the name could not be had.
    std::shared_ptr<void> ownName(const std::string& name);

  private:
    Fcitx5Session() = default;
    bool start(DisplayServer server, std::string& failure, const StoredSettings& settings);
    bool startBus(std::string& failure);
    bool startWayland(std::string& failure);
    bool startX11(std::string& failure);
    bool waitForFcitx5(pid_t owner, std::string& failure);
    void writeFcitx5Profile();
    std::optional<std::string> callController(const std::string& method,
                                              const std::string& argument = {});

    DisplayServer server_ = DisplayServer::wayland;
    std::filesystem::path root_;
    std::vector<pid_t> services_;  // in start order
    std::vector<pid_t> programs_;
    std::unique_ptr<TestKeyboard> keyboard_;
};

// Polls `ready` every 20 ms until it answers true or the time is up.
bool waitUntil(double seconds, const std::function<bool()>& ready);

// Waits until the file holds exactly `expected`; the last content seen (or
// absent) in `seen`.
bool waitForContent(const std::filesystem::path& file, const std::string& expected,
                    double timeoutSeconds, std::optional<std::string>* seen = nullptr);

}  // namespace koravel::testing
