// Correction::undo: puts the text of the last correction back, but only while
// the field still shows exactly what the correction left.

#include "main/controller/correction.h"

namespace koravel {

void Correction::undo() {
    constexpr std::string_view kUnavailable = "Отмена недоступна: текст или поле изменились";
    if (!lastEdit_) return status_.report(kUnavailable, true);
    // What the user types meanwhile waits until the text is back.
    const std::unique_ptr<KeyboardHold> hold = keys_.hold();
    const Edit edit = *lastEdit_;
    std::optional<Field> current = frontEnd_.field();
    if (!current || !sameElement(*current, edit.element, edit.pid) ||
        current->value != edit.expectedValue)
        return status_.report(kUnavailable, true);
    if (!frontEnd_.replace(*current, edit.range, edit.before))
        return status_.report("Не удалось отменить", true);
    frontEnd_.select(*current, edit.originalSelection);
    // The restored word must not be corrected again by the automatic mode.
    const std::u16string restored = replacing(edit.expectedValue, edit.range, edit.before);
    const int64_t end = edit.range.location + static_cast<int64_t>(edit.before.size());
    automaticUndoPrefix_ = Field{current->element, restored.substr(0, static_cast<size_t>(end)),
                                 TextRange{end, 0}, edit.pid};
    input_.switchInput(edit.before, edit.sourceLanguage);
    forgetLastEdit();
    status_.report("Исправление отменено", false);
}

}  // namespace koravel
