// The parse entry and the recursive-descent grammar, one function per production.
#pragma once
#include "vandrilox.h"

// Null with the code at VX_ESUCCESS when the line holds nothing to run; null with any other
// code when it fails (reported, status 2 or 130 stored).
[[nodiscard]] t_cmd *vandrilox_parse(t_vandrilox *app, const char *line);
// The same for a malloc'd line the caller gives up: the tokenizer gives back the pages it has
// passed, and the line is freed as soon as the tokens are made, so that a very large line
// (the parse driver's whole file) is never in memory together with its tokens and tree. No
// caret is shown under it after an error (only a terminal's line has one).
[[nodiscard]] t_cmd *vandrilox_parse_consuming(t_vandrilox *app, char *line);
[[nodiscard]] t_cmd *vandrilox_cmds_parse(t_vandrilox *app, t_wordlist **list);
[[nodiscard]] t_cmd *vandrilox_opt_cmds_parse(t_vandrilox *app, t_wordlist **list,
                                              t_connector *connector);
[[nodiscard]] t_cmd *vandrilox_pipeline_parse(t_vandrilox *app, t_wordlist **list);
[[nodiscard]] t_cmd *vandrilox_optional_pipeline_parse(t_vandrilox *app, t_wordlist **list);
[[nodiscard]] t_cmd *vandrilox_group_or_simple_parse(t_vandrilox *app, t_wordlist **list);
[[nodiscard]] t_cmd *vandrilox_group_cmd_parse(t_vandrilox *app, t_wordlist **list);
[[nodiscard]] t_cmd *vandrilox_simple_cmd_parse(t_vandrilox *app, t_wordlist **list);
t_cmd *connec_reorient_subtree(t_cmd **list, t_cmd **subtree, t_cmd **opt, t_connector connector);

// Sets the grammar's syntax-error mark, unless a here-document failure is already recorded.
void cmd_parse_syntax_error(void);

// The grammar recurses once per pair of parentheses; deeper nesting is refused so that no
// input can overflow the stack (here, in the tree printer or in the executor).
constexpr int VX_MAX_NESTING = 2048;
// Enters one more group level of the parse under way (the line record's depth); false,
// remembered for the parse entry, when that is too deep.
[[nodiscard]] bool cmd_parse_nesting_enter(t_vandrilox *app);
void cmd_parse_nesting_leave(t_vandrilox *app);
