#!/usr/bin/env bash
# Installs the system packages that building and testing zorva-view need.
# Checks first with dpkg; installs only what is missing (as root), otherwise
# prints the command to run. `deps.sh --bench` adds the peer languages the
# benchmarks compare against (cairo for bench/draw) and Google Benchmark for the micro-benchmarks;
# `deps.sh --fuzz` adds clang and its libFuzzer
# runtime for the harnesses under fuzz/.
set -eu

PACKAGES=(
    g++ cmake ninja-build pkg-config
    libgc-dev
    zlib1g-dev
    libcurl4-openssl-dev ca-certificates
    libffi-dev
    libstb-dev libdeflate-dev
    imagemagick python3-pil
    libgtest-dev
    clang-format-14
    libssl-dev
    python3 openssl python3-pyftpdlib python3-aiosmtpd  # the network tests' peers and certificates
)
for option in "$@"; do
    case $option in
        --bench) PACKAGES+=(python3 lua5.4 tcl perl libbenchmark-dev python3-cairo) ;;
        --fuzz) PACKAGES+=(clang-14 libclang-rt-14-dev) ;;
    esac
done

missing=()
for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

cmd=(apt-get install -y --no-install-recommends "${missing[@]}")
if [ "$(id -u)" -eq 0 ]; then
    echo "deps: installing ${missing[*]}" >&2
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq >/dev/null || true
    "${cmd[@]}" >/dev/null
else
    echo "deps: missing packages; run as root: ${cmd[*]}" >&2
    exit 1
fi
