#!/bin/sh
# Installs the Debian packages that building print_mnts needs and that are
# missing, using apt-get (through sudo when not run as root).
#   install-deps.sh build   compiler, CMake, pkg-config, libyaml
#   install-deps.sh test    the above, GoogleTest and the tools the tests call
#   install-deps.sh ci      the above, clang for fuzzing and sanitizers, Google Benchmark
set -eu
build="g++ cmake make pkg-config libyaml-dev"
test="$build libgtest-dev groff-base man-db dpkg-dev file"
ci="$test clang libclang-rt-dev libbenchmark-dev valgrind"
case "${1:-build}" in
  build) want=$build ;;
  test) want=$test ;;
  ci) want=$ci ;;
  *) echo "usage: $0 build|test|ci" >&2; exit 2 ;;
esac
missing=""
for p in $want; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
echo "installing:$missing" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
