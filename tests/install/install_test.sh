#!/usr/bin/env bash
# Installs the build into a temporary prefix and moves the install elsewhere; from there, with an
# environment holding nothing but PATH and HOME (no LD_LIBRARY_PATH), builds and runs a C host
# through pkg-config and one through find_package, loads the library by its file name as an
# interpreter would, and runs the installed qelprint demo. The hosts, and the README's example of
# the per-call options, compile without a warning under -Wall -Wextra, the example in C and C++.
#   install_test.sh BUILD_DIR SOURCE_DIR LIBDIR C_COMPILER [CXX_COMPILER]
set -euo pipefail
build=$1 source=$2 libdir=$3 cc=$4 cxx=${5:-}
strict=(-Wall -Wextra -Werror)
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

# The development files hold links only to the libraries a host links; the report's own parts
# are there by their sonames alone. The manual pages of the API and the settings come along.
for part in qelprtmodel qelcanvas qeldiag qelcfg; do
    [ ! -e "$lib/lib$part.so" ] || fail "lib$part.so is installed, a link no host may use"
done
for page in man3/qelprt.3.gz man5/qelprt.conf.5.gz; do
    [ -s "$prefix/share/man/$page" ] || fail "the manual page $page is not installed"
done

# pkg-config: the prefix from the file's own place; every library it names is installed.
export PKG_CONFIG_PATH=$lib/pkgconfig
[ "$(realpath "$(pkg-config --variable=includedir qelprt)")" = "$prefix/include" ] ||
    fail "pkg-config gives the headers as $(pkg-config --variable=includedir qelprt)"
for flag in $(pkg-config --static --libs-only-l qelprt); do
    [ -e "$lib/lib${flag#-l}.so" ] || fail "pkg-config names $flag, which is not installed"
done
read -ra flags <<<"$(pkg-config --cflags --libs qelprt)"
"$cc" "${strict[@]}" ${CONSUMER_CFLAGS:-} "$source/tests/install/consumer/consumer.c" "${flags[@]}" \
    -Wl,-rpath,"$(pkg-config --variable=libdir qelprt)" -o "$work/host-pkg-config"
clean "$work/host-pkg-config" >/dev/null || fail "the host built through pkg-config failed"

# find_package: the package offers only qelprt::qelprt and qelprt::qelhostrt (the consumer
# checks); the host runs with the run path CMake gives it.
cmake -S "$source/tests/install/consumer" -B "$work/consumer" -G Ninja -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_C_FLAGS="${strict[*]} ${CONSUMER_CFLAGS:-}" >/dev/null
cmake --build "$work/consumer" >/dev/null
clean "$work/consumer/consumer" >/dev/null || fail "the host built through find_package failed"

# The README's example of QelPrintOptions, as a host writes it into a function of its own.
read -ra flags <<<"$(pkg-config --cflags qelprt)"
example=$(awk '/^```c$/ { block = ""; inside = 1; next }
               /^```$/ && inside { if (block ~ /QelPrintOptions options;/) print block; inside = 0 }
               inside { block = block $0 "\n" }' "$source/README.md")
[ -n "$example" ] || fail "the README shows no QelPrintOptions example"
{
    printf '#include <stdio.h>\n#include <string.h>\n#include "qelprt/qelprt.h"\n'
    printf 'void example(TEcgRecord ecg, TestInfo info) {\n%s\n}\n' "$example"
} >"$work/example.c"
"$cc" -std=c99 "${strict[@]}" "${flags[@]}" -c "$work/example.c" -o "$work/example-c.o" ||
    fail "the README's example does not compile clean as C"
if [ -n "$cxx" ]; then
    "$cxx" -x c++ "${strict[@]}" "${flags[@]}" -c "$work/example.c" -o "$work/example-cxx.o" ||
        fail "the README's example does not compile clean as C++"
fi

# Loaded by its file name, the library finds its siblings itself.
"$cc" "$source/tests/install/loader.c" "${flags[@]}" -o "$work/loader"
clean "$work/loader" "$lib/libqelprt.so.0" >/dev/null || fail "the library does not load by name"

# The installed qelprint runs on the installed library.
version=$(clean "$prefix/bin/qelprint" --version)
[[ $version == *"($prefix/"* ]] || fail "qelprint --version: $version"
(cd "$work/demo" && clean "$prefix/bin/qelprint" demo -o report.pdf >/dev/null)
[ "$(head -c 5 "$work/demo/report.pdf")" = "%PDF-" ] || fail "qelprint demo wrote no PDF"
echo "install ok"
