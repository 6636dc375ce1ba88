// Fuzz target: tokenizer, grammar, here-document reading, tree dump and release on arbitrary
// bytes; the tokenizer's shortcuts against its rules alone, which must agree exactly; and the
// line view's reading of the same line (the constructs a script's line is refused for).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cmd.h"
#include "cmd_parsing.h"
#include "here_doc.h"
#include "fuzz_common.h"
#include "lineview.h"
#include "treedrawing.h"
#include "vx_errno.h"
#include "wordsplit.h"
#include "wordsplit_internal.h"
#include "wordsplit_testing.h"

namespace {

bool same_word(const t_worddesc *a, const t_worddesc *b) {
    return strcmp(a->word, b->word) == 0 && strcmp(a->marker, b->marker) == 0 &&
           a->flags == b->flags && a->token_type == b->token_type;
}

bool same_tokens(const t_wordlist *a, const t_wordlist *b) {
    for (; a != nullptr && b != nullptr; a = a->next, b = b->next)
        if (!same_word(a->word, b->word))
            return false;
    return a == nullptr && b == nullptr;
}

void compare_with_rules(const char *line) {
    t_wordlist *found_a = nullptr;
    t_wordlist *found_b = nullptr;
    vx_errno(VX_ESUCCESS);
    static t_token_places places_a = {nullptr, 0, 0, k_no_place};
    static t_token_places places_b = {nullptr, 0, 0, k_no_place};
    t_wordlist *a = vandrilox_wordsplit_placed(line, &found_a, &places_a);
    const t_errno code_a = vx_errno(VX_ESUCCESS);
    t_wordlist *b = wordsplit_by_rules(line, &found_b, &places_b);
    const t_errno code_b = vx_errno(VX_ESUCCESS);
    if (code_a != code_b || !same_tokens(a, b) || !same_tokens(found_a, found_b))
        abort();
    // Both note the same places (none past the line's end).
    if (places_a.count != places_b.count || places_a.unclosed != places_b.unclosed)
        abort();
    for (size_t i = 0; i < places_a.count; ++i)
        if (places_a.offsets[i] != places_b.offsets[i] || places_a.offsets[i] > strlen(line))
            abort();
    wordlist_destroy(a);
    wordlist_destroy(b);
    wordlist_destroy(found_a);
    wordlist_destroy(found_b);
}

// The constructs of the line: each within it, in order, none inside the one before; the
// first of them is the one the refusal names; each hint can be made; every byte gets a kind.
void check_constructs(const std::string &line) {
    struct s_seen {
        const std::string *line;
        lv_habit first;
        size_t end;
        size_t count;
    } seen = {&line, {lv_construct::none, 0, 0}, 0, 0};
    lv_each_habit(
        line,
        [](const lv_habit &h, void *ctx) {
            auto *seen = static_cast<s_seen *>(ctx);
            if (h.construct == lv_construct::none || h.offset < seen->end ||
                h.offset > seen->line->size() || h.length > seen->line->size() - h.offset)
                abort();
            if (seen->count++ == 0)
                seen->first = h;
            seen->end = h.offset + h.length;
            lv_out out = {nullptr, 0, 0, false};
            lv_push_hint(&out, *seen->line, h);
            lv_out_release(&out);
        },
        &seen);
    const lv_habit first = lv_first_habit(line);
    if (first.construct != seen.first.construct || first.offset != seen.first.offset)
        abort();
    // The highlighter walks every line; what it marks as a construct the quick look before
    // the refusal's walk must not have passed over.
    std::vector<lv_kind> kinds(line.size() + 1);
    lv_classify(line, kinds.data(), nullptr, nullptr);
    bool marked = false;
    for (size_t i = 0; i < line.size(); ++i)
        marked = marked || kinds[i] == lv_kind::habit;
    if (marked != (first.construct != lv_construct::none))
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string line = vxfuzz::prepare_input(data, size);
    compare_with_rules(line.c_str());
    check_constructs(line);
    t_vandrilox app = {};
    here_doc_reader_attach(&app.line);
    app.exec = true;
    // Inputs of odd size go through the path that takes the line over (the parse driver's),
    // where the tokenizer gives the line's pages back behind it and the line is freed before
    // the grammar runs.
    t_cmd *tree = nullptr;
    if (size % 2 == 1) {
        char *owned = strdup(line.c_str());
        tree = owned != nullptr ? vandrilox_parse_consuming(&app, owned) : nullptr;
    } else {
        tree = vandrilox_parse(&app, line.c_str());
    }
    cmd_root_debug(tree);
    cmd_destroy(tree);
    vxfuzz::finish_input();
    here_doc_reader_detach(&app.line);
    return 0;
}
