#!/bin/sh
# Runs inside the terminal that bundlerun opens: greets, then waits for Enter.
echo "Hello from the example console bundle!"
for parameter in "$@"; do
  echo "Parameter: $parameter"
done
printf 'Press Enter to close this window. '
read -r _answer
# st ends with this script's status when it sees the script end before its terminal closes;
# a helper that keeps the terminal open a moment longer (deaf to the hang-up) lets it.
(trap '' HUP; exec sleep 1) &
