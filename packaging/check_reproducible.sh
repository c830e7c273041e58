#!/bin/sh
# Makes two checkouts of SOURCE_DIR in folders of different names (its last
# commit, with the working tree's tracked and new files over it), builds and
# packages each with the README's commands a few seconds apart, the first
# under umask 022 and the second under umask 077 (a builder who lets no one
# else read their files), and compares the .deb and -dbgsym .ddeb files byte
# for byte. SOURCE_DATE_EPOCH is unset,
# so the packages take their time stamps from the last commit. On a
# difference it names the members and files that differ.
# Usage: check_reproducible.sh SOURCE_DIR
set -u
src=$1
if ! command -v git >/dev/null 2>&1 || ! git -C "$src" rev-parse --git-dir >/dev/null 2>&1; then
  echo "skipped: git cannot read $src as a checkout (not a clone, no git, or another user's folder): the check clones it"
  exit 77
fi
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-4}

# checkout DIR: the last commit, then the working tree's files over it.
checkout() {
  git clone -q --no-hardlinks "$src" "$1" || { echo "cannot make the checkout $1"; return 1; }
  (cd "$src" && git ls-files -z --cached --others --exclude-standard) |
    tar -C "$src" --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -C "$1" -xf - ||
    { echo "cannot copy the working tree into $1"; return 1; }
}
# build DIR UMASK: the checkout, then the README's first command without the
# dependency check, then its packaging command, all under UMASK.
build() {
  (umask "$2" && checkout "$1" && cd "$1" &&
    env -u SOURCE_DATE_EPOCH cmake -S . -B build -DKS_BUILD_TESTS=OFF >build.log 2>&1 &&
    env -u SOURCE_DATE_EPOCH cmake --build build -j"$jobs" >>build.log 2>&1 &&
    env -u SOURCE_DATE_EPOCH cpack --config build/CPackConfig.cmake >>build.log 2>&1) ||
    { echo "building and packaging in $1 failed:"; tail -n 40 "$1/build.log"; return 1; }
}
a=$tmp/print_mnts
b=$tmp/second-checkout-of-print_mnts
build "$a" 022 || exit 1
sleep 2
build "$b" 077 || exit 1

status=0
for pattern in 'print-mnts_*.deb' 'print-mnts-dbgsym_*.ddeb'; do
  set -- "$a"/build/$pattern
  one=$1
  name=$(basename "$one")
  two=$b/build/$name
  if [ ! -f "$one" ] || [ ! -f "$two" ]; then
    echo "missing package $pattern: $one $two"
    status=1
    continue
  fi
  if cmp -s "$one" "$two"; then
    continue
  fi
  status=1
  echo "$name differs between the two checkouts:"
  mkdir -p "$tmp/x1/$name" "$tmp/x2/$name"
  (cd "$tmp/x1/$name" && ar x "$one") && (cd "$tmp/x2/$name" && ar x "$two")
  for member in $(ls "$tmp/x1/$name"); do
    cmp -s "$tmp/x1/$name/$member" "$tmp/x2/$name/$member" || echo "  member $member differs"
  done
  dpkg-deb -R "$one" "$tmp/r1-$name" && dpkg-deb -R "$two" "$tmp/r2-$name"
  diff -r "$tmp/r1-$name" "$tmp/r2-$name" | sed 's/^/  /'
  dpkg-deb -c "$one" >"$tmp/c1"
  dpkg-deb -c "$two" >"$tmp/c2"
  diff "$tmp/c1" "$tmp/c2" | sed 's/^/  /'
done
exit $status
