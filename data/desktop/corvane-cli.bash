# bash completion for corvane-cli: its commands, options, site names and the values
# of the options that take a fixed set.

_corvane_cli() {
    local cur prev
    COMPREPLY=()
    cur="${COMP_WORDS[COMP_CWORD]}"
    prev="${COMP_WORDS[COMP_CWORD-1]}"

    local commands="list download settings"
    local options="--help --help-all --version --site --save --albums --config-dir --proxy --cacert --cookies
        --yes --no --demo --json --redownload --threads --timeout --min-kb --max-kb --file-prefix --file-suffix
        --replace-from --replace-to --folder-prefix --folder-suffix --file-mode --folder-mode --flag
        --input-file --max-per-host --pause --write-metadata --cookies-from-browser --limit-rate"
    local sites="qzone baidu netease renren sina 56 poco yupoo 51 zol pchome taobao moko babytree"
    local flags="fix-formats fix-order names-file list-only open-folder taobao-main-only redownload"

    # bash splits "chromium:PROFILE" at the colon: after "--cookies-from-browser BROWSER :" a folder.
    if [[ $COMP_CWORD -ge 3 && "$prev" == ":" && "${COMP_WORDS[COMP_CWORD-3]}" == --cookies-from-browser ]]; then
        COMPREPLY=($(compgen -d -- "$cur"))
        return 0
    fi

    case "$prev" in
    --site)
        COMPREPLY=($(compgen -W "$sites" -- "$cur"))
        return 0
        ;;
    --save | --config-dir)
        COMPREPLY=($(compgen -d -- "$cur"))
        return 0
        ;;
    --cookies | --input-file | --cacert)
        COMPREPLY=($(compgen -f -- "$cur"))
        return 0
        ;;
    --cookies-from-browser)
        # A browser, then a profile folder after the colon.
        if [[ "$cur" == *:* ]]; then
            local browser="${cur%%:*}"
            COMPREPLY=($(compgen -d -P "$browser:" -- "${cur#*:}"))
        else
            COMPREPLY=($(compgen -W "firefox chromium chrome" -- "$cur"))
        fi
        return 0
        ;;
    --file-mode)
        COMPREPLY=($(compgen -W "description serial address" -- "$cur"))
        return 0
        ;;
    --folder-mode)
        COMPREPLY=($(compgen -W "album none" -- "$cur"))
        return 0
        ;;
    --flag)
        local f words=""
        for f in $flags; do words="$words $f=on $f=off"; done
        COMPREPLY=($(compgen -W "$words" -- "$cur"))
        return 0
        ;;
    --albums | --proxy | --threads | --timeout | --min-kb | --max-kb | --file-prefix | --file-suffix | \
        --replace-from | --replace-to | --folder-prefix | --folder-suffix | --max-per-host | --pause | --limit-rate)
        return 0
        ;;
    esac

    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return 0
    fi

    # The first word that is no option nor an option's value is the command.
    local i word have_command=0
    for ((i = 1; i < COMP_CWORD; i++)); do
        word="${COMP_WORDS[i]}"
        case "$word" in
        list | download | settings) have_command=1 ;;
        esac
    done
    if [[ $have_command == 0 ]]; then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    fi
    return 0
}
complete -F _corvane_cli corvane-cli
