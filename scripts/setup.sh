#!/usr/bin/env bash
# Installs the Debian packages listed in packages.txt that are not installed yet;
# "setup.sh fuzz" installs those of packages-fuzz.txt (the fuzz targets' compiler) as well.
# Runs apt-get update only when something is missing; safe to run again and again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
missing=()
while read -r pkg; do
    [[ -z "$pkg" || "$pkg" == \#* ]] && continue
    status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done < <(cat "$here/packages.txt"; [[ "${1:-}" == fuzz ]] && cat "$here/packages-fuzz.txt" || true)
if (( ${#missing[@]} == 0 )); then
    echo "setup: every package is installed"
    exit 0
fi
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# jackd2 asks about real-time priority otherwise
echo "jackd2 jackd/tweak_rt_limits boolean false" | $sudo debconf-set-selections
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
