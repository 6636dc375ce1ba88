#!/usr/bin/env bash
# bench/run from a clone whose path holds a blank, with the real programs and with programs
# that fail, print nothing or complain: the real ones pass its checks (and one tiny timed
# workload is measured); each broken one stops it with status 1, naming the workload and the
# command. Only the untimed checks run, on small workloads, so this takes seconds.
#   run_cases.sh SOURCE_DIR PROGRAM_DIR
set -euo pipefail
source_dir=$(realpath "$1")
programs=$(realpath "$2")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
clone="$scratch/a clone/vandrilox"
mkdir -p "$clone/build/release"
cp -r "$source_dir/bench" "$clone/bench"
cp "$programs/vandrilox" "$programs/vandrilox-shell" "$clone/build/release/"

# A stand-in for the shell that does something wrong (the driver stays the real one).
fake() { # name script
    local dir="$scratch/fake $1"
    mkdir -p "$dir"
    cp "$programs/vandrilox" "$dir/"
    printf '#!/bin/sh\n%s\n' "$2" >"$dir/vandrilox-shell"
    chmod +x "$dir/vandrilox-shell"
    printf '%s' "$dir"
}
real=$clone/build/release
failing=$(fake failing 'exit 3')
silent=$(fake silent 'cat >/dev/null')
noisy=$(fake noisy "echo 'something is wrong' >&2; exec '$real/vandrilox-shell' \"\$@\"")

# name ; programs ; environment ; status ; what the output holds (a regular expression; a time
# measured is not 0.000)
cases=(
"the real programs;$real;CHECK=1 ONLY=^(start-up|-c.true|100000.echo.x.\(file\));0;checked: 100000 echo x \(file\)"
"a timed run;$real;ROUNDS=1 ONLY=^-c.true;0;-c true x500 +([1-9][0-9]*\.[0-9]+|0\.0*[1-9])"
"a shell that fails;$failing;CHECK=1 ONLY=^start-up;1;bench: start-up x500, vx: it failed"
"a shell that prints nothing;$silent;CHECK=1 ONLY=^100000.echo.x.\(file\);1;bench: 100000 echo x \(file\), vx: it printed nothing"
"a shell that complains;$noisy;CHECK=1 ONLY=^100000.echo.x.\(file\);1;vx: it wrote to standard error: something is wrong"
)
failures=0
for row in "${cases[@]}"; do
    IFS=';' read -r name bin env status holds <<<"$row"
    got=0
    # env takes the VAR=value words of the row; the benchmark is the clone's
    # shellcheck disable=SC2086
    out=$(env VX_BIN_DIR="$bin" $env "$clone/bench/run" 2>&1) || got=$?
    problems=()
    [ "$got" = "$status" ] || problems+=("status $got, want $status")
    [[ $out =~ $holds ]] || problems+=("nothing matches \"$holds\" in the output")
    # A failure names the command it ran, whole.
    if [ "$status" != 0 ] && [[ $out != *"command: $(printf '%q' "$bin/vandrilox-shell")"* ]]; then
        problems+=("the command is not named")
    fi
    if [ ${#problems[@]} = 0 ]; then
        echo "ok: $name"
    else
        failures=$((failures + 1))
        printf 'FAILED: %s\n%s\n' "$name" "$out"
        printf '  %s\n' "${problems[@]}"
    fi
done
[ "$failures" = 0 ]
