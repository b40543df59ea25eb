// App::undo: puts the text of the last correction back, but only while the
// field still shows exactly what the correction left.

#include "main/app/app.h"

namespace koravel {

void App::undo() {
    constexpr std::string_view kUnavailable = "Отмена недоступна: текст или поле изменились";
    if (!lastEdit) return report(kUnavailable, true);
    // What the user types meanwhile waits until the text is back.
    const std::unique_ptr<KeyboardHold> hold = keyboard_.holdKeyboard();
    const Edit edit = *lastEdit;
    std::optional<Field> current = field();
    if (!current || !sameElement(*current, edit.element, edit.pid) ||
        current->value != edit.expectedValue)
        return report(kUnavailable, true);
    if (!replace(*current, edit.range, edit.before)) return report("Не удалось отменить", true);
    setSelection(accessibility_, current->element, edit.originalSelection);
    // The restored word must not be corrected again by the automatic mode.
    const std::u16string restored = replacing(edit.expectedValue, edit.range, edit.before);
    const int64_t end = edit.range.location + static_cast<int64_t>(edit.before.size());
    automaticUndoPrefix = Field{current->element, restored.substr(0, static_cast<size_t>(end)),
                                TextRange{end, 0}, edit.pid};
    switchInput(edit.before, edit.sourceLanguage);
    lastEdit.reset();
    lastEditGeneration.reset();
    report("Исправление отменено");
}

}  // namespace koravel
