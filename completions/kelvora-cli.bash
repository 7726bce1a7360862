# bash completion for kelvora-cli                          -*- shell-script -*-
# Completes the commands, their options and values, locked files (*.kvr) and
# self-unlocking programs (*.run, *.exe) for unlock and info, and any file for the commands that take files. Needs
# nothing from the bash-completion package, though it is installed where
# bash-completion loads it on first use.

_kelvora_cli_files() {
    # The names matching any of the globs given, and folders to walk into;
    # every file when no glob is given.
    local IFS=$'\n' glob
    compopt -o filenames 2>/dev/null || true
    if (($# == 0)); then
        COMPREPLY+=($(compgen -f -- "$cur"))
        return
    fi
    for glob; do
        COMPREPLY+=($(compgen -f -X "!$glob" -- "$cur"))
    done
    COMPREPLY+=($(compgen -d -- "$cur"))
}

_kelvora_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    # The command and, for keybox, its own command: the first words that are
    # neither options nor option values.
    local command='' keybox='' i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            --encryption | --compression | --password-file | --password-fd | --file | --new-password-file | --for | \
                -o | --output | --name | --words | --chars)
                ((i++))
                ;;
            -*) ;;
            *)
                if [[ -z $command ]]; then
                    command=$word
                elif [[ $command == keybox && -z $keybox ]]; then
                    keybox=$word
                fi
                ;;
        esac
    done

    case $prev in
        --encryption)
            COMPREPLY=($(compgen -W '0 1' -- "$cur"))
            return
            ;;
        --compression)
            COMPREPLY=($(compgen -W '0 1 2 3' -- "$cur"))
            return
            ;;
        --for)
            COMPREPLY=($(compgen -W 'linux windows' -- "$cur"))
            return
            ;;
        --password-file | --file | --new-password-file)
            _kelvora_cli_files
            return
            ;;
        -o | --output)
            _kelvora_cli_files '*.kvr'
            return
            ;;
        --password-fd | --name | --words | --chars)
            return
            ;;
    esac

    local options
    case $command in
        '') options='-h --help --version' ;;
        lock) options='-h --help --encryption --compression --password-file --password-fd --overwrite --rename --folders -o --output --name' ;;
        self-unlock) options='-h --help --encryption --compression --password-file --password-fd --overwrite --rename --for --folders' ;;
        unlock) options='-h --help --password-file --password-fd --overwrite --rename --stdout' ;;
        info) options='-h --help' ;;
        crush) options='-h --help -y --yes --all-links --folders' ;;
        generate-password) options='-h --help --words --chars' ;;
        keybox)
            options='-h --help --file --password-file --password-fd'
            case $keybox in
                delete) options+=' -y --yes' ;;
                passwd) options+=' --new-password-file' ;;
                init) options+=' --strong' ;;
                upgrade) options+=' --keep-backup' ;;
            esac
            ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    case $command in
        '') COMPREPLY=($(compgen -W 'lock unlock info self-unlock crush keybox generate-password' -- "$cur")) ;;
        lock | self-unlock | crush) _kelvora_cli_files ;;
        unlock | info) _kelvora_cli_files '*.kvr' '*.run' '*.exe' ;;
        keybox)
            if [[ -z $keybox ]]; then
                COMPREPLY=($(compgen -W 'init list show add set delete passwd upgrade info' -- "$cur"))
            fi
            ;;
    esac
}

complete -F _kelvora_cli kelvora-cli
