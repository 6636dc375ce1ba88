#!/usr/bin/env bash
# Parse-only speed of the driver against `dash -n` and `bash -n` on the same large one-line
# files. Prints the median wall time of each and the ratios; the machine is noisy, so only the
# ratios mean anything.
#   bench/parse_bench.sh [path/to/vandrilox] [runs]
set -euo pipefail
driver=${1:-build/release/vandrilox}
runs=${2:-7}
[ -x "$driver" ] || { echo "no driver at $driver (build the release first)" >&2; exit 1; }

work=$(mktemp -d /tmp/vx_parse_bench_XXXXXX)
trap 'rm -rf "$work"' EXIT

# 10 MB on one line: words, quotes, variables, redirections, pipes, groups, && and ||.
awk 'BEGIN {
  unit = "word \"quoted text\" '\''single'\'' > out | cat -e && x$HOME || (y) && ";
  n = int(10 * 1024 * 1024 / length(unit)) + 1;
  for (i = 0; i < n; i++) printf "%s", unit; printf "end";
}' > "$work/ten_mb"

# About 3 MB on one line: 50000 commands joined by &&, each with quotes, redirections and a pipe.
awk 'BEGIN {
  for (i = 0; i < 50000; i++) {
    if (i) printf " && ";
    printf "echo \"arg %d\" '\''x y'\'' < in_%d | grep -v \"$V\" >> out_%d", i, i, i;
  }
}' > "$work/chain"

now() { date +%s.%N; }

# Median wall time of `runs` runs of the command, in seconds.
median() {
  local times=() t0 t1
  for _ in $(seq "$runs"); do
    t0=$(now)
    "$@" > /dev/null 2>&1 || true
    t1=$(now)
    times+=("$(echo "$t1 - $t0" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}

printf '%-10s %8s %10s %10s %10s %10s %10s\n' file bytes vandrilox dash bash vx/dash vx/bash
for f in ten_mb chain; do
  file=$work/$f
  vx=$(median "$driver" "$file")
  dash_t=$(median dash -n "$file")
  bash_t=$(median bash -n "$file")
  printf '%-10s %8s %10.3f %10.3f %10.3f %10.2f %10.2f\n' "$f" "$(wc -c < "$file")" \
    "$vx" "$dash_t" "$bash_t" "$(echo "$vx / $dash_t" | bc -l)" "$(echo "$vx / $bash_t" | bc -l)"
done
