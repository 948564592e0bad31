#!/usr/bin/env bash
# Fails when a source file includes a header of a higher layer, or when code below the
# interface includes a framework module that opens windows. The layers, bottom up:
#   0 platform/   1 core/   2 model/ server/ hosting/ audio/ (and every later engine folder)
#   3 gui/ views/   4 shell/
# Folders of one layer may include each other. Tests in tests/<folder>/ follow their folder.
set -euo pipefail
root=$(cd "${1:-$(dirname "$0")/..}" && pwd)
cd "$root"
git ls-files -co --exclude-standard -- '*.h' '*.hpp' '*.cpp' | grep -v '^build/' \
    | while IFS= read -r file; do [[ -f $file ]] && echo "$file"; done \
    | xargs awk -v folders="$(ls -d */ | tr -d / | tr '\n' ' ')" '
function rank(f) {
    if (f == "platform") return 0
    if (f == "core") return 1
    if (f == "gui" || f == "views") return 3
    if (f == "shell") return 4
    if (f ~ /^(tests|bench|fuzz|pch|cmake|scripts|docs|build|common)$/) return -1
    return 2   # the engine: model, server, hosting, audio and every later engine folder
}
BEGIN { n = split(folders, list, " "); for (i = 1; i <= n; ++i) isFolder[list[i]] = 1 }
FNR == 1 {
    split(FILENAME, parts, "/")
    folder = parts[1] == "tests" ? parts[2] : parts[1]
    own = (parts[1] == "tests" && length(parts) < 3) ? -1 : rank(folder)
    if (own >= 0) ++checked
}
own >= 0 && /^[ \t]*#[ \t]*include[ \t]*["<]/ {
    header = $0
    sub(/^[^"<]*["<]/, "", header); sub(/[">].*$/, "", header)
    top = header; sub(/\/.*$/, "", top)
    if (header ~ /\// && (top in isFolder) && rank(top) > own) {
        printf "%s:%d: includes \"%s\", a layer above %s/\n", FILENAME, FNR, header, folder; bad = 1
    } else if (own < 3 && header ~ /^(juce_gui_basics|juce_gui_extra|juce_opengl)\//) {
        printf "%s:%d: includes <%s>, an interface module, below the interface\n", FILENAME, FNR, header; bad = 1
    }
}
END {
    if (!bad) printf "layers: %d files, no include crosses upward\n", checked
    exit bad
}' || exit 1
