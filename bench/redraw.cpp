// The terminal's redraw of a long line: the time lv_compose takes to classify and draw a
// line of N characters (a mix of words, quotes, expansions, redirections and operators) in
// colour, as at every key press, and the growth to a line four times as long.
//   vandrilox-redraw [N]   (10000 by default)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "lineview.h"

namespace {

lv_command resolve(std::string_view word, void *) {
    return word == "echo" ? lv_command::builtin : lv_command::found;
}

double now_us() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) * 1e6 + static_cast<double>(ts.tv_nsec) / 1e3;
}

// The median time of one redraw, in microseconds.
double redraw_us(size_t length, size_t *bytes) {
    const std::string unit = "echo \"arg x\" 'y z' $HOME < in | grep -v q >> out && ";
    std::string line;
    while (line.size() < length)
        line += unit;
    line.resize(length);
    std::vector<lv_kind> kinds(line.size());
    lv_out out = {nullptr, 0, 0, false};
    const lv_frame f = {line,  line.size(),  2,       80,      "", true,
                        false, kinds.data(), resolve, nullptr, 0};
    std::vector<double> times;
    for (int i = 0; i < 201; i++) {
        out.length = 0;
        const double t0 = now_us();
        if (!lv_compose(&out, f)) {
            std::fprintf(stderr, "redraw: the line was not drawn\n");
            std::exit(1);
        }
        times.push_back(now_us() - t0);
    }
    *bytes = out.length;
    lv_out_release(&out);
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    const size_t n = argc > 1 ? static_cast<size_t>(std::atol(argv[1])) : 10000;
    size_t bytes = 0;
    size_t bytes4 = 0;
    const double t = redraw_us(n, &bytes);
    const double t4 = redraw_us(4 * n, &bytes4);
    std::printf("terminal redraw of a %zu-character line: %.1f us a key press (%zu bytes "
                "written); %zu characters: %.1f us, growth %.2f (size ratio 4)\n",
                n, t, bytes, 4 * n, t4, t > 0 ? t4 / t : 0.0);
    return 0;
}
