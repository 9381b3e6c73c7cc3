#!/bin/sh
# Compiler launcher of the test folder: compiles with clang++ in place of the g++ it is handed
# ($1), through ccache when present. Unoptimised, clang generates the test programs' code in
# two thirds of g++'s time, and the test sources are the larger part of the build. The options
# only g++ knows are left out.
shift
set -- "$@" --zef-end--
for a do
  shift
  case "$a" in
    --zef-end--) break ;;
    -Wno-subobject-linkage | -Wno-restrict | -Wno-stringop-overflow) ;;
    *) set -- "$@" "$a" ;;
  esac
done
if command -v ccache >/dev/null 2>&1; then
  exec ccache clang++ "$@"
fi
exec clang++ "$@"
