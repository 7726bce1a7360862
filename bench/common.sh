# Sourced by the bench/run-*.sh scripts: the argument, program and tool
# checks and the scratch folder they all begin with.

# bench_args USAGE ARGS...: exits 2 with the usage line when no BUILD_DIR is
# given; sets build to its absolute path.
bench_args() {
  local usage=$1
  shift
  if [[ $# -lt 1 ]]; then
    echo "usage: $0 $usage" >&2
    exit 2
  fi
  build=$(realpath "$1")
}

# bench_need_programs PROGRAM...: exits 2 unless each one is built.
bench_need_programs() {
  local program
  for program in "$@"; do
    [[ -x "$program" ]] || { echo "no $program; build it first" >&2; exit 2; }
  done
}

# bench_need_tools TOOL...: exits 2 unless each one is installed.
bench_need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/setup.sh installs it)" >&2; exit 2; }
  done
}

# bench_workdir NAME [DIR]: work is DIR, else a new folder NAME-XXXXXX under
# TMPDIR, removed at exit, with its own KELVORA_HOME and TMPDIR inside.
bench_workdir() {
  work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")}
  mkdir -p "$work"
  trap 'rm -rf "$work"' EXIT
  export KELVORA_HOME="$work/home" TMPDIR="$work/tmp"
  mkdir -p "$KELVORA_HOME" "$TMPDIR"
}
