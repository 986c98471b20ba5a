#!/bin/sh
# Greets the user in a box when askbox is at hand, on standard output otherwise.
greeting="Hello from the example bundle!"
if [ "$#" -gt 0 ]; then
  greeting="$greeting Parameters: $*"
fi
if command -v askbox >/dev/null 2>&1; then
  exec askbox "Hello" "$greeting"
fi
echo "$greeting"
