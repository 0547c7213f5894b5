# Sourced by the scripts that install Debian packages. On a new machine the system's own
# package run (first updates, cloud set-up) may hold apt's locks for minutes: these wait
# for it, up to package_lock_wait_s, instead of failing at once.
#
# apt-get install waits for dpkg's lock by itself when told how long; apt-get update does
# not wait for the package lists' lock, so it is tried again for as long as that lock,
# and nothing else, is what stops it.

package_lock_wait_s="${HALVYN_PACKAGE_LOCK_WAIT:-600}"
package_lock_retry_s=5

apt_sudo=""
[ "$(id -u)" -ne 0 ] && apt_sudo="sudo"

# apt-get update, quietly; its messages in English, so that a lock it could not get is
# recognised in any locale.
apt_update() {
    local waited=0 output
    while true; do
        if output=$($apt_sudo env LC_ALL=C apt-get update -qq -o DPkg::Lock::Timeout="$package_lock_wait_s" 2>&1); then
            [ -z "$output" ] || echo "$output" >&2
            return 0
        fi
        if ! grep -q "Could not get lock" <<< "$output" || [ "$waited" -ge "$package_lock_wait_s" ]; then
            echo "$output" >&2
            return 1
        fi
        [ "$waited" -gt 0 ] || echo "Waiting for another package run to release apt's lock (up to ${package_lock_wait_s} s)" >&2
        sleep "$package_lock_retry_s"
        waited=$((waited + package_lock_retry_s))
    done
}

# apt-get install of the packages given, without recommends and without questions.
apt_install() {
    $apt_sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        -o DPkg::Lock::Timeout="$package_lock_wait_s" "$@"
}
