// The parse entry and the recursive-descent grammar, one function per production.
#pragma once
#include "vandrilox.h"

[[nodiscard]] t_cmd *vandrilox_parse(t_vandrilox *app, const char *line);
t_cmd *vandrilox_cmds_parse(t_vandrilox *app, t_wordlist **list);
t_cmd *vandrilox_opt_cmds_parse(t_vandrilox *app, t_wordlist **list, t_connector *connector);
t_cmd *vandrilox_pipeline_parse(t_vandrilox *app, t_wordlist **list);
t_cmd *vandrilox_optional_pipeline_parse(t_vandrilox *app, t_wordlist **list);
t_cmd *vandrilox_group_or_simple_parse(t_vandrilox *app, t_wordlist **list);
t_cmd *vandrilox_group_cmd_parse(t_vandrilox *app, t_wordlist **list);
t_cmd *vandrilox_simple_cmd_parse(t_vandrilox *app, t_wordlist **list);
t_cmd *connec_reorient_subtree(t_cmd **list, t_cmd **subtree, t_cmd **opt, t_connector connector);
