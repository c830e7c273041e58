#!/bin/sh
# Installs the Debian packages that building print_mnts needs and that are
# missing, using apt-get: as root directly, otherwise through sudo. Without
# either it says what is needed and installs nothing.
#   install-deps.sh build   compiler, CMake, pkg-config, libyaml
#   install-deps.sh test    the above, GoogleTest and the tools the tests call
#                           (manual pages, packaging, lintian)
#   install-deps.sh ci      the above, clang for fuzzing and sanitizers, the
#                           symbolizer (llvm) for readable sanitizer reports,
#                           Google Benchmark, valgrind
set -eu
build="g++ cmake make pkg-config libyaml-dev nlohmann-json3-dev"
test="$build libgtest-dev groff-base man-db dpkg-dev file lintian python3-jsonschema python3-yaml"
ci="$test clang libclang-rt-dev llvm libbenchmark-dev valgrind"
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
if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif command -v sudo >/dev/null 2>&1; then
  # sudo resets the environment, so env sets the variable behind it.
  sudo="sudo env DEBIAN_FRONTEND=noninteractive"
else
  echo "missing Debian packages:$missing" >&2
  echo "installing them needs root: run this script as root, or install sudo and allow this user to use it" >&2
  exit 1
fi
echo "installing:$missing" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
