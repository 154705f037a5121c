#!/bin/sh
# Runs a test program on a private session bus of its own; exit code 77 (skipped) without dbus-run-session.
if ! command -v dbus-run-session >/dev/null 2>&1; then
    echo "dbus-run-session is not installed; skipping $1"
    exit 77
fi
exec dbus-run-session -- "$@"
