#!/usr/bin/env bash
# Runs a command (default: `make test`) on a clean clone of this repository's committed HEAD inside a
# minimal Debian bookworm, as a new user's machine would: a root made by debootstrap (minbase, plus only
# git, make and ca-certificates) with this machine's apt sources, /proc and /dev bound in. A package that
# scripts/setup.sh forgets to install then fails here, even where this machine happens to have it.
#
#   bash scripts/fresh-machine.sh                    # make test
#   bash scripts/fresh-machine.sh 'make run'         # any command, run in the clone's folder
#   FRESH_CPUS=0,1 bash scripts/fresh-machine.sh     # pinned to two processors, like a small CI machine
#
# Needs root (debootstrap, chroot, mounts); installs debootstrap when it is missing. The output of the
# command streams to the terminal and to a log in the cache folder; the last line says the command's exit
# status and the wall time. The exit status is the command's (2 when the root could not be made).
#
# Only the minimal base is cached between runs (a tarball in FRESH_CACHE, default
# /var/cache/kelvanor/fresh-machine, remade after FRESH_BASE_DAYS days, default 14): every run installs the
# project's packages anew. The root is made under FRESH_TMP (default /tmp) and removed on exit.
set -euo pipefail

readonly suite=bookworm
readonly includes=git,make,ca-certificates
readonly cmd=${1:-make test}
readonly cache=${FRESH_CACHE:-/var/cache/kelvanor/fresh-machine}
readonly base_days=${FRESH_BASE_DAYS:-14}
readonly log=$cache/last-run.log
started=$(date +%s)

say() { echo "fresh machine: $*"; }
fail() { say "$*" >&2; exit 2; }

[[ $(id -u) -eq 0 ]] || fail "needs root (debootstrap, chroot and mounts)"
repo=$(git -C "$(dirname "$0")" rev-parse --show-toplevel) || fail "not inside a git repository"
head=$(git -C "$repo" rev-parse HEAD)
if [[ -n $(git -C "$repo" status --porcelain --untracked-files=no) ]]; then
  say "note: uncommitted changes are not part of the run; it tests the committed HEAD ${head:0:12}"
fi

# The Debian mirror this machine uses: the first URI of its deb822 sources, or the first "deb" line.
mirror() {
  local uri
  uri=$(awk '/^URIs:/ { print $2; exit }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  [[ -n $uri ]] || uri=$(awk '$1 == "deb" { print ($2 ~ /^\[/ ? $3 : $2); exit }' \
                           /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true)
  echo "$uri"
}

install_debootstrap() {
  command -v debootstrap >/dev/null && return
  say "installing debootstrap"
  export DEBIAN_FRONTEND=noninteractive
  # (With the package lists as they are first; read anew when they do not have it.)
  apt-get install -y -qq --no-install-recommends debootstrap </dev/null >/dev/null 2>&1 \
    || { apt-get update -qq && apt-get install -y -qq --no-install-recommends debootstrap; } </dev/null \
    || fail "debootstrap is missing and could not be installed"
}

# Sets tarball to the minimal base, made now unless a recent one is cached: one tarball per suite,
# package list and mirror, made under a lock so that runs side by side make it once.
make_base() {
  local url=$1 key fresh
  key=$(echo "$suite $includes $url" | sha1sum | cut -c1-12)
  tarball=$cache/base-$suite-$key.tar
  mkdir -p "$cache"
  exec 9>"$tarball.lock"
  flock 9
  if [[ -f $tarball && -n $(find "$tarball" -mtime -"$base_days") ]]; then
    say "minimal $suite base from the cache ($tarball)"
    flock -u 9
    return
  fi
  install_debootstrap
  fresh=$(mktemp -d "${FRESH_TMP:-/tmp}/kv-fresh-base.XXXXXX")
  chmod 755 "$fresh"
  say "making the minimal $suite base from $url (debootstrap, log: $cache/debootstrap.log)"
  if ! debootstrap --variant=minbase --include="$includes" "$suite" "$fresh" "$url" \
      >"$cache/debootstrap.log" 2>&1 </dev/null; then
    tail -5 "$cache/debootstrap.log"
    rm -rf --one-file-system "$fresh"
    fail "debootstrap failed"
  fi
  tar -C "$fresh" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
  rm -rf --one-file-system "$fresh"
  flock -u 9
}

url=$(mirror)
[[ -n $url ]] || fail "found no Debian mirror in this machine's apt sources"
make_base "$url"

root=$(mktemp -d "${FRESH_TMP:-/tmp}/kv-fresh-root.XXXXXX")

# Leaves nothing behind: ends what still runs inside the root (a server a test started), takes the
# mounts away and only then removes the root, never crossing into a mount that could not be taken away.
# shellcheck disable=SC2317  # (called by the trap)
cleanup() {
  local rc=$? pid m mounts
  for pid in /proc/[0-9]*; do
    [[ $(readlink "$pid/root" 2>/dev/null) == "$root" ]] && kill -KILL "${pid#/proc/}" 2>/dev/null
  done
  for m in dev proc; do
    if mountpoint -q "$root/$m"; then
      umount -R "$root/$m" 2>/dev/null || umount -R -l "$root/$m" || true
    fi
  done
  mounts=$(findmnt -rn -o TARGET | grep -F "$root/" || true)
  if [[ -n $mounts ]]; then
    say "left $root in place: still mounted there: $mounts" >&2
  else
    rm -rf --one-file-system "$root"
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

tar -C "$root" -xf "$tarball"
# The root folder is "/" inside: open to every user, as on a real machine (mktemp made it the owner's only,
# and the tarball may carry that); else a test that connects as another user finds no way in.
chmod 755 "$root"
# The apt sources are this machine's, in place of the one line debootstrap wrote.
rm -f "$root/etc/apt/sources.list"
cp /etc/apt/sources.list "$root/etc/apt/" 2>/dev/null || true
cp /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list "$root/etc/apt/sources.list.d/" 2>/dev/null || true
# (The root's own resolv.conf goes first: were it a link, the copy would follow it out of the root.)
rm -f "$root/etc/resolv.conf"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"

# A clean clone, as a new user makes one; it must hold the commit under test.
project=/root/kelvanor
git clone -q --no-hardlinks "$repo" "$root$project"
git -C "$root$project" checkout -q --detach "$head"

mount --bind /proc "$root/proc"
# (Recursively, for /dev/pts and /dev/shm; as a slave, so that unmounting it never reaches this machine's.)
mount --rbind /dev "$root/dev"
mount --make-rslave "$root/dev"

pin=()
[[ -n ${FRESH_CPUS:-} ]] && pin=(taskset -c "$FRESH_CPUS")
say "running '$cmd' on commit ${head:0:12} in $root (${FRESH_CPUS:+processors $FRESH_CPUS, }log: $log)"
run_started=$(date +%s)
set +e
# A login's environment, not this one's: only HOME, PATH, TERM and the locale a minimal Debian has.
"${pin[@]}" chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
  PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  /bin/bash -c "cd $project && $cmd" </dev/null 2>&1 | tee "$log"
rc=${PIPESTATUS[0]}
set -e
now=$(date +%s)
say "'$cmd' exit $rc after $((now - run_started)) s ($((now - started)) s with making the root)"
exit "$rc"
