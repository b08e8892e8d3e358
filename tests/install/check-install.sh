#!/usr/bin/env bash
# Installs the build tree into a fresh prefix, then builds the API example
# as an outside project twice, with find_package(zorv) and with pkg-config,
# and checks what each prints.
set -euo pipefail
build_dir=$1 source_dir=$2 work=$3
example=$source_dir/examples/api/overflow.cpp
expected=$source_dir/examples/api/overflow.smt2

rm -rf "$work" && mkdir -p "$work"
cmake --install "$build_dir" --prefix "$work/prefix" > "$work/install.log"
test -x "$work/prefix/bin/zorv-translate"

cmake -S "$source_dir/tests/install/consumer" -B "$work/cmake-build" \
  -DCMAKE_PREFIX_PATH="$work/prefix" -DEXAMPLE_SOURCE="$example" \
  -DCMAKE_BUILD_TYPE=Release > "$work/configure.log"
cmake --build "$work/cmake-build" > "$work/build.log"
"$work/cmake-build/overflow" | diff -u "$expected" -

libdir=$(find "$work/prefix" -name zorv.pc -printf '%h\n' | head -1)
PKG_CONFIG_PATH=$libdir c++ -std=c++20 "$example" -o "$work/overflow-pc" \
  $(PKG_CONFIG_PATH=$libdir pkg-config --cflags --libs --static zorv)
"$work/overflow-pc" | diff -u "$expected" -

"$work/prefix/bin/zorv-translate" --export-smtlib "$source_dir/examples/overflow.zorv" |
  diff -u "$source_dir/examples/overflow.smt2" -
echo "install tree works with find_package, pkg-config and the installed tool"
