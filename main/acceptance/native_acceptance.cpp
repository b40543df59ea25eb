// NativeAcceptance: creation, start, finish and the primitives every scenario
// uses. The scenarios themselves are in scenarios.cpp.

#include "main/acceptance/native_acceptance.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "main/app/shell.h"
#include "main/base/checked.h"
#include "main/engine/unicode.h"
#include "main/text/text_events.h"
#include "platform/keyboard_vocabulary.h"

namespace koravel {

namespace {

constexpr double kPollInterval = 0.005;
constexpr int kValueReads = 16;
constexpr int kChunkReads = 20;
constexpr int kSelectionReads = 16;
constexpr uint64_t kShiftDownFlags = flag::kShift | flag::kLeftShiftDevice;  // 0x20002
constexpr uint64_t kChordFlags = flag::kControl | flag::kOption;             // 0xC0000

const char* boolText(bool value) {
    return value ? "true" : "false";
}

bool contains(std::u16string_view text, std::u16string_view part) {
    return text.find(part) != std::u16string_view::npos;
}

int64_t units(std::u16string_view text) {
    return static_cast<int64_t>(text.size());
}

std::optional<std::u16string> textOf(const std::optional<AccessibilityValue>& value) {
    if (!value) return std::nullopt;
    if (const auto* text = std::get_if<std::u16string>(&*value)) return *text;
    return std::nullopt;
}

// The file name without its last extension ("a.b.txt" gives "a.b").
std::u16string stem(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return unicode::fromUtf8(name).value_or(u"");
}

// A bundle identifier as part of a file name: path separators would move the
// report out of its folder.
std::string fileNamePart(std::string text) {
    std::replace(text.begin(), text.end(), '/', '_');
    if (text == "." || text == "..") text = "_";
    return text;
}

}  // namespace

NativeAcceptance::NativeAcceptance(Shell& shell, AcceptanceEnvironment& environment,
                                   std::optional<std::string> target)
    : shell(shell),
      pipeline(shell.pipeline()),
      target(std::move(target)),
      queue_(shell.platform().mainQueue),
      keyboard_(shell.platform().keyboard),
      accessibility_(shell.platform().accessibility),
      inputSources_(shell.platform().inputSources),
      workspace_(shell.platform().workspace),
      environment_(environment),
      settings_(environment.settings()) {
    const std::string folder = environment_.reportFolder() + "/";
    output = folder + (this->target ? "compatibility-" + fileNamePart(*this->target) + ".json"
                                    : std::string("native-acceptance.json"));
    const auto seconds = static_cast<int64_t>(std::trunc(environment_.unixTime()));
    fixture = folder + "Koravel-native-test-" + std::to_string(seconds) + ".txt";
    originalAuto = pipeline.switches().automatic();
    originalShortcut = pipeline.shortcutPreferences().correction();
    originalKeyboardUndo = pipeline.shortcutPreferences().keyboardUndo();
    originalVoronKnown = pipeline.preferences().knows(u"voron", "en");
    originalDaKnown = pipeline.preferences().knows(u"da", "en");
}

NativeAcceptance::~NativeAcceptance() {
    alive_.reset();
}

std::function<std::shared_ptr<AcceptanceRun>(Shell& shell, std::optional<std::string> target)>
nativeAcceptanceHook(AcceptanceEnvironment& environment) {
    return [&environment](Shell& shell, std::optional<std::string> target) {
        return std::make_shared<NativeAcceptance>(shell, environment, std::move(target));
    };
}

// --- Lifecycle ---

void NativeAcceptance::start() {
    // One run per program start.
    if (started_) return;
    started_ = true;
    const bool trusted = accessibility_.isTrusted();
    const bool post = keyboard_.mayPost();
    const bool tap = pipeline.monitor().connected();
    if (!trusted || !post || !tap) {
        record("permissions", false,
               std::string("AX=") + boolText(trusted) + ", post=" + boolText(post) +
                   ", tap=" + boolText(tap));
        finish();
        return;
    }
    originalInput = inputSources_.current();
    shell.shortcuts().setCorrection(CorrectionShortcut::doubleShift);
    pipeline.shortcutPreferences().setCorrection(CorrectionShortcut::doubleShift);

    if (target) {
        const auto& approved = settings_.approvedTargets;
        std::vector<RunningApplication> running;
        if (std::find(approved.begin(), approved.end(), *target) != approved.end())
            running = workspace_.runningApplications(*target);
        if (running.empty()) {
            record("fixture", false, "Approved test application is not running");
            finish();
            return;
        }
        editor = running.front();
        setAuto(false);
        later(0.3, [this] { selected(); });
        return;
    }

    if (std::optional<std::string> error =
            environment_.writeFileAtomically(fixture, kFixtureContent)) {
        record("fixture", false, *error);
        finish();
        return;
    }
    setAuto(false);
    workspace_.openFile(fixture, settings_.textEditorPath,
                        [this, alive = std::weak_ptr<int>(alive_)](const OpenResult& result) {
                            if (!alive.lock() || finished_) return;
                            editor = result.application;
                            if (!result.application || result.error) {
                                record("open", false,
                                       result.error.value_or("The editor did not open the file"));
                                finish();
                                return;
                            }
                            later(1.0, [this] { selected(); });
                        });
}

void NativeAcceptance::selected() {
    if (!editor) return;
    workspace_.activate(editor->pid);
    if (target && !isNotesTarget()) {
        std::optional<AccessibilityValue> windows =
            accessibility_.copyAttribute(editorElement(), ax::kWindows);
        if (const auto* list = windows ? std::get_if<ElementList>(&*windows) : nullptr) {
            for (const ElementRef& window : *list) {
                std::optional<std::u16string> title =
                    textOf(accessibility_.copyAttribute(window, ax::kTitle));
                if (title && contains(*title, kFixturePageTitle)) {
                    accessibility_.performAction(window, ax::kRaiseAction);
                    break;
                }
            }
        }
    }
    later(0.3, [this] {
        if (field()) {
            firstScenario();
        } else {
            selectedWhenReady(40);
        }
    });
}

void NativeAcceptance::selectedWhenReady(int attempts) {
    if (field() || attempts <= 0) {
        firstScenario();
        return;
    }
    later(0.15, [this, attempts] { selectedWhenReady(attempts - 1); });
}

void NativeAcceptance::finish() {
    if (finished_) return;
    finished_ = true;
    if (!originalVoronKnown) pipeline.preferences().removeKnownWord(u"voron");
    if (!originalDaKnown) pipeline.preferences().removeKnownWord(u"da");
    postShift(false);
    if (shell.shortcuts().setCorrection(originalShortcut))
        pipeline.shortcutPreferences().setCorrection(originalShortcut);
    if (shell.shortcuts().setUndo(originalKeyboardUndo))
        pipeline.shortcutPreferences().setKeyboardUndo(originalKeyboardUndo);
    pipeline.switches().setAutomatic(originalAuto);
    if (shell.autoItem()) shell.autoItem()->setChecked(originalAuto);
    pipeline.monitor().resetGesture();
    bumpGeneration();
    if (originalInput) inputSources_.select(*originalInput);

    AcceptanceReport report;
    report.accessibility = accessibility_.isTrusted();
    report.fixture = target ? "isolated fixture: " + *target : fixture;
    report.postEventAccess = keyboard_.mayPost();
    report.results = results;
    report.testedAt = iso8601(environment_.unixTime());
    // The summary below is what the person sees; a report that cannot be
    // written changes nothing about the run.
    (void)environment_.writeFileAtomically(output, reportJson(report));

    const auto passed = std::count_if(results.begin(), results.end(),
                                      [](const AcceptanceRow& row) { return row.passed; });
    shell.report("Тест завершён: " + std::to_string(passed) + "/" + std::to_string(results.size()));
}

void NativeAcceptance::record(std::string scenario, bool passed, std::string detail) {
    results.push_back({std::move(scenario), passed, std::move(detail)});
}

// --- Primitives ---

void NativeAcceptance::later(double seconds, std::function<void()> work) {
    queue_.postAfter(seconds, [alive = std::weak_ptr<int>(alive_), work = std::move(work)] {
        if (alive.lock()) work();
    });
}

ElementRef NativeAcceptance::editorElement() {
    return editor ? accessibility_.applicationElement(editor->pid) : nullptr;
}

std::optional<ElementRef> NativeAcceptance::focusedWindow() {
    if (!editor) return std::nullopt;
    std::optional<AccessibilityValue> window =
        accessibility_.copyAttribute(editorElement(), ax::kFocusedWindow);
    const auto* element = window ? std::get_if<ElementRef>(&*window) : nullptr;
    if (!element || !*element) return std::nullopt;
    return *element;
}

bool NativeAcceptance::isNotesTarget() const {
    return target && !settings_.notesTarget.empty() && *target == settings_.notesTarget;
}

std::u16string_view NativeAcceptance::prefix() const {
    return isNotesTarget() ? kNotesPrefix : std::u16string_view();
}

std::optional<Field> NativeAcceptance::field() {
    if (!editor) return std::nullopt;
    std::optional<RunningApplication> front = workspace_.frontmostApplication();
    if (!front || front->pid != editor->pid) return std::nullopt;
    std::optional<Field> current = pipeline.frontEnd().field();
    if (!current || current->pid != editor->pid) return std::nullopt;
    std::optional<ElementRef> window = focusedWindow();
    if (!window) return std::nullopt;
    if (isNotesTarget()) {
        if (!current->value.starts_with(kNotesPrefix)) return std::nullopt;
        current->value.erase(0, kNotesPrefix.size());
        current->range.location =
            std::max<int64_t>(0, current->range.location - units(kNotesPrefix));
        return current;
    }
    std::optional<std::u16string> title = textOf(accessibility_.copyAttribute(*window, ax::kTitle));
    if (!title) return std::nullopt;
    if (target) return contains(*title, kFixturePageTitle) ? current : std::nullopt;
    return contains(*title, stem(fixture)) ? current : std::nullopt;
}

std::optional<std::u16string> NativeAcceptance::readValue(const ElementRef& element) {
    return textOf(accessibility_.copyAttribute(element, ax::kValue));
}

std::optional<std::u16string> NativeAcceptance::fixtureValue() {
    std::optional<Field> current = field();
    if (!current) return std::nullopt;
    return current->value;
}

std::string NativeAcceptance::valueDetail() {
    std::optional<std::u16string> value = fixtureValue();
    return "value=" + (value ? unicode::toUtf8(*value) : std::string("<unavailable>"));
}

std::string NativeAcceptance::prepareDiagnostic() {
    std::optional<RunningApplication> front = workspace_.frontmostApplication();
    const bool frontIsEditor =
        editor && front && front->bundleIdentifier == editor->bundleIdentifier;
    std::string text = std::string("front=") + boolText(frontIsEditor) +
                       " secure=" + boolText(keyboard_.secureInputEnabled());
    if (!editor) return text;
    ElementRef application = editorElement();
    std::optional<AccessibilityValue> focused =
        accessibility_.copyAttribute(application, ax::kFocusedUIElement);
    const auto* element = focused ? std::get_if<ElementRef>(&*focused) : nullptr;
    if (element && *element) {
        std::optional<std::u16string> role =
            textOf(accessibility_.copyAttribute(*element, ax::kRole));
        std::optional<std::u16string> value = readValue(*element);
        std::optional<TextRange> range = selection(accessibility_, *element);
        text += std::string(" appField=") + boolText(pipeline.frontEnd().field().has_value());
        text += " role=" + (role ? unicode::toUtf8(*role) : std::string("none"));
        text += std::string(" valueString=") + boolText(value.has_value());
        text += " range=" + (range ? describe(*range) : std::string("nil"));
        text += " length=" + std::to_string(value ? value->size() : 0);
    }
    if (std::optional<ElementRef> window = focusedWindow()) {
        std::optional<std::u16string> title =
            textOf(accessibility_.copyAttribute(*window, ax::kTitle));
        std::optional<std::u16string> document =
            textOf(accessibility_.copyAttribute(*window, ax::kDocument));
        const std::optional<std::u16string> address =
            unicode::fromUtf8(settings_.fixturePageAddress);
        text += std::string(" windowTitleMatches=") +
                boolText(title && contains(*title, kFixturePageTitle));
        text += std::string(" windowDocumentMatches=") + boolText(document && document == address);
    }
    return text;
}

bool NativeAcceptance::prepare(std::u16string_view text, TextRange range) {
    std::optional<Field> before = field();
    if (!before) {
        record("prepare", false, prepareDiagnostic());
        return false;
    }
    const std::u16string wanted = std::u16string(prefix()) + std::u16string(text);
    accessibility_.setAttribute(before->element, ax::kValue, wanted);
    bool settled = false;
    for (int read = 0; read < kValueReads && !settled; ++read) {
        queue_.sleep(kPollInterval);
        settled = readValue(before->element) == wanted;
    }
    if (!settled) {
        // Only an approved application that ignores value writes is typed into.
        if (!target) {
            record("prepare", false, "Fixture cannot be prepared safely");
            return false;
        }
        if (!typePreparation(*before, text)) return false;
    }
    const TextRange selected{range.location + units(prefix()), range.length};
    if (readValue(before->element) != wanted ||
        !setSelection(accessibility_, before->element, selected)) {
        record("prepare", false, "Fixture value or selection did not settle");
        return false;
    }
    for (int read = 0; read < kSelectionReads; ++read) {
        std::optional<Field> now = field();
        if (now && now->range == range) break;
        queue_.sleep(kPollInterval);
    }
    pipeline.monitor().resetGesture();
    bumpGeneration();
    return true;
}

bool NativeAcceptance::typePreparation(const Field& before, std::u16string_view text) {
    std::optional<Field> again = field();
    std::optional<std::vector<std::u16string>> pieces = TextEvents::chunks(text);
    if (!again || again->value != before.value || !pieces || pieces->empty() ||
        !setSelection(accessibility_, before.element,
                      TextRange{units(prefix()), units(again->value)})) {
        record("prepare", false, "Fixture cannot be prepared safely");
        return false;
    }
    queue_.sleep(0.03);
    std::u16string typed(prefix());
    for (const std::u16string& piece : *pieces) {
        if (!field()) {
            record("prepare", false, "Fixture focus changed during preparation");
            return false;
        }
        postKey(true, 0, 0, piece);
        if (!field()) {
            record("prepare", false, "Fixture focus changed during preparation");
            return false;
        }
        postKey(false, 0, 0);
        typed += piece;
        bool arrived = false;
        for (int read = 0; read < kChunkReads && !arrived; ++read) {
            queue_.sleep(kPollInterval);
            arrived = readValue(before.element) == typed;
        }
        if (!arrived) {
            record("prepare", false, "Fixture Unicode preparation did not settle");
            return false;
        }
    }
    return true;
}

void NativeAcceptance::postKey(bool down, int64_t keyCode, uint64_t flags, std::u16string text) {
    KeyboardEvent event = keyEvent(down, keyCode, flags, 0, std::move(text));
    keyboard_.post(event);
}

void NativeAcceptance::postShift(bool down) {
    if (down && !field()) return;
    KeyboardEvent event;
    event.type = kEventFlagsChanged;
    event.keyCode = key::kLeftShift;
    event.flags = down ? kShiftDownFlags : 0;
    keyboard_.post(event);
}

void NativeAcceptance::doubleShift(std::function<void()> next) {
    if (!field()) {
        record("focus", false, "Aborted keys outside fixture");
        finish();
        return;
    }
    postShift(true);
    later(0.04, [this, next = std::move(next)]() mutable {
        postShift(false);
        later(0.06, [this, next = std::move(next)]() mutable {
            postShift(true);
            later(0.04, [this, next = std::move(next)]() mutable {
                postShift(false);
                later(0.35, [this, next = std::move(next)]() mutable {
                    if (field()) {
                        next();
                    } else {
                        resultWhenReady(std::move(next));
                    }
                });
            });
        });
    });
}

void NativeAcceptance::postSpace() {
    if (!field()) return;
    postKey(true, key::kSpace, 0);
    later(0.03, [this] { postKey(false, key::kSpace, 0); });
}

void NativeAcceptance::postChord(int64_t keyCode) {
    if (!field()) {
        record("focus", false, "Aborted shortcut outside fixture");
        finish();
        return;
    }
    postKey(true, keyCode, kChordFlags);
    // The key-up always follows: it changes no text, and a key left down holds
    // the hot key's keyboard grab (on X11 the fixture loses its focus while the
    // chord is down, so a field check here would never let go).
    later(0.03, [this, keyCode] { postKey(false, keyCode, kChordFlags); });
}

void NativeAcceptance::resultWhenReady(std::function<void()> next, int attempts) {
    if (attempts <= 0) {
        record("focus", false, "Fixture focus did not settle after input-source change");
        finish();
        return;
    }
    later(0.05, [this, next = std::move(next), attempts]() mutable {
        if (field()) {
            next();
        } else {
            resultWhenReady(std::move(next), attempts - 1);
        }
    });
}

void NativeAcceptance::awaitFixtureValue(std::u16string expected, int attempts,
                                         std::function<void(bool)> done) {
    if (fixtureValue() == expected) {
        done(true);
        return;
    }
    if (attempts <= 1) {
        done(false);
        return;
    }
    later(0.05, [this, expected = std::move(expected), attempts, done = std::move(done)]() mutable {
        awaitFixtureValue(std::move(expected), attempts - 1, std::move(done));
    });
}

// --- Helpers ---

void NativeAcceptance::bumpGeneration() {
    pipeline.scheduling().invalidate();
}

void NativeAcceptance::setAuto(bool on) {
    pipeline.switches().setAutomatic(on);
}

std::string NativeAcceptance::languageText() {
    return pipeline.input().currentInputLanguage().value_or("<unavailable>");
}

bool NativeAcceptance::isLanguage(std::string_view language) {
    std::optional<Language> current = pipeline.input().currentInputLanguage();
    return current && *current == language;
}

}  // namespace koravel
