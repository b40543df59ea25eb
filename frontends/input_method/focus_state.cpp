#include "frontends/input_method/focus_state.h"

#include <utility>

#include "main/engine/unicode.h"

namespace koravel::input_method {
namespace {

// A key that changed nothing gets no new surrounding text; after this long
// the last one counts as current again.
constexpr double kReportWait = 0.15;

}  // namespace

FocusState::FocusState(Editor editor, Clock clock)
    : editor_(std::move(editor)), clock_(std::move(clock)) {}

uint64_t FocusState::focusIn(FieldApplication application, bool password,
                             std::optional<TextUnit> deletionUnit) {
    std::lock_guard lock(mutex_);
    focused_ = true;
    ++serial_;
    application_ = std::move(application);
    password_ = password;
    deletionUnit_ = deletionUnit;
    surrounding_.reset();
    reportedAt_ = changedAt_ = -1;
    return serial_;
}

void FocusState::focusOut() {
    std::lock_guard lock(mutex_);
    focused_ = false;
    ++serial_;
    surrounding_.reset();
}

void FocusState::setPassword(bool password) {
    std::lock_guard lock(mutex_);
    password_ = password;
    // Nothing of a password field is kept.
    if (password) surrounding_.reset();
}

void FocusState::setApplication(FieldApplication application,
                                std::optional<TextUnit> deletionUnit) {
    std::lock_guard lock(mutex_);
    application_ = std::move(application);
    deletionUnit_ = deletionUnit;
}

void FocusState::setSurrounding(std::optional<SurroundingReading> surrounding) {
    std::lock_guard lock(mutex_);
    if (password_) return;
    surrounding_ = std::move(surrounding);
    reportedAt_ = clock_();
}

void FocusState::keySent() {
    std::lock_guard lock(mutex_);
    changedAt_ = clock_();
}

uint64_t FocusState::serial() const {
    std::lock_guard lock(mutex_);
    return serial_;
}

bool FocusState::password() const {
    std::lock_guard lock(mutex_);
    return !focused_ || password_;
}

std::optional<FocusReading> FocusState::focus() {
    std::lock_guard lock(mutex_);
    if (!focused_) return std::nullopt;
    FocusReading reading;
    reading.serial = serial_;
    reading.password = password_;
    reading.application = application_;
    if (!password_) reading.surrounding = surrounding_;
    reading.current = reportedAt_ >= changedAt_ || clock_() - changedAt_ > kReportWait;
    reading.deletionUnit = deletionUnit_;
    return reading;
}

bool FocusState::edit(uint64_t serial, int64_t deleteOffset, int64_t deleteLength,
                      std::u16string_view commit) {
    {
        std::lock_guard lock(mutex_);
        if (!focused_ || serial != serial_ || password_) return false;
        // What was read is stale until the client reports the result.
        changedAt_ = clock_();
    }
    editor_(serial, deleteOffset, deleteLength, unicode::toUtf8(commit));
    return true;
}

}  // namespace koravel::input_method
