#pragma once

// The whole simulated desktop: virtual time, applications, accessibility,
// keyboard, input sources, hot keys and the program's own user interface,
// handed to the application as one Platform.

#include <functional>
#include <string>

#include "platform/memory_defaults_store.h"
#include "platform/platform.h"
#include "platform/sim/sim_accessibility.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_hot_keys.h"
#include "platform/sim/sim_input_sources.h"
#include "platform/sim/sim_keyboard.h"
#include "platform/sim/sim_services.h"
#include "platform/sim/sim_user_interface.h"
#include "platform/sim/sim_workspace.h"
#include "platform/sim/word_list_spell_checker.h"

namespace koravel::sim {

class SimDesktop {
  public:
    SimDesktop();
    SimDesktop(const SimDesktop&) = delete;
    SimDesktop& operator=(const SimDesktop&) = delete;

    SimClock clock;
    SimProcessEnvironment process;
    SimWorkspace workspace{clock};
    SimAccessibility accessibility{clock, workspace};
    SimInputSources inputSources{clock};
    SimHotKeys hotKeys{clock};
    SimKeyboard keyboard{clock, workspace, inputSources, hotKeys};
    SimLoginItems loginItems;
    SimUserInterface ui;
    SimNotifications notifications;
    MemoryDefaultsStore defaults;
    // A small dictionary of both languages; tests may assign their own.
    WordListSpellChecker spellChecker{standardWords()};

    // The words of the default dictionary, by language.
    static WordListSpellChecker::WordLists standardWords();

    // The services as the application takes them.
    Platform platform();

    // This program's own process (pid process.ownPid, the main bundle identifier).
    SimApplication& self();

    // Starts an application with one window and one empty text field, and brings
    // it to the front.
    SimApplication& launchEditor(std::string bundleIdentifier = "com.apple.TextEdit",
                                 std::string name = "TextEdit", std::u16string text = {});

    // The focused field of the frontmost application; null when none.
    SimTextElement* focusedField();

    void runFor(double seconds) { clock.runFor(seconds); }
    void runUntilIdle() { clock.runUntilIdle(); }
    // Desktop work (another application, the user) `seconds` from now.
    void after(double seconds, std::function<void()> work) {
        clock.scheduleDesktop(seconds, std::move(work));
    }
};

}  // namespace koravel::sim
