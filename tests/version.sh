#!/usr/bin/env bash
# The version is set once, in the build (CMakeLists.txt); every place that shows it
# must agree: --version, the manual's footer, the changelogs, the packages' names
# and the commands of the README and of the pages under docs/.
# usage: version.sh VERSION SOURCE_DIR CPACK_CONFIG [WRAPPER...] ROVLOG
set -u
version=$1 top=$2 cpack=$3
shift 3
failed=0
agrees() { # agrees WHERE SHOWN
  if [ "$2" = "$version" ]; then echo "ok: $1 shows $version"; else
    echo "FAIL: $1 shows '$2', the build $version"
    failed=1
  fi
}

agrees "rovlog --version" "$("$@" --version | sed -n '1s/^rovlog //p')"
th=$(grep -m1 '^\.TH ' "$top/man/rovlog.1")
agrees "the manual's footer" "$(sed -n 's/^\.TH [^ ]* [0-9] [0-9-]* "rovlog \([^"]*\)".*/\1/p' <<<"$th")"
# The top section is the build's release: a changelog that opens with changes not
# yet released would be shipped with a package that holds them.
agrees "CHANGELOG.md's top section" \
  "$(sed -n 's/^## //p' "$top/CHANGELOG.md" | head -n 1 | sed -E 's/ - [0-9-]+$//')"
agrees "the Debian changelog" "$(sed -n '1s/^rovlog (\([^)]*\)).*/\1/p' "$top/packaging/debian/changelog")"
agrees "the packages (CPack)" "$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$cpack")"
# Packages named in the commands of the README and of the pages under docs/.
while IFS=: read -r file shown; do
  agrees "$file's $shown" "$(sed -E 's/^rovlog(-web)?[-_]([0-9.]+)[-_].*/\2/' <<<"$shown")"
done < <(cd "$top" && grep -oE 'rovlog(-web)?(_[0-9.]+_(amd64|all)\.deb|-[0-9.]+-win(64|32)\.zip)' README.md docs/*.md |
  sort -u)

# The release's date is the same in the manual and both changelogs.
date=$(sed -n "s/^## $version - \\([0-9-]*\\)$/\\1/p" "$top/CHANGELOG.md")
th_date=$(sed -n 's/^\.TH [^ ]* [0-9] \([0-9-]*\) .*/\1/p' <<<"$th")
deb_date=$(sed -n 's/^ -- .*  \(.*\)$/\1/p' "$top/packaging/debian/changelog" | head -n 1)
if [ -n "$date" ] && [ "$th_date" = "$date" ] &&
  [ "$(date -u -d "$deb_date" +%F 2>/dev/null)" = "$date" ]; then
  echo "ok: released on $date"
else
  echo "FAIL: the release's dates: CHANGELOG.md '$date', manual '$th_date', Debian '$deb_date'"
  failed=1
fi
[ $failed = 0 ]
