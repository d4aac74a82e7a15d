#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

# scripts/spdx-headers.sh on a small project of its own: each kind of file
# gets the header in its own comment style under the right licence, a
# shebang or an XML declaration stays first, files named in .reuse/dep5,
# ignored files and files that have a header are left alone, a second run
# changes nothing, a file of an unknown kind makes it fail, and `reuse lint`
# accepts the result.
#
#   spdx_headers_test.sh <source folder>
set -uo pipefail

source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/ft-spdx.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Split so that the REUSE tools do not read this test's text as tags.
cr="SPDX-FileCopyright""Text:"
li="SPDX-License""-Identifier:"
program="2026 The Flowtally developers"
component="2026 The nwSysTray authors"

mkdir "$work/repo"
cd "$work/repo" || exit 1
git init -q . || fail "git init"
mkdir -p scripts LICENSES .reuse src systray/src data docs tools build pictures
cp "$source_dir/scripts/spdx-headers.sh" scripts/
cp "$source_dir"/LICENSES/*.txt LICENSES/
cat >.reuse/dep5 <<EOF
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/

Files: docs/*.png
 pictures/*
Copyright: $program
License: GPL-3.0-or-later
EOF
printf '/build/\n' >.gitignore
printf '#include <vector>\n\nint f();\n' >src/a.cpp
printf '#pragma once\n' >systray/src/b.h
printf 'add_library(b b.h)\n' >systray/CMakeLists.txt
printf '#!/bin/sh\n# Says hello.\necho hello\n' >tools/hello.sh
chmod 755 tools/hello.sh
printf '#!/usr/bin/env bash\nexit 0\n' >tools/run
chmod 755 tools/run
printf '<?xml version="1.0" encoding="UTF-8"?>\n<component/>\n' >data/app.metainfo.xml.in
printf '.TH APP 1\n' >data/app.1.in
printf '# App\n' >README.md
printf '\x89PNG\r\n\x1a\n\0\0\0' >docs/shot.png
printf 'free text\n' >pictures/notes
printf '// %s 2020 Someone\n// %s MIT\nint g();\n' "$cr" "$li" >src/kept.cpp
printf 'int generated();\n' >build/gen.cpp
cp src/kept.cpp "$work/kept.before"
cp docs/shot.png "$work/shot.before"

scripts/spdx-headers.sh --check 2>"$work/check.log"
rc=$?
((rc == 1)) || { cat "$work/check.log" >&2; fail "--check ended with status $rc on files without a header"; }
grep -q 'src/a.cpp' "$work/check.log" || fail "--check did not name src/a.cpp"
[[ "$(head -n 1 src/a.cpp)" == "#include <vector>" ]] || fail "--check changed a file"

scripts/spdx-headers.sh || fail "the script failed"

# expect <file> <line>...: the file's first lines are these.
expect() {
    local f=$1
    shift
    local n=1 want got
    for want in "$@"; do
        got=$(sed -n "${n}p" "$f")
        [[ "$got" == "$want" ]] || fail "$f line $n is '$got', expected '$want'"
        ((n++))
    done
}
expect src/a.cpp "// $cr $program" "// $li GPL-3.0-or-later" "" "#include <vector>" "" "int f();"
expect systray/src/b.h "// $cr $component" "// $li LGPL-3.0-or-later" "" "#pragma once"
expect systray/CMakeLists.txt "# $cr $component" "# $li LGPL-3.0-or-later" "" "add_library(b b.h)"
expect tools/hello.sh "#!/bin/sh" "# $cr $program" "# $li GPL-3.0-or-later" "" "# Says hello." "echo hello"
expect tools/run "#!/usr/bin/env bash" "# $cr $program" "# $li GPL-3.0-or-later" "" "exit 0"
expect data/app.metainfo.xml.in '<?xml version="1.0" encoding="UTF-8"?>' "<!-- $cr $program -->" \
    "<!-- $li FSFAP -->" "<component/>"
expect data/app.1.in ".\\\" $cr $program" ".\\\" $li GPL-3.0-or-later" ".TH APP 1"
expect README.md "<!-- $cr $program -->" "<!-- $li GPL-3.0-or-later -->" "" "# App"
expect .gitignore "# $cr $program" "# $li GPL-3.0-or-later" "" "/build/"
[[ -x tools/hello.sh && -x tools/run ]] || fail "a script lost its execute bit"
cmp -s src/kept.cpp "$work/kept.before" || fail "a file that had a header was changed"
cmp -s docs/shot.png "$work/shot.before" || fail "a picture named in .reuse/dep5 was changed"
[[ "$(cat pictures/notes)" == "free text" ]] || fail "a file named in .reuse/dep5 was changed"
[[ "$(cat build/gen.cpp)" == "int generated();" ]] || fail "an ignored file was changed"
[[ "$(grep -c "$li" src/a.cpp)" == 1 ]] || fail "src/a.cpp has more than one licence line"

snapshot() { find . -path ./.git -prune -o -type f -print0 | sort -z | xargs -0 sha256sum; }
before=$(snapshot)
scripts/spdx-headers.sh >/dev/null || fail "the second run failed"
[[ "$(snapshot)" == "$before" ]] || fail "a second run changed files"
scripts/spdx-headers.sh --check || fail "--check fails after the headers were added"

if command -v reuse >/dev/null; then
    # The MIT file above needs its licence text too.
    printf 'MIT License\n' >LICENSES/MIT.txt
    reuse lint || fail "reuse lint does not accept the headers"
else
    fail "reuse is not installed (scripts/deps.sh test installs it)"
fi

printf 'something\n' >src/odd.xyz
scripts/spdx-headers.sh 2>"$work/odd.log"
rc=$?
((rc == 1)) || { cat "$work/odd.log" >&2; fail "a file of an unknown kind: status $rc, expected 1"; }
grep -q 'src/odd.xyz' "$work/odd.log" || fail "the script did not name the file it cannot annotate"
[[ "$(cat src/odd.xyz)" == something ]] || fail "the file of an unknown kind was changed"
echo PASS
