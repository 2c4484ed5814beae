#!/usr/bin/env bash
# Installs the build into a temporary prefix and moves the install elsewhere; from there, with an
# environment holding nothing but PATH and HOME (no LD_LIBRARY_PATH), builds and runs a C host
# through pkg-config and one through find_package, loads the library by its file name as an
# interpreter would, and runs the installed qelprint demo.
#   install_test.sh BUILD_DIR SOURCE_DIR LIBDIR C_COMPILER
set -euo pipefail
build=$1 source=$2 libdir=$3 cc=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/home" "$work/demo"
clean() {
    env -i PATH="$PATH" HOME="$work/home" QELPRT_CONFIG_DIR=/nonexistent-qelprt-config "$@"
}
fail() {
    echo "install test: $*" >&2
    exit 1
}

cmake --install "$build" --prefix "$work/installed" >/dev/null
# Nothing goes outside the prefix it was given.
outside=$(grep -v "^$work/installed/" "$build/install_manifest.txt" || true)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"
mv "$work/installed" "$work/moved"
prefix=$work/moved
lib=$prefix/$libdir

# Every installed program and library finds ours relative to its own place, never by a path of
# the build or of the first install.
for elf in "$prefix/bin/qelprint" "$lib"/lib*.so.*.*; do
    runpath=$(readelf -d "$elf" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
    [ -n "$runpath" ] || fail "$elf has no run path"
    IFS=: read -ra entries <<<"$runpath"
    for entry in "${entries[@]}"; do
        [[ $entry == '$ORIGIN'* ]] || fail "$elf has the run path $runpath"
    done
done

# pkg-config: the prefix from the file's own place; every library it names is installed.
export PKG_CONFIG_PATH=$lib/pkgconfig
[ "$(realpath "$(pkg-config --variable=includedir qelprt)")" = "$prefix/include" ] ||
    fail "pkg-config gives the headers as $(pkg-config --variable=includedir qelprt)"
for flag in $(pkg-config --static --libs-only-l qelprt); do
    [ -e "$lib/lib${flag#-l}.so" ] || fail "pkg-config names $flag, which is not installed"
done
read -ra flags <<<"$(pkg-config --cflags --libs qelprt)"
"$cc" ${CONSUMER_CFLAGS:-} "$source/tests/install/consumer/consumer.c" "${flags[@]}" \
    -Wl,-rpath,"$(pkg-config --variable=libdir qelprt)" -o "$work/host-pkg-config"
clean "$work/host-pkg-config" >/dev/null || fail "the host built through pkg-config failed"

# find_package: the package offers only qelprt::qelprt and qelprt::qelhostrt (the consumer
# checks); the host runs with the run path CMake gives it.
cmake -S "$source/tests/install/consumer" -B "$work/consumer" -G Ninja -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="${CONSUMER_CFLAGS:-}" >/dev/null
cmake --build "$work/consumer" >/dev/null
clean "$work/consumer/consumer" >/dev/null || fail "the host built through find_package failed"

# Loaded by its file name, the library finds its siblings itself.
read -ra flags <<<"$(pkg-config --cflags qelprt)"
"$cc" "$source/tests/install/loader.c" "${flags[@]}" -o "$work/loader"
clean "$work/loader" "$lib/libqelprt.so.0" >/dev/null || fail "the library does not load by name"

# The installed qelprint runs on the installed library.
version=$(clean "$prefix/bin/qelprint" --version)
[[ $version == *"($prefix/"* ]] || fail "qelprint --version: $version"
(cd "$work/demo" && clean "$prefix/bin/qelprint" demo -o report.pdf >/dev/null)
[ "$(head -c 5 "$work/demo/report.pdf")" = "%PDF-" ] || fail "qelprint demo wrote no PDF"
echo "install ok"
