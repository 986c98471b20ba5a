#!/bin/sh
# Runs inside the terminal that bundlerun opens: greets, then waits for Enter.
echo "Hello from the example console bundle!"
for parameter in "$@"; do
  echo "Parameter: $parameter"
done
printf 'Press Enter to close this window. '
read -r _answer
