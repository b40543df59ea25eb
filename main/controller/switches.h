#pragma once

// The pipeline's switches: the automatic mode, the pause, and the block while
// a conflicting keyboard utility runs. Plain state read by every stage; the
// commands that flip a switch and void delayed work belong to the pipeline.

namespace koravel {

class Switches {
  public:
    explicit Switches(bool automatic) : automatic_(automatic) {}

    bool automatic() const { return automatic_; }
    void setAutomatic(bool on) { automatic_ = on; }

    bool paused() const { return paused_; }
    void setPaused(bool on) { paused_ = on; }

    bool keyboardConflict() const { return keyboardConflict_; }
    void setKeyboardConflict(bool on) { keyboardConflict_ = on; }

  private:
    bool automatic_;
    bool paused_ = false;
    bool keyboardConflict_ = false;
};

}  // namespace koravel
