# Shared by the big-tree round trips (tests/folder/tree_roundtrip.sh and
# tests/windows/folder_restore.sh): makes the tree and compares two trees.

# make_tree DIR FILES: FILES small files nested 3 deep, empty folders,
# symbolic links within the tree, pointing out of it and dangling, names
# that are not UTF-8, a 1 GiB sparse file with data at both ends, and
# modes from 0400 to 0755, with times to the nanosecond.
make_tree() {
  local root=$1 files=$2 i d
  mkdir -p "$root"
  for ((d = 0; d < 100; d++)); do
    mkdir -p "$root/part $d/sub $((d % 7))" "$root/empty $d"
  done
  for ((i = 0; i < files; i++)); do
    d=$((i % 100))
    # Content of a few hundred bytes that differs per file; no process per file.
    printf 'file %d of the tree, %s\n%*s\n' "$i" "$root" $((i % 500)) "x" >"$root/part $d/sub $((d % 7))/f$i.txt"
  done
  printf 'not UTF-8\n' >"$root/part 1/na"$'\xff'"me "$'\xc3('".bin"
  printf 'accents\n' >"$root/part 2/caf"$'\xc3\xa9'".txt"
  truncate -s 1G "$root/part 3/sparse.img"
  printf 'start' | dd of="$root/part 3/sparse.img" conv=notrunc status=none
  printf 'end' | dd of="$root/part 3/sparse.img" bs=1 seek=$(((1 << 30) - 3)) conv=notrunc status=none
  chmod 0400 "$root/part 4/sub 4/f4.txt"
  chmod 0755 "$root/part 5/sub 5/f5.txt"
  chmod 0700 "$root/part 6"
  chmod 0555 "$root/empty 7"
  ln -s "../part 1/sub 1/f1.txt" "$root/part 0/link to file"
  ln -s "part 2" "$root/link to folder"
  ln -s /etc/hostname "$root/link out absolute"
  ln -s ../../outside "$root/part 0/link out relative"
  ln -s "no such target" "$root/dangling"
  # Times with nanoseconds everywhere, links and folders included, folders last.
  find "$root" -depth -exec touch -h -d '2021-03-04 05:06:07.123456789' {} +
}

# The tree's items with type, permission bits, modification time (to the
# nanosecond) and link target, sorted: what diff -r does not compare.
describe_tree() {
  (cd "$1" && find . -printf '%y %m %T@ %l %p\n' | LC_ALL=C sort)
}

# The whole tree as one digest: names, content, modes, seconds of the
# times and link targets, in name order (GNU tar reads holes as holes).
digest_tree() {
  tar -cS --sort=name --format=gnu --numeric-owner --owner=0 --group=0 -C "$1" . | md5sum
}

# same_tree A B [diff]: the same digest and the same modes, times to the
# nanosecond and link targets; with "diff", also compared by diff -r (links
# as links). A's digest and description are taken once.
same_tree() {
  if [[ "${3:-}" == diff ]]; then
    diff -r --no-dereference "$1" "$2" >/dev/null ||
      fail "$2 differs from $1: $(diff -r --no-dereference "$1" "$2" 2>&1 | head -5)"
  fi
  if [[ "${original_of:-}" != "$1" ]]; then
    original_of=$1
    original_digest=$(digest_tree "$1")
    original_description=$(describe_tree "$1")
  fi
  [[ "$(digest_tree "$2")" == "$original_digest" ]] || fail "$2 holds other content or names than $1"
  diff <(echo "$original_description") <(describe_tree "$2") >/dev/null ||
    fail "$2 has other modes, times or links than $1: $(diff <(echo "$original_description") <(describe_tree "$2") | head -5)"
  # The sparse file keeps its holes.
  local blocks
  blocks=$(stat -c %b "$2/part 3/sparse.img")
  ((blocks < 1024)) || fail "$2/part 3/sparse.img takes $blocks blocks: its holes were filled"
}
