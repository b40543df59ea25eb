#pragma once

// The engine's status on the session bus, for the tray application and for
// anyone who asks: the object /org/koravel/Engine of the name org.koravel.Engine
// with the read-only properties of org.koravel.Engine1:
//   Layout       "en" or "ru", the layout the engine types now
//   Status       the last outcome reported (a Russian status text)
//   Application  the identifier of the focused application's field; empty
//                when it cannot be told (then the default mode applies)
//   StandsAside  true while the engine lets every key through because the
//                tray application corrects this X11 session itself
// Changes are signalled with org.freedesktop.DBus.Properties.PropertiesChanged.
// Lives on the thread whose main context is the thread default when it is made.

#include <string>

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GVariant GVariant;

namespace koravel::ibus {

class StatusService {
  public:
    StatusService();
    ~StatusService();
    StatusService(const StatusService&) = delete;
    StatusService& operator=(const StatusService&) = delete;

    void setLayout(const std::string& layout);
    void setStatus(const std::string& status);
    void setApplication(const std::string& application);
    void setStandsAside(bool standsAside);

    // For the bus callbacks; a new reference.
    GVariant* property(const std::string& name) const;

  private:
    void changed(const char* name, GVariant* value);

    GDBusConnection* bus_ = nullptr;
    unsigned registration_ = 0;
    unsigned ownership_ = 0;
    std::string layout_ = "en";
    std::string status_;
    std::string application_;
    bool standsAside_ = false;
};

}  // namespace koravel::ibus
