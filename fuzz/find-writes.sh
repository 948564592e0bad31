#!/usr/bin/env bash
# Lists files changed since the stamp file (argument 1) outside the places a fuzz run may write:
# the scratch home of the fuzz target, the corpus and crash folders (arguments 2...), system folders.
set -euo pipefail
stamp=$1; shift
allowed=("/tmp/tessaro-fuzz-home" "$@")
find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /run -o -path /var/log -o -path /var/cache -o -path /root/.cache -o -path /work/main/build \) -prune -o -type f -newer "$stamp" -print 2>/dev/null |
while read -r f; do
    skip=0
    for a in "${allowed[@]}"; do [[ "$f" == "$a"* ]] && skip=1; done
    [[ $skip -eq 0 ]] && echo "$f"
done
exit 0
