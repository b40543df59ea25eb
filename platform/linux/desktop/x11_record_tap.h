#pragma once

// The listen-only tap on X11: XRecord on two connections of the tap's own
// thread (one blocks delivering data, the other controls it), translated into
// the core's vocabulary.
//
// Own events: X has no field for a marker. The tap also records the XTEST
// FakeInput requests, which the server reports right before the device event
// each one causes; a request from our posting connection marks that event with
// the user data (and key code) it was posted with.

#include <X11/Xlib.h>
#include <X11/extensions/record.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/keyboard_events.h"
#include "platform/linux/desktop/key_translation.h"
#include "platform/linux/desktop/x11_connection.h"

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

// The fence of a keyboard hold: a NoOperation request from the hold's
// connection, which the tap reports after every event that the server
// processed before it.
class HoldFence {
  public:
    void arrived();
    // Waits until `count` fences have arrived, at most `timeout`.
    bool wait(uint64_t count, std::chrono::milliseconds timeout);

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t arrived_ = 0;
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
    std::atomic<XID> holdBase{0};  // resource base of the hold's connection
    HoldFence fence;
    std::atomic<int> deliveringTaps{0};
    // Server time of the user's latest key press (other than a modifier) or click.
    std::atomic<unsigned long> lastPressTime{0};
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

}  // namespace koravel
