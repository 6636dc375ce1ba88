#!/usr/bin/env bash
# make uninstall removes only what the install recorded (packaging/manifest), case by case: each
# installs the build's programs into a fresh scratch destination whose path holds a blank, may
# change something, uninstalls, and checks the status, the message, which of the installed
# paths are still there and whether the manifest was kept as it was. Package ownership is
# looked up in a scratch dpkg database (DPKG_ADMINDIR), so nothing needs root.
#   uninstall_cases.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
manifest_tool=$(realpath "$(dirname "$0")/../../packaging/manifest")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
n=0

# {D} is the case's DESTDIR (a path with a blank), {P} its PREFIX, {Q} another prefix; '' is an
# empty DESTDIR.
# change: - | edit FILE | own FILE (a package "vxfake" ships it) | uninstall FILE (a first
#   uninstall, then FILE put back by someone else) | mkdir DIR (the directory existed before)
# stays: the path that must still exist, with the directories above it up to {D} (-: the
#   recorded files and the directories the install made are all gone; all: nothing went)
# manifest: kept (as it was) or gone.
#  name                  | install     | change                      | uninstall     | status | message | stays | manifest
cases=(
"same destination        | {D} {P}     | -                           | {D} {P}       | 0 | removed {D}{P}/bin/vandrilox-shell | - | gone"
"another DESTDIR         | {D} {P}     | -                           | {D}/x {P}     | 1 | this tree installed at DESTDIR=\"{D}\" PREFIX=\"{P}\", not at DESTDIR=\"{D}/x\" PREFIX=\"{P}\": nothing removed | all | kept"
"no DESTDIR              | {D} {P}     | -                           | '' {P}        | 1 | not at DESTDIR=\"\" PREFIX=\"{P}\": nothing removed | all | kept"
"another PREFIX          | {D} {P}     | -                           | {D} {Q}       | 1 | not at DESTDIR=\"{D}\" PREFIX=\"{Q}\": nothing removed | all | kept"
"a changed file          | {D} {P}     | edit {P}/bin/vandrilox      | {D} {P}       | 0 | left {D}{P}/bin/vandrilox: it changed since this tree installed it | {P}/bin/vandrilox | gone"
"a file a package owns   | {D} {P}     | own {P}/bin/vandrilox-shell | {D} {P}       | 0 | left {D}{P}/bin/vandrilox-shell: the Debian package vxfake owns it | {P}/bin/vandrilox-shell | gone"
"a second uninstall      | {D} {P}     | uninstall {P}/bin/vandrilox | {D} {P}       | 1 | nothing installed from this tree | {P}/bin/vandrilox | gone"
"a directory made before | {D} {P}     | mkdir {P}/share/man         | {D} {P}       | 0 | removed directory {D}{P}/share/man/man1 | {P}/share/man | gone"
"an install into PREFIX  | '' {D}{P}   | -                           | '' {D}{P}     | 0 | removed {D}{P}/share/man/man1/vandrilox.1 | - | gone"
)
trim() { local s=$1; s=${s#"${s%%[! ]*}"}; printf '%s' "${s%"${s##*[! ]}"}"; }

for row in "${cases[@]}"; do
    IFS='|' read -r name install change uninstall status message stays kept <<<"$row"
    name=$(trim "$name"); change=$(trim "$change"); status=$(trim "$status")
    stays=$(trim "$stays"); kept=$(trim "$kept")
    n=$((n + 1))
    dir="$scratch/case $n"
    mkdir -p "$dir"
    D="$dir/dest dir" P=/usr Q=/usr/local
    # A field with its placeholders replaced.
    expand() { local s; s=$(trim "$1"); s=${s//\'\'/}; s=${s//\{D\}/$D}; s=${s//\{Q\}/$Q}; printf '%s' "${s//\{P\}/$P}"; }
    read -r idest ipre <<<"$(trim "$install")"
    read -r udest upre <<<"$(trim "$uninstall")"
    idest=$(expand "$idest"); ipre=$(expand "$ipre"); udest=$(expand "$udest"); upre=$(expand "$upre")
    message=$(expand "$message")
    root=$idest  # where the installed paths are, below which "stays" names them
    [ -n "$root" ] || root=$D
    # An empty dpkg database, or one in which vxfake owns a file.
    export DPKG_ADMINDIR=$dir/dpkg
    mkdir -p "$DPKG_ADMINDIR/info" "$DPKG_ADMINDIR/updates"
    : >"$DPKG_ADMINDIR/status"
    manifest=$dir/install.manifest
    read -r what target <<<"$change"
    target=$(expand "$target")
    [ "$what" = mkdir ] && mkdir -p "$root$target"
    run() { DESTDIR=$1 PREFIX=$2 "$manifest_tool" "${@:3}"; }
    run "$idest" "$ipre" install "$build" "$manifest" >/dev/null
    installed=$(find "$D" | LC_ALL=C sort)
    case $what in
    edit) echo changed >>"$root$target" ;;
    own)
        printf 'Package: vxfake\nStatus: install ok installed\nVersion: 1\nArchitecture: all\nMaintainer: nobody <nobody@example.org>\nDescription: a package for the test\n' \
            >"$DPKG_ADMINDIR/status"
        printf '%s\n' "$root$target" >"$DPKG_ADMINDIR/info/vxfake.list"
        ;;
    uninstall)
        run "$idest" "$ipre" uninstall "$manifest" >/dev/null
        mkdir -p "$(dirname "$root$target")"
        echo 'not from this tree' >"$root$target"
        ;;
    esac
    before=$(cat "$manifest" 2>/dev/null || true)
    got=0
    out=$(run "$udest" "$upre" uninstall "$manifest" 2>&1) || got=$?
    problems=()
    [ "$got" = "$status" ] || problems+=("status $got, want $status")
    [[ $out == *"$message"* ]] || problems+=("no \"$message\" in the output")
    left=$(find "$D" 2>/dev/null | LC_ALL=C sort || true)
    case $stays in
    all) want=$installed ;;
    -) want= ;;
    *) want=$(s=$root$(expand "$stays"); while [ "$s" != "$(dirname "$D")" ]; do echo "$s"; s=$(dirname "$s"); done | LC_ALL=C sort) ;;
    esac
    [ "$left" = "$want" ] || problems+=("left behind:
$left
want:
$want")
    case $kept in
    kept) [ -f "$manifest" ] && [ "$(cat "$manifest")" = "$before" ] || problems+=("the manifest was not kept as it was") ;;
    gone) [ ! -e "$manifest" ] || problems+=("the manifest is still there") ;;
    esac
    if [ ${#problems[@]} = 0 ]; then
        echo "ok: $name"
    else
        failures=$((failures + 1))
        printf 'FAILED: %s\n  output: %s\n' "$name" "$out"
        printf '  %s\n' "${problems[@]}"
    fi
done
[ "$failures" = 0 ]
