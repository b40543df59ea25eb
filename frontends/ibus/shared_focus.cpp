#include "frontends/ibus/shared_focus.h"

#include "main/engine/unicode.h"

namespace koravel::ibus {
namespace {

// A key that changed nothing gets no new surrounding text; after this long
// the last one counts as current again.
constexpr double kReportWait = 0.15;

}  // namespace

SharedFocus::SharedFocus(Editor editor, Clock clock)
    : editor_(std::move(editor)), clock_(std::move(clock)) {}

void SharedFocus::focusIn(const std::string& client) {
    std::lock_guard lock(mutex_);
    focused_ = true;
    ++serial_;
    client_ = client;
    password_ = false;
    application_ = {};
    // IBus's own clients count characters; through gnome-shell it depends on
    // the toolkit, which the host finds out.
    deletionUnit_ = client == "gnome-shell"
                        ? std::nullopt
                        : std::optional<input_method::TextUnit>(input_method::TextUnit::codePoints);
    surrounding_.reset();
    reportedAt_ = changedAt_ = -1;
}

void SharedFocus::focusOut() {
    std::lock_guard lock(mutex_);
    focused_ = false;
    surrounding_.reset();
}

void SharedFocus::setPassword(bool password) {
    std::lock_guard lock(mutex_);
    password_ = password;
    // Nothing of a password field is kept.
    if (password) surrounding_.reset();
}

void SharedFocus::setApplication(FieldApplication application,
                                 std::optional<input_method::TextUnit> deletionUnit) {
    std::lock_guard lock(mutex_);
    application_ = std::move(application);
    deletionUnit_ = deletionUnit;
}

input_method::TextUnit SharedFocus::cursorUnit() const {
    return client_ == "gnome-shell" ? input_method::TextUnit::utf8Bytes
                                    : input_method::TextUnit::codePoints;
}

void SharedFocus::setSurrounding(std::string utf8, int64_t cursor, int64_t anchor) {
    std::lock_guard lock(mutex_);
    if (password_) return;
    surrounding_ = input_method::SurroundingReading{std::move(utf8), cursor, anchor, cursorUnit()};
    reportedAt_ = clock_();
}

void SharedFocus::keySent() {
    std::lock_guard lock(mutex_);
    changedAt_ = clock_();
}

bool SharedFocus::password() const {
    std::lock_guard lock(mutex_);
    return !focused_ || password_;
}

std::string SharedFocus::client() const {
    std::lock_guard lock(mutex_);
    return client_;
}

uint64_t SharedFocus::serial() const {
    std::lock_guard lock(mutex_);
    return serial_;
}

std::optional<input_method::FocusReading> SharedFocus::focus() {
    std::lock_guard lock(mutex_);
    if (!focused_) return std::nullopt;
    input_method::FocusReading reading;
    reading.serial = serial_;
    reading.password = password_;
    reading.application = application_;
    reading.surrounding = surrounding_;
    reading.current = reportedAt_ >= changedAt_ || clock_() - changedAt_ > kReportWait;
    reading.deletionUnit = deletionUnit_;
    return reading;
}

bool SharedFocus::edit(uint64_t serial, int64_t deleteOffset, int64_t deleteLength,
                       std::u16string_view commit) {
    {
        std::lock_guard lock(mutex_);
        if (!focused_ || serial != serial_ || password_) return false;
        changedAt_ = clock_();
    }
    editor_(serial, deleteOffset, deleteLength, unicode::toUtf8(commit));
    return true;
}

}  // namespace koravel::ibus
