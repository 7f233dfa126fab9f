#!/usr/bin/env bash
# Every C++ file of the tree is in the layout .clang-format describes, so a
# change that leaves it fails here instead of in review.
#   format_check.sh SOURCE_DIR
set -euo pipefail
cd "$1"
git ls-files '*.cc' '*.h' | grep -v '^fuzz/corpus/' | xargs clang-format --dry-run --Werror
