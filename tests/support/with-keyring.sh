#!/bin/sh
# Runs a command inside a private D-Bus session with an unlocked scratch Secret Service
# keyring, so the real keychain code can be tested headless.
set -e
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/run"
chmod 700 "$scratch/run"
export HOME="$scratch" XDG_RUNTIME_DIR="$scratch/run" XDG_DATA_HOME="$scratch/data"
exec dbus-run-session -- sh -c 'echo -n "scratch-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null; exec "$@"' sh "$@"
