#!/bin/bash
# Checks the built libKelvanorDll64.so:
#   check_library.sh exports LIB EXPECTED  - the dynamic symbols it defines are
#                                           exactly the names in EXPECTED
#   check_library.sh needed LIB           - it needs no Qt and no AngelScript
#                                           library, directly or indirectly
#   check_library.sh installed BUILD HOST.c - installs the build into a
#                                           temporary folder, builds HOST.c
#                                           with pkg-config's flags for
#                                           kelvanor and runs it
set -euo pipefail
mode=$1
lib=$2
case "$mode" in
exports)
  actual=$(nm -D --defined-only "$lib" | awk '{print $NF}' | sed 's/@.*//' | sort)
  if ! diff <(sort "$3") <(echo "$actual"); then
    echo "exported symbols differ from $3 (< expected, > exported)" >&2
    exit 1
  fi
  echo "$(echo "$actual" | wc -l) exports, as listed"
  ;;
needed)
  libs=$(ldd "$lib")
  echo "$libs"
  if grep -Eiq 'libQt|angelscript' <<<"$libs"; then
    echo "the library needs a Qt or AngelScript library" >&2
    exit 1
  fi
  ;;
installed)
  prefix=$(mktemp -d)
  trap 'rm -rf "$prefix"' EXIT
  cmake --install "$lib" --prefix "$prefix" --component Unspecified >/dev/null
  pc=$(dirname "$(find "$prefix" -name kelvanor.pc)")
  flags=$(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs kelvanor)
  # shellcheck disable=SC2086
  # KV_HOST_CFLAGS: the sanitizer of a sanitizer build, which the library needs.
  cc -std=c11 -Wall -Wextra -Wpedantic -Werror ${KV_HOST_CFLAGS:-} "$3" $flags -o "$prefix/host"
  LD_LIBRARY_PATH=$(dirname "$(find "$prefix" -name libKelvanorDll64.so)") "$prefix/host"
  ;;
*)
  echo "usage: $0 exports LIB EXPECTED | needed LIB | installed BUILD HOST.c" >&2
  exit 2
  ;;
esac
