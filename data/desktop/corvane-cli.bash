# bash completion for corvane-cli: its commands, options, site names, the values of the
# options that take a fixed set, and files and folders as paths (complete -o filenames), after
# "--option value" and "--option=value" alike.

_corvane_cli() {
    local cur prev prefix=""
    COMPREPLY=()
    cur="${COMP_WORDS[COMP_CWORD]}"
    prev="${COMP_WORDS[COMP_CWORD-1]}"

    # --option=value: bash splits the word at "=" (COMP_WORDBREAKS) into "--option" "=" "value";
    # a caller that does not split gives "--option=value" whole.
    if [[ "$cur" == "=" && "$prev" == --* ]]; then
        cur=""
    elif [[ "$prev" == "=" && $COMP_CWORD -ge 2 && "${COMP_WORDS[COMP_CWORD-2]}" == --* ]]; then
        prev="${COMP_WORDS[COMP_CWORD-2]}"
    elif [[ "$cur" == --*=* ]]; then
        prev="${cur%%=*}"
        prefix="$prev="
        cur="${cur#*=}"
    fi

    local commands="list download settings"
    local options="-h --help -V --version -v --verbose -q --quiet -d -i --site --save --albums --config-dir
        --proxy --cacert --cookies
        --yes --no --demo --json --redownload --threads --timeout --min-kb --max-kb --file-prefix --file-suffix
        --replace-from --replace-to --folder-prefix --folder-suffix --file-mode --folder-mode --flag
        --input-file --max-per-host --pause --write-metadata --cookies-from-browser --limit-rate --simulate
        --get-urls"
    local sites="qzone baidu netease renren sina 56 poco yupoo 51 zol pchome taobao moko babytree"
    local flags="fix-formats fix-order names-file list-only open-folder taobao-main-only redownload"

    # bash splits "chromium:PROFILE" at the colon: after "--cookies-from-browser BROWSER :" a folder.
    if [[ $COMP_CWORD -ge 3 && "$prev" == ":" && "${COMP_WORDS[COMP_CWORD-3]}" == --cookies-from-browser ]]; then
        COMPREPLY=($(compgen -d -- "$cur"))
        return 0
    fi

    case "$prev" in
    --site)
        COMPREPLY=($(compgen -P "$prefix" -W "$sites" -- "$cur"))
        return 0
        ;;
    -d | --save | --config-dir)
        COMPREPLY=($(compgen -P "$prefix" -d -- "$cur"))
        return 0
        ;;
    -i | --cookies | --input-file | --cacert)
        COMPREPLY=($(compgen -P "$prefix" -f -- "$cur"))
        return 0
        ;;
    --cookies-from-browser)
        # A browser, then a profile folder after the colon.
        if [[ "$cur" == *:* ]]; then
            local browser="${cur%%:*}"
            COMPREPLY=($(compgen -d -P "$browser:" -- "${cur#*:}"))
        else
            COMPREPLY=($(compgen -P "$prefix" -W "firefox chromium chrome" -- "$cur"))
        fi
        return 0
        ;;
    --file-mode)
        COMPREPLY=($(compgen -P "$prefix" -W "description serial address" -- "$cur"))
        return 0
        ;;
    --folder-mode)
        COMPREPLY=($(compgen -P "$prefix" -W "album none" -- "$cur"))
        return 0
        ;;
    --flag)
        local f words=""
        for f in $flags; do words="$words $f=on $f=off"; done
        COMPREPLY=($(compgen -P "$prefix" -W "$words" -- "$cur"))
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
complete -o filenames -F _corvane_cli corvane-cli
