# Bash completion of ferrolo: its options, and folders for SOURCE... and PACKAGE_LOCATION
# (folders and .zpk archives after --verify).
_ferrolo()
{
    local cur prev words cword
    _init_completion || return

    local word
    for word in "${words[@]:1:cword-1}"; do
        if [[ $word == --verify ]]; then
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '--json --quiet -q' -- "$cur"))
            else
                _filedir zpk
            fi
            return
        fi
        [[ $word == -- ]] && break
    done

    if [[ $cur == -* && ! " ${words[*]:1:cword-1} " == *" -- "* ]]; then
        COMPREPLY=($(compgen -W '--global --yes -y --force --dry-run -n --json --quiet -q
            --remember --checksums --full --verify --version --help -h --' -- "$cur"))
        return
    fi
    _filedir -d
} &&
    complete -F _ferrolo ferrolo
