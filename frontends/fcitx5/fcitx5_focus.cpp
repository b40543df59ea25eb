#include "frontends/fcitx5/fcitx5_focus.h"

#include <utility>

#include "main/engine/unicode.h"

namespace koravel::fcitx5 {

Fcitx5Focus::Fcitx5Focus(Editor editor) : editor_(std::move(editor)) {}

uint64_t Fcitx5Focus::focusIn(FieldApplication application, bool password,
                              input_method::TextUnit deletionUnit) {
    std::lock_guard lock(mutex_);
    focused_ = true;
    ++serial_;
    application_ = std::move(application);
    deletionUnit_ = deletionUnit;
    password_ = password;
    surrounding_.reset();
    current_ = false;
    return serial_;
}

void Fcitx5Focus::focusOut() {
    std::lock_guard lock(mutex_);
    focused_ = false;
    ++serial_;
    surrounding_.reset();
}

void Fcitx5Focus::setPassword(bool password) {
    std::lock_guard lock(mutex_);
    password_ = password;
    if (password) surrounding_.reset();
}

void Fcitx5Focus::setApplication(FieldApplication application,
                                 input_method::TextUnit deletionUnit) {
    std::lock_guard lock(mutex_);
    application_ = std::move(application);
    deletionUnit_ = deletionUnit;
}

void Fcitx5Focus::setSurrounding(std::optional<input_method::SurroundingReading> surrounding) {
    std::lock_guard lock(mutex_);
    // Nothing of a password field is kept.
    if (password_) return;
    surrounding_ = std::move(surrounding);
    current_ = true;
}

void Fcitx5Focus::keySent() {
    std::lock_guard lock(mutex_);
    current_ = false;
}

uint64_t Fcitx5Focus::serial() const {
    std::lock_guard lock(mutex_);
    return serial_;
}

bool Fcitx5Focus::password() const {
    std::lock_guard lock(mutex_);
    return !focused_ || password_;
}

std::optional<input_method::FocusReading> Fcitx5Focus::focus() {
    std::lock_guard lock(mutex_);
    if (!focused_) return std::nullopt;
    input_method::FocusReading reading;
    reading.serial = serial_;
    reading.password = password_;
    reading.application = application_;
    if (!password_) reading.surrounding = surrounding_;
    reading.current = current_;
    reading.deletionUnit = deletionUnit_;
    return reading;
}

bool Fcitx5Focus::edit(uint64_t serial, int64_t deleteOffset, int64_t deleteLength,
                       std::u16string_view commit) {
    {
        std::lock_guard lock(mutex_);
        if (!focused_ || serial != serial_ || password_) return false;
        // The text read so far is stale until the client reports the result.
        current_ = false;
    }
    editor_(serial, deleteOffset, deleteLength, unicode::toUtf8(commit));
    return true;
}

}  // namespace koravel::fcitx5
