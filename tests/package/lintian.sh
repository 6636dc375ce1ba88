#!/usr/bin/env bash
# lintian over the packages a .changes file lists (the source package and the binary one):
# any error or warning fails.
#   lintian.sh FILE.changes
set -euo pipefail
# lintian refuses nothing as root but says so on every run; that line is not a finding.
lintian --fail-on error,warning "$@" 2> >(grep -v 'running with root privileges' >&2) || {
    echo "lintian found errors or warnings in $*" >&2
    exit 1
}
echo "lintian: no error, no warning (source and binary package)"
