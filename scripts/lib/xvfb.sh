# shellcheck shell=bash
# A private X server for the scripts that start the game.

# start_xvfb [SECONDS]: a private 1920x1080 Xvfb on a display number it picks
# itself; waits up to SECONDS (default 10) for it, exports DISPLAY and sets
# xvfb_pid, or fails when it did not come up.
start_xvfb() {
    local seconds=${1:-10} file i
    file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$file" >/dev/null 2>&1 &
    # shellcheck disable=SC2034  # the caller stops the server with it
    xvfb_pid=$!
    for ((i = 0; i < seconds * 10; i++)); do
        [ -s "$file" ] && break
        sleep 0.1
    done
    DISPLAY=:$(head -n1 "$file")
    rm -f "$file"
    if [ "$DISPLAY" = : ]; then
        echo "Xvfb did not start within $seconds s" >&2
        return 1
    fi
    export DISPLAY
}

# ensure_display: the display there is, or else a private Xvfb (start_xvfb)
# that is stopped when the script exits.
ensure_display() {
    [ -z "${DISPLAY:-}" ] || return 0
    start_xvfb 10
    trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
}
