#pragma once

// RAII for the GLib and libatspi values the accessibility service holds.

#include <atspi/atspi.h>

#include <memory>
#include <string>

namespace koravel::atspi {

// A shared reference to a GObject (an AtspiAccessible or one of its
// interfaces).
template <typename T>
std::shared_ptr<T> adopt(T* object) {
    return std::shared_ptr<T>(object, [](T* o) {
        if (o) g_object_unref(o);
    });
}
template <typename T>
std::shared_ptr<T> retain(T* object) {
    if (object) g_object_ref(object);
    return adopt(object);
}
using Accessible = std::shared_ptr<AtspiAccessible>;

// A GError out-parameter that is cleared when it goes away.
class Error {
  public:
    Error() = default;
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    ~Error() { g_clear_error(&error_); }
    GError** out() {
        g_clear_error(&error_);
        return &error_;
    }
    explicit operator bool() const { return error_ != nullptr; }

  private:
    GError* error_ = nullptr;
};

// A g_malloc'd string.
struct GFreeDeleter {
    void operator()(void* data) const { g_free(data); }
};
using String = std::unique_ptr<char, GFreeDeleter>;

inline std::string take(char* text) {
    String owned(text);
    return owned ? std::string(owned.get()) : std::string();
}

}  // namespace koravel::atspi
