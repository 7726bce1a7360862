# fish completion for kelvora-cli: commands, options and their values, locked
# files (*.kvr) for unlock and info, any file for the commands that take files.

set -l commands lock unlock info self-unlock crush keybox generate-password
set -l keybox_commands init list show add set delete passwd upgrade info

function __kelvora_cli_locked_files
    # Locked files and folders to walk into.
    set -l token (commandline -ct)
    for path in $token*
        if test -d $path
            echo $path/
        else if string match -q -r -- '\.(kvr|run|exe)$' $path
            echo $path
        end
    end
end

complete -c kelvora-cli -f
complete -c kelvora-cli -n "not __fish_seen_subcommand_from $commands" -l version -d 'Show the version'
complete -c kelvora-cli -s h -l help -d 'Show the usage'

complete -c kelvora-cli -n "not __fish_seen_subcommand_from $commands" -a lock -d 'Lock files into .kvr files beside them'
complete -c kelvora-cli -n "not __fish_seen_subcommand_from $commands" -a unlock -d 'Restore locked files beside them'
complete -c kelvora-cli -n "not __fish_seen_subcommand_from $commands" -a info -d 'Show what a locked file records'
complete -c kelvora-cli -n "not __fish_seen_subcommand_from $commands" -a self-unlock -d 'Make self-unlocking programs'
complete -c kelvora-cli -n "not __fish_seen_subcommand_from $commands" -a crush -d 'Overwrite files three times, then delete them'
complete -c kelvora-cli -n "not __fish_seen_subcommand_from $commands" -a keybox -d 'Keep password notes in the key box'
complete -c kelvora-cli -n "not __fish_seen_subcommand_from $commands" -a generate-password -d 'Print a new random password and how strong it is'

# Files: any file for lock, self-unlock and crush; locked files for unlock and info.
complete -c kelvora-cli -n "__fish_seen_subcommand_from lock self-unlock crush" -F
complete -c kelvora-cli -n "__fish_seen_subcommand_from unlock info" -a '(__kelvora_cli_locked_files)'

complete -c kelvora-cli -n "__fish_seen_subcommand_from lock self-unlock" -l encryption -x -a '0 1' -d '1: AES-128, 0: unencrypted'
complete -c kelvora-cli -n "__fish_seen_subcommand_from lock self-unlock" -l compression -x -a '0 1 2 3' -d '0: none … 3: max'
complete -c kelvora-cli -n "__fish_seen_subcommand_from lock self-unlock unlock keybox" -l password-file -r -F -d 'Read the password from this file'
complete -c kelvora-cli -n "__fish_seen_subcommand_from lock self-unlock unlock keybox" -l password-fd -x -d 'Read the password from this descriptor'
complete -c kelvora-cli -n "__fish_seen_subcommand_from lock self-unlock unlock" -l overwrite -d 'Replace an existing output file'
complete -c kelvora-cli -n "__fish_seen_subcommand_from lock self-unlock unlock" -l rename -d 'Keep an existing output file, write "name (2).ext"'
complete -c kelvora-cli -n "__fish_seen_subcommand_from crush delete" -s y -l yes -d 'Do not ask for confirmation'
complete -c kelvora-cli -n "__fish_seen_subcommand_from crush" -l all-links -d 'Crush files with other names (hard links) too'
complete -c kelvora-cli -n "__fish_seen_subcommand_from self-unlock" -l for -x -a 'linux windows' -d 'The system the programs run on'
complete -c kelvora-cli -n "__fish_seen_subcommand_from lock self-unlock crush" -l folders -d 'Take each folder named, whole'
complete -c kelvora-cli -n "__fish_seen_subcommand_from lock" -s o -l output -r -F -d 'The locked file of standard input (-)'
complete -c kelvora-cli -n "__fish_seen_subcommand_from lock" -l name -x -d 'The name standard input is stored under'
complete -c kelvora-cli -n "__fish_seen_subcommand_from unlock" -l stdout -d 'Write the content to standard output'

complete -c kelvora-cli -n "__fish_seen_subcommand_from keybox; and not __fish_seen_subcommand_from $keybox_commands" -l file -r -F -d 'The key box file'
complete -c kelvora-cli -n "__fish_seen_subcommand_from keybox; and not __fish_seen_subcommand_from $keybox_commands" -a "$keybox_commands"
complete -c kelvora-cli -n "__fish_seen_subcommand_from passwd" -l new-password-file -r -F -d 'Read the new password from this file'
complete -c kelvora-cli -n "__fish_seen_subcommand_from keybox; and __fish_seen_subcommand_from init" -l strong -d 'Make a strong key box'
complete -c kelvora-cli -n "__fish_seen_subcommand_from upgrade" -l keep-backup -d 'Keep a copy of the classic key box (NAME.classic)'

# generate-password: a passphrase of N words, or N characters.
complete -c kelvora-cli -n "__fish_seen_subcommand_from generate-password" -l words -x -d 'A passphrase of N words (default 6)'
complete -c kelvora-cli -n "__fish_seen_subcommand_from generate-password" -l chars -x -d 'N random characters (16 for classic files)'
