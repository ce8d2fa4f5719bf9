#!/usr/bin/env bash
# Stands in for ondrel when help2man makes the man page: the help page as ondrel prints it,
# with its option lines indented and its "[ Group ]" lines ending in a colon, which is how
# help2man recognises option lists and their headings. ONDREL_PROGRAM is the real program.
set -euo pipefail
"${ONDREL_PROGRAM:?}" "$@" | sed -e 's/^-/  -/' -e 's/^\[ \(.*\) \]$/\1:/' -e 's/^\t\t\t/    /'
