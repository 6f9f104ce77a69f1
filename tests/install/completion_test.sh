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
echo "completion test: all checks passed"
