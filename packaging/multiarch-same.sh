#!/usr/bin/env bash
# Marks Debian packages "Multi-Arch: same", which CMake's DEB generator has no setting for: each
# package is unpacked, the field added to its control file, and packed again in place.
#   packaging/multiarch-same.sh PACKAGE.deb...
set -euo pipefail
for deb in "$@"; do
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' EXIT
    chmod 755 "$tree"
    dpkg-deb -R "$deb" "$tree"
    grep -q '^Multi-Arch:' "$tree/DEBIAN/control" ||
        sed -i '/^Architecture:/a Multi-Arch: same' "$tree/DEBIAN/control"
    dpkg-deb --build --root-owner-group "$tree" "$deb" >/dev/null
    rm -rf "$tree"
    trap - EXIT
done
