# shellcheck shell=bash
# A root of another architecture for scripts/check-arch.sh: whether this
# machine runs its programs natively, and where it does not, qemu-user
# through binfmt_misc, set up and put back as it was found. Sourced after
# scripts/lib/debian-root.sh, with arch and suite set.

host_arch=$(dpkg --print-architecture)
case "$host_arch:$arch" in
"$host_arch:$host_arch" | amd64:i386 | arm64:armhf | arm64:armel) emulated=0 ;;
*) emulated=1 ;;
esac

# qemu's name for a Debian architecture.
qemu_name() {
    case $1 in
    amd64) echo x86_64 ;;
    i386) echo i386 ;;
    arm64) echo aarch64 ;;
    armhf | armel) echo arm ;;
    ppc64el) echo ppc64le ;;
    ppc64) echo ppc64 ;;
    s390x) echo s390x ;;
    riscv64) echo riscv64 ;;
    mips64el) echo mips64el ;;
    mipsel) echo mipsel ;;
    loong64) echo loongarch64 ;;
    *) return 1 ;;
    esac
}

binfmt=/proc/sys/fs/binfmt_misc
# Checks of several architectures may run at once: each holds the users'
# lock, shared, while it runs; the first one notes in the state folder how it
# found binfmt_misc, and the last one out puts all of that back. Setting up
# and putting back take the setup lock, one check at a time.
binfmt_setup_lock=/run/lock/kelmor-check-arch-setup.lock
binfmt_users_lock=/run/lock/kelmor-check-arch-users.lock
binfmt_state=/run/kelmor-check-arch

put_back_binfmt() {
    flock -x "$binfmt_setup_fd"
    # Only the last check out gets the users' lock for itself.
    flock -x -n "$binfmt_users_fd" || return 0
    local noted entry
    for noted in "$binfmt_state"/entry-*; do
        [ -e "$noted" ] || continue
        entry=${noted#"$binfmt_state"/entry-}
        if [ -e "$binfmt/$entry" ]; then
            case $(cat "$noted") in
            absent) echo -1 >"$binfmt/$entry" ;;
            disabled) echo 0 >"$binfmt/$entry" ;;
            esac
        fi
    done
    if [ -e "$binfmt_state/mounted" ]; then
        umount "$binfmt" || echo "$root_label: could not unmount $binfmt again" >&2
    fi
    rm -rf "$binfmt_state"
}

set_up_emulation() {
    local name
    name=$(qemu_name "$arch") || {
        echo "$root_label: no qemu-user interpreter known for $arch" >&2
        exit 1
    }
    if [ ! -e "/usr/share/binfmts/qemu-$name" ] || ! command -v update-binfmts >/dev/null; then
        apt-get update
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
            qemu-user-static binfmt-support
    fi
    exec {binfmt_setup_fd}>"$binfmt_setup_lock" {binfmt_users_fd}>"$binfmt_users_lock"
    flock -x "$binfmt_setup_fd"
    flock -s "$binfmt_users_fd"
    root_cleanups+=(put_back_binfmt)
    mkdir -p "$binfmt_state"
    if [ ! -e "$binfmt/register" ]; then
        mount -t binfmt_misc binfmt_misc "$binfmt"
        touch "$binfmt_state/mounted"
    fi
    binfmt_entry=qemu-$name
    if [ ! -e "$binfmt_state/entry-$binfmt_entry" ]; then
        if [ ! -e "$binfmt/$binfmt_entry" ]; then
            echo absent
        elif head -n 1 "$binfmt/$binfmt_entry" | grep -qx enabled; then
            echo enabled
        else
            echo disabled
        fi >"$binfmt_state/entry-$binfmt_entry"
    fi
    if [ ! -e "$binfmt/$binfmt_entry" ]; then
        # The entry as the package describes it, with the interpreter opened
        # now (F), so that it runs inside the root too.
        update-binfmts --enable "$binfmt_entry" >/dev/null
    elif ! head -n 1 "$binfmt/$binfmt_entry" | grep -qx enabled; then
        echo 1 >"$binfmt/$binfmt_entry"
    fi
    grep -q "^flags: .*F" "$binfmt/$binfmt_entry" || {
        echo "$root_label: the binfmt entry $binfmt_entry does not open its interpreter" \
            "at once (flag F), so it cannot run inside the root" >&2
        exit 1
    }
    flock -u "$binfmt_setup_fd"
    qemu_version=$("/usr/bin/qemu-$name-static" --version | sed -n '1s/.*version \([^ ]*\).*/\1/p')
}

# Called by root_debootstrap once the root's packages are unpacked and before
# any runs: do its programs run here, natively or under this qemu?
root_can_run() {
    local libc
    libc=$(sed -n 's|^libc6 .*/libc6_\([^_]*\)_.*|\1|p' "$root/debootstrap/debpaths" 2>/dev/null || true)
    local status=0 output
    output=$(chroot "$root" /bin/sh -c 'echo ok' 2>&1) || status=$?
    [ "$status" -eq 0 ] && [ "$output" = ok ] && return 0
    if [ $emulated -eq 1 ]; then
        echo "$root_label: this machine's qemu-user ($qemu_version) cannot run $suite's" \
            "$arch C library (libc6 ${libc:-?}): /bin/sh there ended with $status${output:+: $output}." \
            "A newer qemu-user-static (from a later Debian release) is needed; stopping." >&2
    else
        echo "$root_label: this machine's kernel does not run $arch programs" \
            "(/bin/sh there ended with $status${output:+: $output}); stopping." >&2
    fi
    exit 1
}
