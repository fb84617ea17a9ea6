#!/usr/bin/env bash
# A migration once landed is never edited, renamed or removed: the server keeps each applied file's
# checksum and refuses to start when an applied file has changed, so an edit stops every database
# made before it. Checked against git history: every numbered file of server/sql/ that a commit of
# HEAD's history holds is in the working tree byte for byte as it first landed, and no commit after
# the baseline changed, renamed or removed one.
# The baseline: before this check existed, eleven commits edited landed files; those files are taken
# as they stand at the baseline commit (a database made before those edits is made again once).
# The baseline is named by the tree server/sql/ had then (content addressed, so it survives a history
# that was rewritten); the newest commit of HEAD's history holding that tree is the baseline commit.
# Move the baseline forward only for such a reviewed exception, saying why in the commit.
# Exit 0: all as landed; 1: a file named below changed; 77: no full git history to check against.
set -uo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top" || exit 1
baseline_tree=aeb1da77c0b7fc64651bbf562a1b423934943e5f
is_migration() { [[ $1 =~ ^server/sql/[0-9][^/]*\.sql$ ]]; }

if ! git rev-parse --git-dir >/dev/null 2>&1; then
  echo "not a git checkout: the landed migrations cannot be checked without git history (skipped)" >&2
  exit 77
fi
if [[ $(git rev-parse --is-shallow-repository) == true ]]; then
  echo "a shallow clone: the landed migrations cannot be checked without the whole history;" \
    "run git fetch --unshallow (skipped)" >&2
  exit 77
fi
baseline=
while read -r commit; do
  if [[ $(git rev-parse "$commit:server/sql" 2>/dev/null) == "$baseline_tree" ]]; then
    baseline=$commit
    break
  fi
done < <(git log --format=%H HEAD -- server/sql/)
if [[ -z $baseline ]]; then
  echo "no commit of HEAD's history holds the baseline tree $baseline_tree of server/sql/:" \
    "the landed migrations cannot be checked" >&2
  exit 1
fi

# What each landed file must hold: its text at the baseline, or as the first later commit added it.
declare -A want landed
while read -r _ _ blob path; do
  is_migration "$path" || continue
  want[$path]=$blob landed[$path]="before ${baseline:0:12}"
done < <(git ls-tree -r "$baseline" -- server/sql/)
commit=
while IFS= read -r line; do
  if [[ $line == commit\ * ]]; then commit=${line#commit }; continue; fi
  if ! is_migration "$line" || [[ -n ${want[$line]:-} ]]; then continue; fi
  want[$line]=$(git rev-parse "$commit:$line") landed[$line]="in ${commit:0:12}"
done < <(git log --reverse --no-renames --diff-filter=A --format='commit %H' --name-only "$baseline..HEAD" -- server/sql/)

bad=0
# A later commit that changed one: caught even when a still later commit put the text back.
while IFS= read -r line; do
  if [[ $line == commit\ * ]]; then commit=${line#commit }; continue; fi
  [[ -n $line ]] || continue
  IFS=$'\t' read -r status path new <<<"$line"
  is_migration "$path" || continue
  case $status in
    M*) what="edited" ;;
    D*) what="removed" ;;
    *) what="renamed to $new" ;;
  esac
  echo "$path: $what by commit ${commit:0:12} after it landed" >&2
  bad=1
done < <(git log --format='commit %H' --name-status --diff-filter=MDR "$baseline..HEAD" -- server/sql/)

for path in $(printf '%s\n' "${!want[@]}" | sort); do
  if [[ ! -f $path ]]; then
    echo "$path: removed or renamed in the working tree (landed ${landed[$path]})" >&2
    bad=1
  elif [[ $(git hash-object --no-filters -- "$path") != "${want[$path]}" ]]; then
    echo "$path: differs from its text as it landed ${landed[$path]}" >&2
    bad=1
  fi
done
if ((bad)); then
  echo "a landed migration was changed: restore its landed text (git checkout <commit> -- <file>) and put the" \
    "change in a new migration" >&2
  exit 1
fi
echo "${#want[@]} landed migrations as they landed"
