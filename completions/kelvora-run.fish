# fish completion for the self-unlocking programs that kelvora-cli self-unlock
# makes ("report.run"), matched by their path: their scripted options, folders
# for --to. Read at start, as fish cannot load it by a program's name.
complete -p '*.run' -l to -x -a '(__fish_complete_directories)' -d 'Restore the file into this folder'
complete -p '*.run' -l password-file -r -F -d 'Read the password from this file'
complete -p '*.run' -l password-fd -x -d 'Read the password from this descriptor'
complete -p '*.run' -s h -l help -d 'Show the usage'
