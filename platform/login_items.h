#pragma once

// The program itself as a login item (started when the user logs in).

namespace koravel {

enum class LoginItemStatus {
    notRegistered,
    enabled,
    requiresApproval,  // registered, waiting for the user's approval in the system settings
    notFound,          // the service cannot find the program
};

class LoginItems {
  public:
    virtual ~LoginItems() = default;

    // The current status; notFound when it cannot be told.
    virtual LoginItemStatus status() = 0;
    // Registers the program. False when the registration failed (a registration
    // that still needs approval counts as done).
    virtual bool registerMainApp() = 0;
    // Removes the registration. False when that failed.
    virtual bool unregisterMainApp() = 0;
};

}  // namespace koravel
