#pragma once

// Every platform service the application uses, handed to App in one piece.
// A backend (the real desktop or the simulated one) owns the services and
// outlives App.

#include "platform/accessibility.h"
#include "platform/defaults_store.h"
#include "platform/hot_keys.h"
#include "platform/input_sources.h"
#include "platform/keyboard_events.h"
#include "platform/login_items.h"
#include "platform/main_queue.h"
#include "platform/notifications.h"
#include "platform/process_environment.h"
#include "platform/spell_checker.h"
#include "platform/user_interface.h"
#include "platform/workspace.h"

namespace koravel {

struct Platform {
    MainQueue& mainQueue;
    KeyboardEvents& keyboard;
    Accessibility& accessibility;
    InputSources& inputSources;
    HotKeys& hotKeys;
    Workspace& workspace;
    LoginItems& loginItems;
    UserInterface& userInterface;
    ProcessEnvironment& process;
    DefaultsStore& defaults;
    SpellChecker& spellChecker;
    Notifications& notifications;
};

}  // namespace koravel
