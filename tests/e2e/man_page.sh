#!/usr/bin/env bash
# The man page shows the whole help page: every option that `ondrel --help` prints, with its
# text, and every heading and note, appears in the page as `man` renders it (spacing and the
# brackets of the headings aside, since man lays the page out in its own way).
# Usage: man_page.sh /path/to/ondrel /path/to/ondrel.1
set -euo pipefail
ondrel=$1
page=$2

help=$("$ondrel" --help)
[ "$(printf '%s\n' "$help" | grep -c -- '^--')" -gt 30 ] || { echo "FAIL: --help printed no options"; exit 1; }
rendered=$(LC_ALL=C MANWIDTH=1000 man -l "$page" 2>/dev/null | col -b | tr -s ' \t\n' '   ')
[ -n "$rendered" ] || { echo "FAIL: man renders nothing from $page"; exit 1; }

# One text per line: "[ Main options ]" is a heading, an option and its text are tabs apart.
printf '%s\n' "$help" | sed 's/^\[ \(.*\) \]$/\1/' | tr -s '\t' '\n' |
    RENDERED=$rendered awk '
        { gsub(/[ \t]+/, " "); sub(/^ /, ""); sub(/ $/, "") }
        $0 == "" { next }
        { n++; if (index(ENVIRON["RENDERED"], $0) == 0) { print "missing from the man page: " $0; bad++ } }
        END {
            if (bad) { print "FAIL: " bad " of " n " texts of the help page are not in the man page"; exit 1 }
            print "PASS: all " n " texts of the help page are in the man page"
        }'
