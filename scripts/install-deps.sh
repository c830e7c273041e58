#!/bin/sh
# Installs the Debian packages that building print_mnts needs and that are
# missing, using apt-get: as root directly, otherwise through sudo where this
# user may use it without a password prompt (sudo -n true). Otherwise it
# prints the apt-get line to run as root and installs nothing.
#   install-deps.sh build    compiler, CMake, pkg-config, libyaml, JSON for
#                            Modern C++ (kestrova-conf)
#   install-deps.sh package  build, and what cpack needs for the Debian
#                            package (dpkg-shlibdeps from dpkg-dev, file)
#   install-deps.sh test     package, GoogleTest and the tools the tests call
#                            (manual pages, lintian, JSON schema and YAML for
#                            Python, libfiu, ACL and attribute tools, e2fsprogs,
#                            xfsprogs,
#                            tmux and bash-completion)
#   install-deps.sh bench    test, Google Benchmark, valgrind and /usr/bin/time
#                            for the README's figures
#   install-deps.sh ci       bench, clang-16 with its sanitizer and fuzzer
#                            runtimes, clang-tidy-16 and the symbolizer (llvm)
#                            for readable sanitizer reports
set -eu
build="g++ cmake make pkg-config libyaml-dev nlohmann-json3-dev"
package="$build dpkg-dev file"
test="$package libgtest-dev groff-base man-db lintian python3-jsonschema python3-yaml fiu-utils libfiu-dev acl attr e2fsprogs xfsprogs tmux bash-completion"
bench="$test libbenchmark-dev valgrind time"
ci="$bench clang-16 libclang-rt-16-dev clang-tidy-16 llvm"
case "${1:-build}" in
  build) want=$build ;;
  package) want=$package ;;
  test) want=$test ;;
  bench) want=$bench ;;
  ci) want=$ci ;;
  *) echo "usage: $0 build|package|test|bench|ci" >&2; exit 2 ;;
esac
missing=""
for p in $want; do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  sudo=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  # sudo resets the environment, so env sets the variable behind it.
  sudo="sudo env DEBIAN_FRONTEND=noninteractive"
else
  echo "missing Debian packages:$missing" >&2
  if command -v sudo >/dev/null 2>&1; then
    echo "nothing was installed: this user may not use sudo here without a password prompt" >&2
    echo "(after \`sudo -v\` it may, if this user may use sudo at all); as root, run:" >&2
  else
    echo "nothing was installed: installing needs root, and sudo is not installed; as root, run:" >&2
  fi
  echo "  apt-get update && apt-get install --no-install-recommends$missing" >&2
  exit 1
fi
echo "installing:$missing" >&2
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
