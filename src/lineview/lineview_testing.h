// Line view functions only the tests call.
#pragma once
#include <cstddef>
#include <string_view>

// The number of tokens the tokenizer makes of the line.
[[nodiscard]] size_t lv_token_count(std::string_view line);
