# Sourced by the command-line tests. They may run a program through wine,
# whose own messages share the program's standard error: a background
# service of a fresh prefix that faults prints "wine: Unhandled page fault
# ..." into whichever program started it. Those lines are shown, marked as
# wine's, and kept out of what the program is held to; its exit status
# still tells whether the program itself failed.

# without_runner_lines RUNNER...: standard input without carriage returns,
# and without wine's lines when RUNNER is wine.
without_runner_lines() {
  if [[ "$*" != *wine* ]]; then
    tr -d '\r'
    return
  fi
  local line
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%$'\r'}
    if [[ "$line" =~ ^(wine: |[0-9a-f]{4}:(err|fixme|warn|trace):) ]]; then
      echo "   (wine, not the program: $line)" >&2
    else
      printf '%s\n' "$line"
    fi
  done
}
