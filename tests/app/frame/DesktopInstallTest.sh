#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what the desktop
# sees: the desktop entry is valid, the MIME database maps net, lesson and
# script files to their types, and a net opens with Kelvanor.
# Usage: DesktopInstallTest.sh <build folder>
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/Kelvanor"
test -f "$prefix/share/icons/hicolor/scalable/apps/kelvanor.svg"
test -f "$prefix/share/doc/kelvanor/README.md"
desktop-file-validate "$prefix/share/applications/kelvanor.desktop"

update-mime-database "$prefix/share/mime" >/dev/null
for glob in "application/x-kelvanor-net:\*.kvn" "application/x-kelvanor-lesson:\*.kvl" \
            "application/x-kelvanor-script:\*.as"; do
  grep -q ":${glob}\$" "$prefix/share/mime/globs2" || { echo "no glob $glob"; exit 1; }
done

update-desktop-database "$prefix/share/applications" 2>/dev/null
export XDG_DATA_DIRS="$prefix/share:/usr/share"
export XDG_DATA_HOME="$prefix/empty-home"
default="$(xdg-mime query default application/x-kelvanor-net)"
[ "$default" = "kelvanor.desktop" ] || { echo "a net opens with '$default'"; exit 1; }

if command -v gio >/dev/null; then
  printf 'KVN' > "$prefix/net.kvn"
  type="$(gio info -a standard::content-type "$prefix/net.kvn" | sed -n 's/.*content-type: //p')"
  [ "$type" = "application/x-kelvanor-net" ] || { echo "a .kvn file is '$type'"; exit 1; }
fi
echo "desktop install: 1 passed, 0 failed"
