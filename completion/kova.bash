# bash completion for kova: its commands, their options, the values of
# --format, drive letters and file names.

# The drive letters worth offering: A: and B:, and every letter a KOVA_DRIVE_*
# variable names.
_kova_drive_letters() {
  local name letters="a: b:"
  for name in $(compgen -v KOVA_DRIVE_); do
    [[ $name =~ ^KOVA_DRIVE_([A-Z])$ ]] || continue
    letters+=" ${BASH_REMATCH[1],,}:"
  done
  printf '%s\n' $letters | sort -u
}

# The names of the image formats, from kova itself: the first word of each
# line of `kova convert --formats`.
_kova_formats() {
  local kova=$1 name rest
  [[ $kova == "~"* ]] && kova=$HOME${kova:1}
  "$kova" convert --formats 2>/dev/null | while read -r name rest; do printf '%s\n' "$name"; done
}

_kova() {
  # COMP_WORDS splits "a:" into "a" and ":"; a lone ":" joins the word before it.
  local words=() i
  local cword=0
  for ((i = 0; i < ${#COMP_WORDS[@]}; i++)); do
    if [[ ${COMP_WORDS[i]} == ":" && ${#words[@]} -gt 0 ]]; then
      words[${#words[@]} - 1]+=":"
    else
      words+=("${COMP_WORDS[i]}")
    fi
    ((i == COMP_CWORD)) && cword=$((${#words[@]} - 1))
  done
  local cur=${words[cword]}
  local prev=""
  ((cword > 0)) && prev=${words[cword - 1]}
  local commands="build info extract convert write read format drives ls cp help"
  COMPREPLY=()

  if ((cword == 1)); then
    COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
    return
  fi
  local command=${words[1]}

  local with_value flags
  case $command in
    build)
      with_value="--output -o --label --message --references --password --password-file --messages --stub --geometry"
      flags="--quiet -q --allow-bad-sectors --help -h" ;;
    info)
      with_value="--password --password-file"
      flags="--messages --json --help -h" ;;
    extract)
      with_value="--password --password-file --format"
      flags="--quiet -q --help -h" ;;
    convert)
      with_value="--password --password-file --format --geometry"
      flags="--quiet -q --allow-bad-sectors --formats --help -h" ;;
    write)
      with_value="--password --password-file --geometry"
      flags="--format --no-verify --quiet -q --allow-bad-sectors --help -h" ;;
    read)
      with_value="--output -o --geometry --map --retries --cylinders --heads"
      flags="--keep-going --quiet -q --help -h" ;;
    format)
      with_value="--format --geometry --label --serial"
      flags="--no-filesystem --no-verify --quiet -q --help -h" ;;
    drives)
      with_value=""
      flags="--json --help -h" ;;
    ls)
      with_value="--password --password-file"
      flags="--json --quiet -q --help -h" ;;
    cp)
      with_value="--password --password-file"
      flags="--quiet -q --help -h" ;;
    help | --help | -h)
      ((cword == 2)) && COMPREPLY=($(compgen -W "${commands% help}" -- "$cur"))
      return ;;
    *) return ;;
  esac

  # The value of the option before the cursor.
  if [[ " $with_value " == *" $prev "* ]]; then
    case $prev in
      --format)
        if [[ $command == format ]]; then
          COMPREPLY=($(compgen -W "160K 180K 320K 360K 640K 720K 1.2M 1232K 1.44M 2.88M" -- "$cur"))
        else
          COMPREPLY=($(compgen -W "$(_kova_formats "${words[0]}")" -- "$cur"))
        fi ;;
      --password | --geometry | --serial | --retries | --cylinders) ;;
      --heads) COMPREPLY=($(compgen -W "0 1" -- "$cur")) ;;
      --label) [[ $command == format ]] || COMPREPLY=($(compgen -f -- "$cur")) ;;
      *) COMPREPLY=($(compgen -f -- "$cur")) ;;
    esac
    return
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$with_value $flags" -- "$cur"))
    return
  fi

  # Which operand the cursor is on: the words before it that are neither
  # options nor their values.
  local operand=0
  for ((i = 2; i < cword; i++)); do
    if [[ " $with_value " == *" ${words[i]} "* ]]; then
      ((i++))
    elif [[ ${words[i]} != -* ]]; then
      ((operand++))
    fi
  done
  local drive=0
  case $command in
    write) ((operand == 1)) && drive=1 ;;
    read | format) ((operand == 0)) && drive=1 ;;
    ls | cp) ((operand == 0)) && drive=1 ;;
    drives) return ;;
  esac
  if ((drive)) && [[ $cur != */* ]]; then
    COMPREPLY=($(compgen -W "$(_kova_drive_letters)" -- "$cur"))
    ((${#COMPREPLY[@]})) || COMPREPLY=($(compgen -f -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
  # Bash replaces only what follows the last ':' of the word.
  if [[ $cur == *:* && $COMP_WORDBREAKS == *:* ]]; then
    local prefix=${cur%"${cur##*:}"}
    for i in "${!COMPREPLY[@]}"; do COMPREPLY[i]=${COMPREPLY[i]#"$prefix"}; done
  fi
}
complete -o filenames -F _kova kova
