#!/bin/bash
# Writes a bash completion for corvatune from the options its own --help lists, so that the
# completion never drifts from the program.
# Usage: make-completion.sh PROGRAM OUTPUT
set -euo pipefail
program=$1
output=$2

help=$("$program" --help)
# Every "--option" the help names, with the value it takes when one follows it ("--record FILE",
# "--record <file>", "--stress off|medium|max").
pairs=$(grep -oE -- '--[a-z][a-z0-9-]*( +<?[A-Za-z0-9.|_-]+>?)?' <<<"$help" | sort -u)

options=$(grep -oE -- '^--[a-z][a-z0-9-]*' <<<"$pairs" | sort -u | tr '\n' ' ')
file_options=()
choice_cases=""
while read -r option value; do
  [ -n "${value:-}" ] || continue
  value=${value#<}
  value=${value%>}
  case "$value" in
    --*) ;;
    *'|'*) choice_cases+="    $option) COMPREPLY=(\$(compgen -W '${value//|/ }' -- \"\$cur\")); return ;;"$'\n' ;;
    *FILE*|*file*|*.wav|*.jsonl|*.mid|*TRACE*) file_options+=("$option") ;;
  esac
done <<<"$pairs"
files=$(printf '%s\n' "${file_options[@]}" | sort -u | paste -sd '|' -)

{
  echo "# bash completion for corvatune, made from its --help"
  echo "_corvatune() {"
  echo "    local cur=\${COMP_WORDS[COMP_CWORD]} prev=\${COMP_WORDS[COMP_CWORD-1]}"
  echo "    case \"\$prev\" in"
  printf '%s' "$choice_cases"
  [ -n "$files" ] && echo "    $files) COMPREPLY=(\$(compgen -f -- \"\$cur\")); compopt -o filenames 2>/dev/null; return ;;"
  echo "    esac"
  echo "    COMPREPLY=(\$(compgen -W '${options% }' -- \"\$cur\"))"
  echo "}"
  echo "complete -F _corvatune corvatune"
} >"$output"
