#!/bin/sh
# Installs the Debian packages that are missing from the list given, or by
# default from what building and running every test needs; does nothing when
# all are there. Uses sudo when not run as root. Runs `apt-get update` once,
# and only if something is missing.
# Usage: .ci/deps.sh [PACKAGE...]
set -eu
if [ $# -eq 0 ]; then
    set -- cmake g++ make pkg-config libgtest-dev googletest zlib1g-dev libdeflate-dev
fi
missing=
for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
if [ -z "$missing" ]; then
    exit 0
fi
sudo=
if [ "$(id -u)" -ne 0 ]; then
    sudo=sudo
fi
echo "deps: installing$missing"
$sudo apt-get update -qq
# shellcheck disable=SC2086 # the list is meant to be split
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
