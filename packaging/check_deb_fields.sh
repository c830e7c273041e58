#!/bin/sh
# Checks the control fields of the print-mnts .deb DEB: its name, its
# version, the C library as its only dependency (computed by dpkg-shlibdeps;
# a package without Depends installs and fails later), and the libyaml linked
# in as Built-Using, which must be the source package and version of the
# installed libyaml-dev (or LIBYAML, e.g. "libyaml (= 0.2.5-1)", when given).
# Prints every fault and the fields, and exits 1 on a fault.
# Usage: check_deb_fields.sh DEB VERSION [LIBYAML]
set -u
deb=$1
version=$2
if [ "$#" -ge 3 ]; then
  libyaml=$3
else
  libyaml=$(dpkg-query -W -f='${source:Package} (= ${source:Version})' libyaml-dev) || exit 1
fi

status=0
field() { dpkg-deb -f "$deb" "$1"; }
if [ "$(field Package)" != print-mnts ]; then
  echo "Package is '$(field Package)', expected print-mnts"
  status=1
fi
if [ "$(field Version)" != "$version" ]; then
  echo "Version is '$(field Version)', expected $version"
  status=1
fi
# Everything but the C library is linked in: one dependency, no list.
depends=$(field Depends)
case "$depends" in
  *[,\|]*)
    echo "Depends is '$depends', expected the C library alone"
    status=1
    ;;
  libc6 | "libc6 ("*")") ;;
  "")
    echo "the package has no Depends field (is dpkg-shlibdeps, from dpkg-dev, installed?)"
    status=1
    ;;
  *)
    echo "Depends is '$depends', expected the C library alone"
    status=1
    ;;
esac
if [ "$(field Built-Using)" != "$libyaml" ]; then
  echo "Built-Using is '$(field Built-Using)', expected '$libyaml'"
  status=1
fi
if [ "$status" -ne 0 ]; then
  echo "control fields:"
  dpkg-deb -f "$deb"
fi
exit $status
