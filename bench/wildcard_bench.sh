#!/usr/bin/env bash
# `echo *` in directories of 20000 and 100000 entries (created in sorted, reverse-sorted and
# shuffled order), against bash and dash on the same directories. Checks that the output is a
# plain byte-order sort of the names, then prints the median wall time of each shell and the
# ratios; the machine is noisy, so only the ratios mean anything.
#   bench/wildcard_bench.sh [path/to/vandrilox-shell] [runs]
set -euo pipefail
shell=${1:-build/release/vandrilox-shell}
shell=$(readlink -f "$shell") # the runs happen in other directories
runs=${2:-7}
[ -x "$shell" ] || { echo "no shell at $shell (build the release first)" >&2; exit 1; }
export LC_ALL=C

work=$(mktemp -d /tmp/vx_wildcard_bench_XXXXXX)
trap 'rm -rf "$work"' EXIT

# Names with upper and lower case, digits, dots and bytes above 127, so that byte order and
# the case order of a locale would differ.
names() {
  awk -v n="$1" 'BEGIN {
    srand(7);
    split("a b c X Y Z 0 1 _ - . \303\251", c, " ");
    for (i = 0; i < n; i++) {
      s = c[int(rand() * 10) + 1];
      for (k = int(rand() * 12); k > 0; k--) s = s c[int(rand() * 12) + 1];
      printf "%s#%d\n", s, i;
    }
  }'
}

make_dir() { # make_dir DIR COUNT ORDER
  mkdir "$1"
  case $3 in
    sorted) names "$2" | sort ;;
    reverse) names "$2" | sort -r ;;
    shuffled) names "$2" | shuf --random-source=<(yes) ;;
  esac > "$work/list"
  (cd "$1" && xargs -d '\n' touch -- < "$work/list")
  sort "$work/list" | tr '\n' ' ' | sed 's/ $//' > "$1.expected"
  printf '\n' >> "$1.expected"
}

now() { date +%s.%N; }

median() { # median DIR SHELL...
  local dir=$1 times=() t0 t1
  shift
  for _ in $(seq "$runs"); do
    t0=$(now)
    (cd "$dir" && "$@" < "$work/script" > /dev/null 2>&1) || true
    t1=$(now)
    times+=("$(echo "$t1 - $t0" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'
}

# Five expansions per run, so that start-up weighs little against the expansion itself.
printf 'echo *\necho *\necho *\necho *\necho *\n' > "$work/script"

printf '%-16s %10s %10s %10s %10s %10s\n' directory vandrilox bash dash vx/bash vx/dash
for count in 20000 100000; do
  for order in sorted reverse shuffled; do
    dir=$work/d_${count}_$order
    make_dir "$dir" "$count" "$order"
    got=$(cd "$dir" && echo 'echo *' | "$shell")
    if [ "$got" != "$(cat "$dir.expected")" ]; then
      echo "echo * in $dir is not the byte-order sort of its names" >&2
      exit 1
    fi
    vx=$(median "$dir" "$shell")
    bash_t=$(median "$dir" bash)
    dash_t=$(median "$dir" dash)
    printf '%-16s %10.3f %10.3f %10.3f %10.2f %10.2f\n' "${count}_$order" "$vx" "$bash_t" \
      "$dash_t" "$(echo "$vx / $bash_t" | bc -l)" "$(echo "$vx / $dash_t" | bc -l)"
    rm -rf "$dir" "$dir.expected"
  done
done
