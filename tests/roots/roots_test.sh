#!/usr/bin/env bash
# A self-restoring file built here, run on other systems: a root holding
# nothing but the file and /proc, and a Debian 11 minbase root (debootstrap);
# and the .deb installed with apt-get in a fresh Debian 12 root, where the
# installed kova builds a file that restores. The roots are made once and
# kept as tarballs in the build folder (CACHE); each run unpacks a fresh copy.
# The demo mode runs scripts/demo.sh from a copy of the source tree in a fresh
# Debian 12 root, as a new user would, and counts what it installed.
#
#   roots_test.sh empty    --kova KOVA --stub STUB --work DIR
#   roots_test.sh bullseye --kova KOVA --stub STUB --work DIR --cache DIR
#   roots_test.sh deb      --build BUILD_DIR --work DIR --cache DIR
#   roots_test.sh demo     --source SOURCE_DIR --work DIR --cache DIR
#
# Exit 0 when every scenario passes, 1 when one fails, 77 (skipped) without
# root, unshare, debootstrap or a Debian mirror, and the demo mode without
# KOVA_DEMO_TEST=1.
set -uo pipefail
mode=${1:-}
shift || true
kova="" stub="" work="" cache="" build="" source=""
while [ $# -gt 0 ]; do
  case $1 in
    --kova) kova=$2; shift 2 ;;
    --stub) stub=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --cache) cache=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --source) source=$2; shift 2 ;;
    *) echo "roots_test: unknown argument $1" >&2; exit 2 ;;
  esac
done
skip() { echo "SKIP: $*"; exit 77; }
[ "$mode" != demo ] || [ "${KOVA_DEMO_TEST:-}" = 1 ] ||
  skip "the demo in a fresh root runs with KOVA_DEMO_TEST=1"
[ "$(id -u)" -eq 0 ] || skip "making roots and chroot need root"
command -v unshare >/dev/null || skip "unshare is missing (package util-linux)"
[ -n "$work" ] || { echo "roots_test: --work DIR is required" >&2; exit 2; }
rm -rf "$work"
mkdir -p "$work"
cd "$work" || exit 2

failures=0
report() {  # scenario, PASS|FAIL, details
  printf '%-34s %s  %s\n' "$1" "$2" "$3"
  [ "$2" = PASS ] || failures=$((failures + 1))
}

# A Debian root, made once with debootstrap (bounded to 10 minutes) and kept.
debian_root() {  # suite, destination
  local tar=$cache/$1.tar
  if [ ! -s "$tar" ]; then
    command -v debootstrap >/dev/null || skip "debootstrap is missing"
    mkdir -p "$cache"
    rm -rf "$cache/$1.tmp"
    if ! timeout 600 debootstrap --variant=minbase "$1" "$cache/$1.tmp" http://deb.debian.org/debian \
        >"$cache/$1.log" 2>&1; then
      rm -rf "$cache/$1.tmp"
      tail -n 5 "$cache/$1.log"
      skip "debootstrap $1 failed (no Debian mirror reachable?), see $cache/$1.log"
    fi
    tar -C "$cache/$1.tmp" -cf "$tar.part" . && mv "$tar.part" "$tar"
    rm -rf "$cache/$1.tmp"
  fi
  mkdir -p "$2"
  tar -C "$2" -xf "$tar"
}

# Runs a command in ROOT with /proc mounted, in a mount namespace of its own
# (nothing stays mounted), with only the environment given before "--":
#   in_root ROOT [NAME=VALUE...] -- COMMAND [ARG...]
# EXTRA_MOUNT=SRC:DEST bind-mounts SRC at ROOT/DEST as well. env and chroot
# are the host's: inside the root only COMMAND runs.
in_root() {
  local root=$1
  shift
  local assignments=()
  while [ "$1" != -- ]; do assignments+=("$1"); shift; done
  shift
  unshare -m --propagation private sh -c '
    root=$1; shift
    mkdir -p "$root/proc" && mount -t proc proc "$root/proc" || exit 125
    if [ -n "${EXTRA_MOUNT:-}" ]; then
      mkdir -p "$root/${EXTRA_MOUNT#*:}" &&
        mount --bind "${EXTRA_MOUNT%%:*}" "$root/${EXTRA_MOUNT#*:}" || exit 125
    fi
    exec "$@"' sh "$root" env -i "${assignments[@]}" "$(command -v chroot)" "$root" "$@"
}

source_image() {  # a 1.44 MB diskette whose every track differs
  head -c 1474560 /dev/urandom >"$1"
}

# The scenarios every root runs with the file at /x.exe.
run_file_scenarios() {  # name, root[, display that answers]
  local name=$1 root=$2 display=${3:-}
  rm -f "$root/out.img" "$root/a.img" "$root/b.img" "$root/c.img"
  in_root "$root" -- /x.exe /D=/out.img </dev/null >"$name-d.out" 2>&1
  rc=$?
  if [ $rc -eq 0 ] && cmp -s "$root/out.img" source.img; then
    report "$name /D" PASS "exit 0, image identical"
  else
    report "$name /D" FAIL "exit $rc; $(tail -c 300 "$name-d.out")"
  fi

  in_root "$root" KOVA_TONES=off -- /x.exe /H </dev/null >"$name-h.out" 2>&1
  rc=$?
  if [ $rc -eq 0 ] && grep -q "/D" "$name-h.out"; then
    report "$name /H" PASS "exit 0, usage shown"
  else
    report "$name /H" FAIL "exit $rc; $(tail -c 300 "$name-h.out")"
  fi

  printf '\r' >keys
  in_root "$root" KOVA_TONES=off KOVA_DRIVE_A=file:/a.img -- /x.exe a: \
    <keys >"$name-a.out" 2>"$name-a.err"
  rc=$?
  if [ $rc -eq 0 ] && cmp -s "$root/a.img" source.img && ! grep -q "window restorer" "$name-a.err"; then
    report "$name virtual diskette" PASS "default start without a display: text restorer, identical"
  else
    report "$name virtual diskette" FAIL "exit $rc; $(tail -c 300 "$name-a.err")"
  fi

  in_root "$root" DISPLAY=:93 KOVA_TONES=off KOVA_DRIVE_A=file:/b.img -- /x.exe a: \
    <keys >"$name-b.out" 2>"$name-b.err"
  rc=$?
  note=$(head -n1 "$name-b.err")
  if [ $rc -eq 0 ] && cmp -s "$root/b.img" source.img &&
      [[ $note == "KOVA: the window restorer cannot start ("*"); the text restorer runs" ]]; then
    report "$name DISPLAY=:93" PASS "$note"
  else
    report "$name DISPLAY=:93" FAIL "exit $rc; $(tail -c 300 "$name-b.err")"
  fi

  if [ -n "$display" ]; then
    EXTRA_MOUNT=/tmp/.X11-unix:/tmp/.X11-unix in_root "$root" DISPLAY="$display" \
      KOVA_TONES=off KOVA_DRIVE_A=file:/c.img -- /x.exe a: <keys >"$name-c.out" 2>"$name-c.err"
    rc=$?
    note=$(head -n1 "$name-c.err")
    if [ $rc -eq 0 ] && cmp -s "$root/c.img" source.img &&
        [[ $note == "KOVA: the window restorer cannot start ("*"); the text restorer runs" ]]; then
      report "$name DISPLAY=$display (Xvfb)" PASS "$note"
    else
      report "$name DISPLAY=$display (Xvfb)" FAIL "exit $rc; $(tail -c 300 "$name-c.err")"
    fi
  fi
}

case $mode in
  empty | bullseye)
    [ -x "$kova" ] && [ -x "$stub" ] || skip "kova or its stub was not built"
    file "$stub" 2>/dev/null | grep -q "statically linked" || skip "the stub is not linked statically (a sanitizer build)"
    source_image source.img
    "$kova" build -q -o x.exe source.img --stub "$stub" || { echo "FAIL: kova build"; exit 1; }
    if [ "$mode" = empty ]; then
      mkdir -p root
      cp x.exe root/x.exe
      run_file_scenarios empty "$PWD/root"
    else
      debian_root bullseye root
      cp x.exe root/x.exe
      display=""
      if command -v Xvfb >/dev/null; then
        for n in $(seq 94 120); do [ -e /tmp/.X11-unix/X$n ] || { display=:$n; break; }; done
        Xvfb "$display" -nolisten tcp >xvfb.log 2>&1 &
        xvfb=$!
        trap 'kill $xvfb 2>/dev/null' EXIT
        for _ in $(seq 50); do [ -S /tmp/.X11-unix/X${display#:} ] && break; sleep 0.1; done
      fi
      run_file_scenarios bullseye "$PWD/root" "$display"
      # The same file on this system, where Qt 6 is: the window restorer opens on the display.
      if [ -n "$display" ]; then
        rm -f here.img
        env -i DISPLAY="$display" XDG_RUNTIME_DIR="$PWD" KOVA_TONES=off KOVA_DRIVE_A=file:here.img \
          timeout 60 ./x.exe a: /Q /T1 </dev/null >here.out 2>here.err
        rc=$?
        if [ $rc -eq 0 ] && cmp -s here.img source.img && ! grep -q "cannot start" here.err &&
            ! grep -q "Insert a diskette" here.err; then
          report "this system DISPLAY=$display (Xvfb)" PASS "the window restorer restored, identical"
        else
          report "this system DISPLAY=$display (Xvfb)" FAIL "exit $rc; $(tail -c 300 here.err)"
        fi
      fi
    fi
    ;;
  deb)
    [ -n "$build" ] || { echo "roots_test: --build DIR is required" >&2; exit 2; }
    file "$build/stub/kova-stub" 2>/dev/null | grep -q "statically linked" ||
      skip "the stub is not linked statically (a sanitizer build)"
    (cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) ||
      { cat cpack.log; echo "FAIL: cpack"; exit 1; }
    deb=$(ls package/kova_*.deb | head -n1)
    [ -n "$deb" ] || { echo "FAIL: no .deb made"; exit 1; }
    for page in kova kova-restorer; do
      dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/man/man1/$page.1.gz" >"$page.1.gz"
      if command -v man >/dev/null && man -l "$page.1.gz" 2>/dev/null | grep -q "EXIT STATUS"; then
        report "man -l $page.1.gz" PASS "renders, with its exit status"
      else
        report "man -l $page.1.gz" FAIL "man -l does not render it"
      fi
    done
    if command -v lintian >/dev/null; then
      lintian --fail-on error "$deb" >lintian.log 2>&1
      rc=$?
      if [ $rc -eq 0 ]; then
        report "lintian" PASS "no error; $(grep -c '^W:' lintian.log) warnings"
      else
        report "lintian" FAIL "$(grep '^E:' lintian.log | head -n 5 | tr '\n' ' ')"
      fi
    fi
    debian_root bookworm root
    cp /etc/resolv.conf root/etc/resolv.conf
    cp "$deb" root/tmp/kova.deb
    if in_root "$PWD/root" PATH=/usr/sbin:/usr/bin:/sbin:/bin -- timeout 600 sh -c 'apt-get update -qq && DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq /tmp/kova.deb' >apt.log 2>&1; then
      report "apt-get install ./kova.deb" PASS "installed with its dependencies"
    else
      tail -n 20 apt.log
      grep -q "Temporary failure\|Could not resolve\|Failed to fetch" apt.log &&
        skip "apt-get in the Debian 12 root cannot reach a mirror"
      report "apt-get install ./kova.deb" FAIL "see $work/apt.log"
    fi
    source_image root/tmp/source.img
    in_root "$PWD/root" PATH=/usr/bin:/bin -- sh -c 'cd /tmp && kova build -q -o DISK.exe source.img &&
      ./DISK.exe /D=restored.img </dev/null >/dev/null && cmp source.img restored.img' >installed.log 2>&1
    rc=$?
    if [ $rc -eq 0 ]; then
      report "installed kova build, /D" PASS "the stub found beside the tool, image identical"
    else
      report "installed kova build, /D" FAIL "exit $rc; $(tail -c 300 installed.log)"
    fi
    in_root "$PWD/root" PATH=/usr/bin:/bin -- bash -c \
      'source /usr/share/bash-completion/completions/kova && complete -p kova' >completion.log 2>&1
    if [ "$(cat completion.log)" = "complete -o filenames -F _kova kova" ]; then
      report "installed bash completion" PASS "complete -p kova: $(cat completion.log)"
    else
      report "installed bash completion" FAIL "$(tail -c 300 completion.log)"
    fi
    for doc in copyright changelog.Debian.gz; do
      if [ -s "root/usr/share/doc/kova/$doc" ]; then
        report "installed /usr/share/doc/kova/$doc" PASS "present"
      else
        report "installed /usr/share/doc/kova/$doc" FAIL "missing"
      fi
    done
    ;;
  demo)
    [ -d "$source/.git" ] || [ -f "$source/.git" ] || { echo "roots_test: --source must be a git checkout" >&2; exit 2; }
    debian_root bookworm root
    cp /etc/resolv.conf root/etc/resolv.conf
    # The tracked files as they are now, without any build folder.
    mkdir -p root/src
    (cd "$source" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) |
      tar -C root/src -xf -
    installed() { in_root "$PWD/root" PATH=/usr/bin:/bin -- dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' |
      awk '$1 == "ii" { print $2 }' | sort; }
    installed >before.txt
    size_before=$(du -sxm root | cut -f1)
    start=$(date +%s)
    in_root "$PWD/root" PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root -- timeout 1800 \
      /src/scripts/demo.sh >demo.log 2>&1
    rc=$?
    seconds=$(($(date +%s) - start))
    installed >after.txt
    size_after=$(du -sxm root | cut -f1)
    new=$(comm -13 before.txt after.txt | wc -l)
    if [ $rc -ne 0 ] && grep -q "Temporary failure\|Could not resolve\|Failed to fetch" demo.log; then
      skip "apt-get in the Debian 12 root cannot reach a mirror"
    fi
    if [ $rc -eq 0 ] && grep -q "Done: the files are in" demo.log; then
      report "scripts/demo.sh in a fresh root" PASS \
        "$new packages installed, root $size_before MB -> $size_after MB, ${seconds} s"
    else
      report "scripts/demo.sh in a fresh root" FAIL "exit $rc after ${seconds} s; $(tail -c 400 demo.log)"
    fi
    # None of the packages only the tests need came with it, nor what they pull in
    # that would show a test package came by another way.
    { sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$source/scripts/packages/tests.txt"
      printf '%s\n' cups-daemon googletest libbenchmark-dev; } | sort -u >tests-only.txt
    extra=$(comm -12 tests-only.txt after.txt | tr '\n' ' ')
    if [ ! -s "$source/scripts/packages/tests.txt" ]; then
      report "demo installs no test-only package" FAIL "no list in scripts/packages/tests.txt"
    elif [ -z "$extra" ]; then
      report "demo installs no test-only package" PASS "$(wc -l <tests-only.txt) packages checked"
    else
      report "demo installs no test-only package" FAIL "installed: $extra"
    fi
    ;;
  *) echo "roots_test: mode must be empty, bullseye, deb or demo" >&2; exit 2 ;;
esac
[ $failures -eq 0 ]
