#!/usr/bin/env bash
# Starts or stops the JACK server (dummy driver, no sound card, no real-time scheduling) that the
# tests labelled midi use. Its long client timeout and period leave room for clients slowed down
# by the sanitizers or a busy machine. It runs synchronously: asynchronously, a cycle whose
# clients are more than a period late is skipped for the late ones, and the MIDI events written
# in it never reach them; synchronously the server waits (up to the client timeout) and nothing
# is lost, so every message a test sends arrives and once a cycle has begun, every client has
# finished the one before. Usage: jack-server.sh start|stop <server name> <state folder> [keep]
# ("keep": leave the files of its clients in /dev/shm, for clients still open in the caller)
set -euo pipefail

action=$1
name=$2
state=$3
keep=${4:-}
pidfile="$state/jackd.pid"
mkdir -p "$state"

# jack_wait -c exits 0 either way; its answer is in its output.
running() { [ "$(JACK_DEFAULT_SERVER="$name" jack_wait -c 2>/dev/null)" = running ]; }

case "$action" in
start)
    if running; then
        echo "JACK server '$name' already runs"
        exit 0
    fi
    # A server of the same name may still be shutting down from an earlier run: try again.
    for _ in $(seq 20); do
        # Detached and with its output in a file, so ctest does not wait for it.
        setsid jackd --sync --no-realtime --timeout 5000 --name "$name" -d dummy -r 48000 -p 1024 \
            </dev/null >"$state/jackd.log" 2>&1 &
        echo $! >"$pidfile"
        for _ in $(seq 100); do
            if running; then
                echo "JACK server '$name' started (pid $(cat "$pidfile"))"
                exit 0
            fi
            kill -0 "$(cat "$pidfile")" 2>/dev/null || break
            sleep 0.1
        done
        grep -q "already active" "$state/jackd.log" || break
        sleep 0.5
    done
    echo "JACK server '$name' did not start:" >&2
    cat "$state/jackd.log" >&2
    exit 1
    ;;
stop)
    if [ -f "$pidfile" ]; then
        pid=$(cat "$pidfile")
        if kill -0 "$pid" 2>/dev/null && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = jackd ]; then
            # SIGTERM lets the server give back its slot in JACK's registry of 8 servers; a killed
            # one keeps it until a server of the same name starts, and too many such slots make
            # every JACK user on the machine fail with "Too many servers already active". So
            # wait for it: it waits in turn for clients that died without closing (up to its
            # client timeout), and a sanitizer-slowed client takes long to go.
            kill "$pid"
            for _ in $(seq 250); do
                kill -0 "$pid" 2>/dev/null || break
                sleep 0.1
            done
            if kill -0 "$pid" 2>/dev/null; then
                echo "JACK server '$name' did not stop in 25 s; killed" >&2
                kill -KILL "$pid" 2>/dev/null || true
            fi
            for _ in $(seq 50); do
                [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = jackd ] || break
                sleep 0.1
            done
        fi
        rm -f "$pidfile"
    fi
    # The semaphores and shared memory of this server's clients: those still open when it went
    # are left behind in /dev/shm. A client of it that is still open needs them to close (libjack
    # fails on the way out without them), so a caller with such clients keeps them for now.
    if [ -z "$keep" ] && ! running; then
        rm -f "/dev/shm/jack_sem.$(id -u)_${name}_"* "/dev/shm/jack_${name}_"*
    fi
    echo "JACK server '$name' stopped"
    ;;
*)
    echo "usage: $0 start|stop <server name> <state folder>" >&2
    exit 2
    ;;
esac
