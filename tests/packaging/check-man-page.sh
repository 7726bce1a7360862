#!/usr/bin/env bash
# Usage: check-man-page.sh PROGRAM MANPAGE
# Runs the real PROGRAM --help and, for every command it lists (and every
# command of those), PROGRAM COMMAND... --help, and fails when a command or
# an option that the program shows is missing from the roff MANPAGE.
set -euo pipefail

program=$1
page=$2

# The page's text without roff markup: "\-" is a plain hyphen in the output,
# font changes and zero-width marks print nothing.
text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\f\[[A-Z]*\]//g' -e 's/\\&//g' -e 's/\\(em/--/g' "$page")

missing=()
checked=0

# Whether the page holds WORD as a whole word (hyphens belong to words).
# Commands and options are made of letters, digits and hyphens only.
onPage() {
  local pattern="(^|[^A-Za-z0-9-])$1([^A-Za-z0-9-]|\$)"
  [[ $text =~ $pattern ]]
}

require() {
  checked=$((checked + 1))
  onPage "$1" || missing+=("$1 (from '${2}--help')")
}

# The commands listed in a --help text: the first word of each line of its
# SUBCOMMANDS section.
commandsOf() {
  awk 'toupper($0) ~ /^SUBCOMMANDS:/ {inside = 1; next} inside && /^[^ ]/ {inside = 0} inside && NF {print $1}' <<<"$1"
}

# Every option a --help text names: words that start with "-" after a blank,
# a comma, a bracket or a bar, such as "--password-file", "-y" or "-platform".
optionsOf() {
  grep -oE -- '(^|[ ,[(|])--?[A-Za-z][A-Za-z0-9-]*' <<<"$1" | sed -E 's/^[ ,[(|]//' | sort -u
}

visit() {
  local prefix=$1
  shift
  local help
  if ! help=$("$program" "$@" --help 2>&1); then
    echo "'$program $* --help' failed:" >&2
    echo "$help" >&2
    exit 1
  fi
  local option command
  while read -r option; do
    [[ -n "$option" ]] && require "$option" "$prefix"
  done < <(optionsOf "$help")
  while read -r command; do
    [[ -z "$command" ]] && continue
    require "$command" "$prefix"
    visit "$prefix$command " "$@" "$command"
  done < <(commandsOf "$help")
}

visit "$(basename "$program") "

if ((checked == 0)); then
  echo "nothing found to check in '$program --help'" >&2
  exit 1
fi
if ((${#missing[@]} > 0)); then
  echo "$page lacks what the program's help shows:" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi
echo "$page names all $checked commands and options of $(basename "$program") --help"
