# Shared by the scripts that build the Windows libraries (sourced; part of their recipes).

# Runs a command with its output put aside; when it fails, that output and the command go to
# stderr, and its status is returned.
quietly() {
  local out status=0
  out=$(mktemp)
  "$@" >"$out" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$out" >&2
    echo "$(basename "$0"): '$*' failed with status $status" >&2
  fi
  rm -f "$out"
  return "$status"
}

# Holds the lock of one recipe in the cache (folder $1, recipe $2) until the script ends: another
# run of the same recipe waits for it, then finds the recipe's folders as this run left them.
# Other recipes, built by other checkouts sharing the cache, are never touched.
lock_recipe() {
  mkdir -p "$1"
  exec 9>"$1/$2.lock"
  flock 9
}
