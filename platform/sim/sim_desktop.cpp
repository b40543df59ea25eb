#include "platform/sim/sim_desktop.h"

namespace koravel::sim {

SimDesktop::SimDesktop() {
    workspace.addRunning(RunningApplication{process.ownPid, workspace.bundleIdentifier, "Koravel",
                                            "/Applications/Koravel.app",
                                            ActivationPolicy::accessory});
    ui.onActivate = [this] { workspace.activate(process.ownPid); };
}

Platform SimDesktop::platform() {
    return Platform{clock,      keyboard, accessibility, inputSources, hotKeys,      workspace,
                    loginItems, ui,       process,       defaults,     spellChecker, notifications};
}

WordListSpellChecker::WordLists SimDesktop::standardWords() {
    return {
        {"en",
         {u"hello", u"world", u"test", u"mesh", u"wifi", u"yes", u"the", u"is", u"a", u"i", u"day",
          u"good", u"word"}},
        {"ru",
         {u"привет", u"мир", u"тест", u"копия", u"да", u"нет", u"как", u"дела", u"в", u"и", u"это",
          u"слово", u"хорошо"}},
    };
}

SimApplication& SimDesktop::self() {
    return *workspace.application(process.ownPid);
}

SimApplication& SimDesktop::launchEditor(std::string bundleIdentifier, std::string name,
                                         std::u16string text) {
    SimApplication& app = workspace.launch(std::move(bundleIdentifier), std::move(name));
    app.addField(std::move(text));
    workspace.makeFrontmost(app.pid());
    return app;
}

SimTextElement* SimDesktop::focusedField() {
    SimApplication* app = workspace.frontmost();
    return app ? app->focusedElement().get() : nullptr;
}

}  // namespace koravel::sim
