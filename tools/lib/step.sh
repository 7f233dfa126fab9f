# step TOOL NAME LOG COMMAND...: runs one step of a tool quietly into LOG and
# says on standard error how long it took; when it fails, the end of LOG and
# exit 1. Sourced by the scripts that build libraries.
step() {
  local tool=$1 name=$2 log=$3 start
  shift 3
  start=$(date +%s)
  if ! "$@" >"$log" 2>&1; then
    echo "$tool: $name failed; the end of $log:" >&2
    tail -40 "$log" >&2
    exit 1
  fi
  echo "$tool: $name $(($(date +%s) - start)) s" >&2
}
