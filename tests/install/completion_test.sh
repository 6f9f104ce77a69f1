#!/usr/bin/env bash
# The bash completion of corvane-cli offers every option its --help names, the site
# names, and the commands.
# Usage: completion_test.sh CORVANE_CLI COMPLETION_SCRIPT
set -euo pipefail
cli="$1"
# shellcheck source=/dev/null
source "$2"
fail() { echo "FAIL: $*" >&2; exit 1; }

complete_words() { # the words typed so far, the last one being completed
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _corvane_cli
    echo "${COMPREPLY[*]}"
}

for option in $(QT_QPA_PLATFORM=offscreen "$cli" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    offered="$(complete_words corvane-cli "$option")"
    grep -qw -- "$option" <<<"$offered" || fail "$option is not completed"
done
[ "$(complete_words corvane-cli --site ba)" = "baidu babytree" ] || fail "site names: $(complete_words corvane-cli --site ba)"
# Every service's --site name, as the program's own help lists them from the services'
# descriptors, is offered, and nothing else.
help_sites="$(QT_QPA_PLATFORM=offscreen "$cli" --help | tr '\n' ' ' | sed -E 's/.*--site <N\|NAME> +service entry [0-9.]+ or one of ([^(]*)\(default.*/\1/' | tr -s ' ,' '\n\n' | sed '/^$/d' | sort)"
[ -n "$help_sites" ] || fail "no site names in --help"
offered_sites="$(complete_words corvane-cli --site '' | tr ' ' '\n' | sort)"
[ "$help_sites" = "$offered_sites" ] || fail "site names differ from --help: $(echo $offered_sites) vs $(echo $help_sites)"
[ "$(complete_words corvane-cli --demo d)" = "download" ] || fail "commands"
[ -z "$(complete_words corvane-cli download x)" ] || fail "a second command was offered"
[ "$(complete_words corvane-cli --file-mode s)" = "serial" ] || fail "file modes"
grep -qw 'taobao-main-only=on' <<<"$(complete_words corvane-cli --flag t)" || fail "flags"
[ "$(complete_words corvane-cli --cookies-from-browser ch)" = "chromium chrome" ] || fail "browsers"
# --option=value, split at "=" as bash splits it, and whole.
[ "$(complete_words corvane-cli --site = ba)" = "baidu babytree" ] || fail "--site=ba: $(complete_words corvane-cli --site = ba)"
[ "$(complete_words corvane-cli --site =)" = "$(complete_words corvane-cli --site '')" ] || fail "--site="
[ "$(complete_words corvane-cli --file-mode=s)" = "--file-mode=serial" ] || fail "--file-mode=s: $(complete_words corvane-cli --file-mode=s)"
# Paths complete as paths: folders for --save and -d, files for --cookies and -i, also after "=".
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/albums folder"
touch "$dir/cookies.txt"
[ "$(complete_words corvane-cli -d "$dir/al")" = "$dir/albums folder" ] || fail "-d: $(complete_words corvane-cli -d "$dir/al")"
[ "$(complete_words corvane-cli --save = "$dir/al")" = "$dir/albums folder" ] || fail "--save=: folder"
[ "$(complete_words corvane-cli -i "$dir/coo")" = "$dir/cookies.txt" ] || fail "-i: file"
[ "$(complete_words corvane-cli --cookies "$dir/coo")" = "$dir/cookies.txt" ] || fail "--cookies: file"
grep -q 'complete -o filenames -F _corvane_cli corvane-cli' "$2" || fail "paths are not completed as file names"
# The short options of the conventions are offered.
for option in -V -v -q -d -i; do
    grep -qw -- "$option" <<<"$(complete_words corvane-cli -)" || fail "$option is not completed"
done
echo "completion test: all checks passed"
