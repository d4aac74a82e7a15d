#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Puts the copyright and licence header on every file of the project that has
# none yet: the tray icon component (systray/) under the LGPL, the metainfo
# under the FSF all-permissive licence, everything else under the GPL. The
# comment style follows the kind of file; a shebang or an XML declaration
# stays on the first line. Files named in .reuse/dep5 (pictures,
# translations, test data, JSON) carry no header and are left alone, and so
# is every file that already has one, so the script can be run again at any
# time.
#
# Usage: scripts/spdx-headers.sh [--check]
#   --check   change nothing; list the files that lack a header, and fail if
#             there are any.
# Files of a kind the script does not know are listed and make it fail: give
# them a header by hand or name them in .reuse/dep5.
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
case "${1:-}" in
--check) check=true ;;
"") ;;
*)
    echo "usage: $0 [--check]" >&2
    exit 2
    ;;
esac

year=2026
program_holder="The Flowtally developers"
component_holder="The nwSysTray authors"
# Split so that the REUSE tools do not read this script's own text as tags.
copyright_tag="SPDX-FileCopyright""Text:"
licence_tag="SPDX-License""-Identifier:"

# The patterns of the Files: fields of .reuse/dep5 (continuation lines too).
dep5_patterns=()
if [[ -f .reuse/dep5 ]]; then
    mapfile -t dep5_patterns < <(awk '
        /^Files:/ { infiles = 1; sub(/^Files:/, ""); print; next }
        infiles && /^[ \t]/ { print; next }
        { infiles = 0 }' .reuse/dep5 | tr ' \t' '\n\n' | sed '/^$/d')
fi

in_dep5() {
    local pattern
    for pattern in "${dep5_patterns[@]}"; do
        # In a Files: pattern, as in [[ == ]], * also matches a slash.
        # shellcheck disable=SC2053
        [[ "$1" == $pattern ]] && return 0
    done
    return 1
}

# The comment style of a file: line (prefix of each line), xml, or nothing
# when the kind is unknown.
style_of() {
    local f=$1 name=${1##*/}
    case "$name" in
    *.cpp | *.h | *.hpp | *.cc | *.c | *.cpp.in | *.h.in | *.qml | *.js) echo "//" ;;
    CMakeLists.txt | *.cmake | *.cmake.in | *.sh | *.bash | *.py | *.pl | .gitignore | .gitattributes | \
        .clang-format | .clang-tidy | *.supp | *.yml | *.yaml | *.toml | *.desktop | *.desktop.in | *.conf | \
        *.service | *.service.in | *.ini | Makefile | *.mk | run | *.txt.in) echo "#" ;;
    *.md | *.xml | *.xml.in | *.html | *.svg | *.qrc | *.ui | *.ts) echo "xml" ;;
    *.[1-9] | *.[1-9].in) echo '.\"' ;;
    *.css | *.qss) echo "css" ;;
    *)
        # A script without an extension.
        if [[ "$(head -c 2 "$f")" == "#!" ]]; then
            echo "#"
        fi
        ;;
    esac
}

header_lines() {
    local style=$1 holder=$2 licence=$3
    local copyright="$copyright_tag $year $holder" licence_line="$licence_tag $licence"
    case "$style" in
    xml) printf '<!-- %s -->\n<!-- %s -->\n' "$copyright" "$licence_line" ;;
    css) printf '/* %s */\n/* %s */\n' "$copyright" "$licence_line" ;;
    *) printf '%s %s\n%s %s\n' "$style" "$copyright" "$style" "$licence_line" ;;
    esac
}

annotate() {
    local f=$1 style=$2 holder=$3 licence=$4
    local tmp first
    tmp=$(mktemp)
    first=$(head -n 1 "$f")
    {
        if [[ "$first" == "#!"* || ("$style" == xml && "$first" == "<?xml"*) ]]; then
            printf '%s\n' "$first"
            header_lines "$style" "$holder" "$licence"
            tail -n +2 "$f" | { [[ "$style" == xml ]] || echo; cat; }
        else
            header_lines "$style" "$holder" "$licence"
            if [[ -s "$f" ]]; then
                # roff would print an empty line.
                [[ "$style" == '.\"' ]] || echo
                cat "$f"
            fi
        fi
    } >"$tmp"
    # Written through the old file, so that its mode stays as it was.
    cat "$tmp" >"$f"
    rm -f "$tmp"
}

# The whole run is one function, read before it starts: the script may
# annotate itself.
main() {
    lacking=()
    unknown=()
    while IFS= read -r -d '' f; do
        [[ -f "$f" && ! -L "$f" ]] || continue
        case "$f" in
        LICENSES/* | .reuse/*) continue ;;
        esac
        in_dep5 "$f" && continue
        grep -qF "$licence_tag" "$f" && continue
        if ! grep -qI . "$f" && [[ -s "$f" ]]; then
            unknown+=("$f (binary)")
            continue
        fi
        style=$(style_of "$f")
        if [[ -z "$style" ]]; then
            unknown+=("$f")
            continue
        fi
        lacking+=("$f")
        $check && continue
        case "$f" in
        systray/*) annotate "$f" "$style" "$component_holder" LGPL-3.0-or-later ;;
        *.metainfo.xml | *.metainfo.xml.in) annotate "$f" "$style" "$program_holder" FSFAP ;;
        *) annotate "$f" "$style" "$program_holder" GPL-3.0-or-later ;;
        esac
    done < <(git ls-files -z --cached --others --exclude-standard | sort -zu)

    if $check; then
        ((${#lacking[@]} > 0)) && printf 'no licence header: %s\n' "${lacking[@]}" >&2
    else
        echo "headers added to ${#lacking[@]} files"
    fi
    if ((${#unknown[@]} > 0)); then
        printf 'of a kind this script cannot annotate (give it a header or name it in .reuse/dep5): %s\n' \
            "${unknown[@]}" >&2
        exit 1
    fi
    $check && ((${#lacking[@]} > 0)) && exit 1
    exit 0
}

main "$@"; exit $?
