#!/usr/bin/env bash
# Usage: check-bash-completion.sh PROGRAM COMPLETION
# Loads the bash completion of kelvora-cli into this shell and completes
# command lines as bash would on Tab: the commands and options must be those
# of the real PROGRAM's --help, and file arguments the right files.
set -uo pipefail

program=$1
source "$2"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

spec=$(complete -p kelvora-cli 2>/dev/null) || fail "'complete -p kelvora-cli' shows no completion"
[[ $spec == *"-F _kelvora_cli "* ]] || fail "kelvora-cli is completed by '$spec', not _kelvora_cli"

# Completes LINE (the cursor at its end) and prints the offers, sorted, one a line.
offers() {
  local line=$1
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _kelvora_cli kelvora-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | sort -u
}

expect() {
  local line=$1 expected actual
  expected=$(printf '%s\n' "${@:2}" | sed '/^$/d' | sort -u)
  actual=$(offers "$line")
  [[ "$actual" == "$expected" ]] || fail "'$line<Tab>' offers [$(echo $actual)], expected [$(echo $expected)]"
}

# The commands of a --help text (its SUBCOMMANDS section) and its options (the
# words that start an entry of its OPTIONS section).
commandsOf() {
  awk 'toupper($0) ~ /^SUBCOMMANDS:/ {inside = 1; next} inside && /^[^ ]/ {inside = 0} inside && NF {print $1}' <<<"$1"
}
optionsOf() {
  awk 'toupper($0) ~ /^OPTIONS:/ {inside = 1; next} inside && /^[^ ]/ {inside = 0} inside {print}' <<<"$1" |
    grep -oE '^ +-[^ ]+( *, *-[^ ]+)*' | tr ',' '\n' | tr -d ' '
}

# Every command and option of the real program is offered, and nothing else.
# WORDS are the commands typed so far; INHERITED the options of the command
# above, which the key box commands take as well.
check_against_help() {
  local words=$1 inherited=$2 help
  help=$("$program" $words --help) || {
    fail "'$program $words --help' failed"
    return
  }
  local commands options
  commands=$(commandsOf "$help")
  options="$(optionsOf "$help") $inherited"
  expect "kelvora-cli $words -" $options $([[ -z $words ]] && echo --version)
  if [[ -n $commands ]]; then
    expect "kelvora-cli $words " $commands
    local command
    for command in $commands; do
      check_against_help "${words:+$words }$command" "$([[ -n $words ]] && echo "$options")"
    done
  fi
}
check_against_help "" ""

# Values and files, in a folder that holds each kind of file.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir sub
touch a.kvr 'with space.kvr' b.txt c.run

expect "kelvora-cli lock --compression " 0 1 2 3
expect "kelvora-cli self-unlock --encryption " 0 1
expect "kelvora-cli lock --compression 3 " a.kvr b.txt c.run sub 'with space.kvr'
expect "kelvora-cli unlock " a.kvr c.run sub 'with space.kvr'
expect "kelvora-cli self-unlock --for " linux windows
expect "kelvora-cli unlock --rename w" 'with space.kvr'
expect "kelvora-cli info " a.kvr c.run sub 'with space.kvr'
expect "kelvora-cli crush b" b.txt
expect "kelvora-cli unlock --password-file b" b.txt
expect "kelvora-cli keybox --file b" b.txt
expect "kelvora-cli unlock --password-fd " ""
expect "kelvora-cli keybox --file box.dat pa" passwd
expect "kelvora-cli keybox list " ""
# The locked file of standard input is a ".kvr" one; a stored name is typed.
expect "kelvora-cli lock -o " a.kvr sub 'with space.kvr'
expect "kelvora-cli lock --name " ""
expect "kelvora-cli lock -o out.kvr --name x " a.kvr b.txt c.run sub 'with space.kvr'

if ((failures > 0)); then
  echo "$failures completion checks failed" >&2
  exit 1
fi
echo "the bash completion offers what kelvora-cli --help shows, and the right files"
