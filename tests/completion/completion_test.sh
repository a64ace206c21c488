#!/usr/bin/env bash
# kova installed with `cmake --install` into a folder of its own: the files
# land where bash, fish and man look for them, and the bash completion,
# sourced from there, completes commands, options, --format names, drive
# letters and file names; so does the fish completion.
#   completion_test.sh BUILD_DIR WORK_DIR
set -uo pipefail
build=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; echo "FAIL: cmake --install"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for file in bin/kova lib/kova/kova-stub share/man/man1/kova.1.gz share/man/man1/kova-restorer.1.gz \
    share/bash-completion/completions/kova share/fish/vendor_completions.d/kova.fish \
    share/doc/kova/copyright share/doc/kova/changelog.Debian.gz; do
  [ -s "$work/prefix/$file" ] || fail "cmake --install left out $file"
done
gzip -t "$work/prefix/share/man/man1/kova.1.gz" || fail "kova.1.gz is no gzip file"

completion=$work/prefix/share/bash-completion/completions/kova
registered=$(bash -c 'source "$1" && complete -p kova' sh "$completion" 2>&1)
[ "$registered" = "complete -o filenames -F _kova kova" ] || fail "complete -p kova: $registered"

# What the completion offers, each in brackets, for a command line whose last word is being
# completed; a lone ":" stands for bash's split of "a:".
offers() {  # [NAME=VALUE...] -- WORD...
  local env=()
  while [ "$1" != -- ]; do env+=("$1"); shift; done
  shift
  (cd "$work" && env -i "${env[@]}" bash -c '
    source "$0"
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _kova
    for offer in "${COMPREPLY[@]}"; do echo "[$offer]"; done | sort | tr -d "\n"' "$completion" "$@")
}
check() {  # expected offers, then what offers takes
  local expected=$1
  shift
  local got
  got=$(offers "$@")
  [ "$got" = "$expected" ] || fail "completing '${*}': got '$got', expected '$expected'"
}
mkdir -p "$work/disks"
touch "$work/disks/one.img" "$work/disks/two.imd"

check "[--help][--version][build][convert][cp][drives][extract][format][help][info][ls][read][write]" -- kova ""
check "[extract]" -- kova ex
check "[write]" -- kova help wr
check "[--label]" -- kova build -o out.exe --l
check "[--help][--json][--messages][--password-file][--password]" -- kova info disks/one.img --
check "[--allow-bad-sectors][--format][--geometry][--help][--no-verify][--password-file][--password][--quiet]" \
  -- kova write --
# The format names come from the installed kova, on the PATH as it would be.
formats="[apridisk][cfi][copyqm][dsk][edsk][imd][ldbs][qrst][raw][teledisk]"
on_path="PATH=$work/prefix/bin:/usr/bin:/bin"
check "$formats" "$on_path" -- kova extract disks/one.img --format ""
check "[edsk]" "$on_path" -- kova convert disks/one.img out.dsk --format e
check "[--format][--formats]" -- kova convert --f
check "[disks/one.img][disks/two.imd]" -- kova build -o out.exe --label disks/
check "[a:][b:]" -- kova write disks/one.img ""
check "[--cylinders][--geometry][--heads][--help][--keep-going][--map][--output][--quiet][--retries]" \
  -- kova read a: --
check "[0][1]" -- kova read a: --heads ""
check "[a:][b:]" -- kova write --geometry 80x2x18 disks/one.img ""
check "[a:][b:][d:]" KOVA_DRIVE_D=file:d.img -- kova read ""
check "[disks/one.img][disks/two.imd]" -- kova write disks/
check "[1.2M][1.44M]" -- kova format a: --format 1.
check "[--format][--geometry][--help][--label][--no-filesystem][--no-verify][--quiet][--serial]" -- kova format --
check "[a:][b:]" -- kova format --label DISK ""
check "" -- kova drives ""
# Bash replaces only the text after the colon: the letter is complete.
check "[]" -- kova read a :

# fish, through its own completion machinery (complete -C), from the installed file.
fish_offers() {  # command line
  (cd "$work" && env -i HOME="$work" PATH="$work/prefix/bin:/usr/bin:/bin" fish --no-config -c '
    source $argv[1]
    for offer in (complete -C $argv[2]); echo "["(string split -f1 \t -- $offer)"]"; end' \
    "$work/prefix/share/fish/vendor_completions.d/kova.fish" "$1" | sort | tr -d '\n')
}
fish_check() {  # expected offers, command line
  local got
  got=$(fish_offers "$2")
  [ "$got" = "$1" ] || fail "fish completing '$2': got '$got', expected '$1'"
}
if command -v fish >/dev/null; then
  fish_check "[extract]" "kova ex"
  fish_check "$formats" "kova convert disks/one.img x --format "
  fish_check "[--json]" "kova info --j"
  fish_check "[--format]" "kova write --f"
  fish_check "[a:][b:]" "kova read "
  fish_check "[1.2M][1.44M]" "kova format a: --format 1."
  fish_check "[--keep-going]" "kova read a: --k"
else
  echo "fish is not installed (package fish): its completion was not tried"
fi

[ $failures -eq 0 ]
