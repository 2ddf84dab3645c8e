#!/bin/sh
# Acme Widget: prints its settings file.
cat "$(dirname "$0")/widget.ini"
