#!/bin/bash
# Checks the built libKelvanorDll64.so:
#   check_library.sh exports LIB EXPECTED  - the dynamic symbols it defines are
#                                           exactly the names in EXPECTED
#   check_library.sh needed LIB           - it needs no Qt and no AngelScript
#                                           library, directly or indirectly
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
*)
  echo "usage: $0 exports LIB EXPECTED | needed LIB" >&2
  exit 2
  ;;
esac
