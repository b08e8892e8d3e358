#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, fuzz and
# benchmark. Safe to run again; it installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config python3  # build
  libgmp-dev          # big integers
  libabsl-dev         # hash maps, inlined vectors, hashing
  libcli11-dev        # command line of zorv-translate
  libgtest-dev libgmock-dev  # unit tests
  libbenchmark-dev    # benchmarks
  z3 cvc5             # solvers that judge the output
  libz3-dev libcvc5-dev  # solver APIs, for side-by-side benchmarks
  clang libclang-rt-14-dev  # libFuzzer and sanitizer runtimes
  boolector           # a third solver behind zorv-solve
  python3-matplotlib  # benchmark plots
  pybind11-dev python3-pybind11 python3-dev  # the Python package
  python3-pytest      # tests of the Python package
  python3-z3          # z3's Python API, measured against the Python builder
  python3-distributed # Dask: batches on a cluster
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
