// Fuzz target: tokenizer, grammar, here-document reading, tree dump and release on arbitrary
// bytes.
#include <cstddef>
#include <cstdint>

#include "cmd.h"
#include "cmd_parsing.h"
#include "fuzz_common.h"
#include "treedrawing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string line = vxfuzz::prepare_input(data, size);
    t_vandrilox app = {};
    app.exec = true;
    t_cmd *tree = vandrilox_parse(&app, line.c_str());
    cmd_root_debug(tree);
    cmd_destroy(tree);
    vxfuzz::finish_input();
    return 0;
}
