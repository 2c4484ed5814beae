#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds and runs a C host against it with
# find_package, and checks the pkg-config file.
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
cmake -S "$source/tests/install/consumer" -B "$prefix/consumer" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="${CONSUMER_CFLAGS:-}" >/dev/null
cmake --build "$prefix/consumer" >/dev/null
QELPRT_CONFIG_DIR=/nonexistent-qelprt-config LD_LIBRARY_PATH="$prefix/lib" "$prefix/consumer/consumer"
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --libs qelprt | grep -q -- "-lqelprt"
test -f "$prefix/include/qelprt/host/Sys_GlobalStruct.h"
echo "install ok"
