#include "tests/support/acceptance_rows.h"

namespace koravel::testing {

std::vector<std::string> expectedAcceptanceRows() {
    std::vector<std::string> rows = {
        "double_shift_selection",
        "double_shift_selection_reverse",
        "double_shift_last_word",
        "double_shift_last_word_reverse",
        "automatic_en_to_ru",
        "automatic_undo_double_shift",
        "automatic_ru_to_en",
        "automatic_undo_hotkey",
        "valid_word_unchanged",
        "hotkey_selection",
        "hotkey_undo",
        "long_selection_with_emoji",
        "long_selection_undo",
        "undo_after_user_edit_is_refused",
        "mixed_manual_mesh wifi копbz",
        "mixed_manual_mesh wifi копbz_undo",
        "mixed_manual_helдщ",
        "mixed_manual_helдщ_undo",
    };
    // One word, then the four sentences.
    for (int sentence = 0; sentence < 5; ++sentence) {
        rows.push_back("mixed_automatic");
        rows.push_back("mixed_automatic_undo");
    }
    for (const char* name :
         {"context_preserves_english", "context_requires_evidence", "context_fast_continuation",
          "context_idle_exact_undo", "context_respects_undo", "single_da_no_duplicate",
          "single_da_english_layout", "single_da_exact_undo", "single_da_russian_layout",
          "single_da_undo_survives_space", "manual_override", "manual_override_survives_space",
          "single_character_only", "single_character_layout", "single_character_undo",
          "manual_identifier_preserved", "learn_product_name", "mixed_product_query"})
        rows.push_back(name);
    for (const char* phrase : {"rapid_0_en", "rapid_1_en", "rapid_2_ru", "rapid_3_ru"})
        for (const char* suffix : {"_no_duplicates", "_layout", "_exact_undo", "_undo_layout",
                                   "_undo_survives_space", "_preserved_layout"})
            rows.push_back(std::string(phrase) + suffix);
    return rows;
}

}  // namespace koravel::testing
