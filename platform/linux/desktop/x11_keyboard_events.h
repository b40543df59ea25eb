#pragma once

// Keyboard event services on X11. Observing: XRecord on two connections of
// the tap's own thread (one blocks delivering data, the other controls it),
// translated into the core's vocabulary. Posting: XTest on a connection of the
// main thread; Unicode text through spare keycodes mapped for the moment.
//
// Own events: X has no field for a marker. The tap also records the XTEST
// FakeInput requests, which the server reports right before the device event
// each one causes; a request from our posting connection marks that event with
// the user data (and key code) it was posted with.

#include <X11/Xlib.h>
#include <X11/extensions/record.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/keyboard_events.h"
#include "platform/linux/desktop/key_translation.h"
#include "platform/linux/desktop/x11_connection.h"

class QTimer;

namespace koravel {

// The key code of keys the table does not know: above the character keys and
// the arrows, so the monitor treats it as a non-character key.
inline constexpr int64_t kUnknownVirtualKey = 127;

// What the posting connection sent, in order: the record thread matches each
// FakeInput request of that connection against it.
class PostedEvents {
  public:
    struct Entry {
        bool press;
        unsigned keycode;
        int64_t keyCode;
        int64_t userData;
    };
    void push(const Entry& entry);
    // The entry of our request for (press, keycode); absent when none.
    std::optional<Entry> take(bool press, unsigned keycode);

  private:
    std::mutex mutex_;
    std::deque<Entry> entries_;
};

// State the posting side shares with taps.
struct KeyboardShared {
    std::shared_ptr<const x11::KeycodeTable> table() {
        std::lock_guard lock(tableMutex);
        return currentTable;
    }
    void setTable(std::shared_ptr<const x11::KeycodeTable> next) {
        std::lock_guard lock(tableMutex);
        currentTable = std::move(next);
    }
    std::mutex tableMutex;
    std::shared_ptr<const x11::KeycodeTable> currentTable;
    std::atomic<XID> postingBase{0};  // resource base of the posting connection
    PostedEvents posted;
};

class RecordTap final : public EventTap {
  public:
    RecordTap(std::shared_ptr<KeyboardShared> shared, uint64_t mask, TapCallback callback);
    ~RecordTap() override;

    bool start(const std::string& threadName) override;
    void enable() override;

    // Whether the record connections exist and deliver.
    bool running() const { return running_; }
    // The resource base of the connection that receives the data (tests break it).
    std::optional<XID> dataConnectionBase() const;

  private:
    bool open();
    void close();
    void launch();
    void run();
    static void onData(XPointer self, XRecordInterceptData* data);
    void handle(XRecordInterceptData* data);
    void deliver(const KeyboardEvent& event);

    std::shared_ptr<KeyboardShared> shared_;
    uint64_t mask_;
    TapCallback callback_;
    std::string threadName_;
    bool started_ = false;

    x11::DisplayPtr control_, data_;
    unsigned long context_ = 0;
    int xtestOpcode_ = -1;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::mutex startMutex_;
    std::condition_variable startChanged_;
    bool delivering_ = false;  // the server has begun sending data

    // Monitor thread only.
    x11::ModifierTracker modifiers_;
    x11::ServerTimeConverter clock_;
    std::optional<PostedEvents::Entry> pendingOwn_;
};

class X11KeyboardEvents final : public KeyboardEvents {
  public:
    // `secureInput` tells whether another program protects its keyboard input;
    // `frontmostPid` the process of the active window.
    X11KeyboardEvents(x11::MainConnection& connection, std::function<bool()> secureInput,
                      std::function<std::optional<int32_t>()> frontmostPid);
    ~X11KeyboardEvents() override;

    std::unique_ptr<EventTap> createTap(uint64_t mask, TapCallback callback) override;
    bool mayListen() override { return hasRecord_; }
    bool mayPost() override { return posting_ && hasXTest_; }
    bool secureInputEnabled() override;
    bool postToProcess(int32_t pid, const KeyboardEvent& event) override;
    bool post(const KeyboardEvent& event) override;

  private:
    void refreshTable();
    bool postKey(bool press, int64_t keyCode, int64_t userData);
    bool postKeyEvent(const KeyboardEvent& event);
    bool typeText(const std::u16string& text, int64_t keyCode, int64_t userData);
    void awaitModifierRelease(int64_t userData);
    void restoreBorrowed();

    x11::MainConnection& connection_;
    std::function<bool()> secureInput_;
    std::function<std::optional<int32_t>()> frontmostPid_;
    std::shared_ptr<KeyboardShared> shared_;
    x11::DisplayPtr posting_;
    uint64_t handler_ = 0;
    bool hasRecord_ = false;
    bool hasXTest_ = false;
    std::vector<int64_t> pressedModifiers_;  // modifier keys our key-downs pressed

    // Spare keycodes that typed text mapped to a keysym. They are given back a
    // moment after the last typing, not at once: a keycode mapped back or
    // remapped while a target still has its key events queued types nothing,
    // and typing the same characters again then needs no remapping at all.
    struct Borrowed {
        KeyCode keycode;
        KeySym keysym;
        uint64_t lastUse;
    };
    std::vector<Borrowed> borrowed_;
    uint64_t uses_ = 0;
    std::unique_ptr<QTimer> restoreTimer_;
};

}  // namespace koravel
