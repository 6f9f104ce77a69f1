#!/bin/bash
# Downloads every service's sample owner with corvane-cli --demo and compares the tree it
# leaves (each file's path and the start of its SHA-256) with the tree kept in data/: the
# adapters and the download engine may be restructured, but no service may save a different
# file, name or byte. Two runs: the default settings, and serial file names with the names
# file and Taobao's main pictures only, every question answered yes.
#   demo_trees_test.sh CORVANE_CLI SAMPLES_DIR
# To record the trees anew after an intended change: RECORD=1 demo_trees_test.sh ...
set -u
CLI=$(readlink -f "$1")
SAMPLES=$(readlink -f "$2")
HERE=$(cd "$(dirname "$0")" && pwd)
OWNERS=$HERE/data/demo-owners.txt
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY CORVANE_CONFIG_DIR
# Every run names its own configuration folder; a home of the test's own keeps anything else
# out of the real one.
TEST_HOME=$(mktemp -d)
export HOME=$TEST_HOME XDG_CONFIG_HOME=$TEST_HOME/.config XDG_CACHE_HOME=$TEST_HOME/.cache

tree_of() { # SETTINGS OUT [download args...]
  local settings=$1 out=$2
  shift 2
  : >"$out"
  while read -r site addr rest; do
    [ -z "$site" ] && continue
    rest=${rest//@SAMPLES@/$SAMPLES}
    local save cfg status
    save=$(mktemp -d)
    cfg=$(mktemp -d)
    (
      cd "$cfg" || exit 1
      if [ -n "$settings" ]; then
        # shellcheck disable=SC2086
        "$CLI" --config-dir "$cfg" settings --site "$site" $settings >/dev/null 2>&1
      fi
      # shellcheck disable=SC2086
      timeout 120 "$CLI" --demo --config-dir "$cfg" --site "$site" download "$addr" $rest "$@" \
        --save "$save" </dev/null >/dev/null 2>&1
    )
    status=$?
    echo "## $site $addr exit=$status" >>"$out"
    (cd "$save" && find . -type f | LC_ALL=C sort | while read -r f; do
      echo "$f $(sha256sum <"$f" | cut -c1-16)"
    done) >>"$out"
    rm -rf "$save" "$cfg"
  done <"$OWNERS"
}

work=$(mktemp -d)
trap 'rm -rf "$work" "$TEST_HOME"' EXIT
failed=0
check() { # NAME SETTINGS [download args...]
  local name=$1 settings=$2
  shift 2
  tree_of "$settings" "$work/$name" "$@"
  if [ -n "${RECORD:-}" ]; then
    cp "$work/$name" "$HERE/data/$name"
  elif ! diff -u "$HERE/data/$name" "$work/$name"; then
    echo "the files saved differ from data/$name"
    failed=1
  fi
}
check demo-trees.txt ""
check demo-trees-serial-names.txt "--flag names-file=on --file-mode serial --flag taobao-main-only=on" --yes
if [ $failed = 0 ]; then
  echo "1 passed, 0 failed"
else
  echo "0 passed, 1 failed"
fi
exit $failed
