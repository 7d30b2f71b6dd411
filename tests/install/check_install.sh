#!/usr/bin/env bash
# Checks of an install into a temporary prefix, run by ctest (tests/install/CMakeLists.txt).
#   check_install.sh install BUILD PREFIX      cmake --install into PREFIX; every file is there
#   check_install.sh desktop PREFIX            the desktop entry passes desktop-file-validate
#   check_install.sh appstream PREFIX ID       the metainfo passes appstreamcli validate
#   check_install.sh manual PREFIX             the manual page names every option of --help
#   check_install.sh fallback PREFIX DATA      velmora-cli without --data finds the installed data
#   check_install.sh version APP CLI VERSION   both programs print the version, with no display
# Exit status 77 (ctest: skipped) when a checking tool is not installed.
set -euo pipefail
mode=$1
shift
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

case $mode in
install)
  build=$1 prefix=$2
  rm -rf "$prefix"
  cmake --install "$build" --prefix "$prefix" >/dev/null
  expected=(
    bin/velmora
    bin/velmora-cli
    share/velmora/HIV_NonDrugUsers.txt
    share/velmora/HIV_DrugUsers.txt
    share/applications/velmora.desktop
    share/icons/hicolor/scalable/apps/velmora.svg
    share/icons/hicolor/48x48/apps/velmora.png
    share/icons/hicolor/256x256/apps/velmora.png
    share/man/man1/velmora-cli.1.gz
    share/man/man1/velmora.1.gz
    share/doc/velmora/changelog.gz
    share/doc/velmora/copyright
  )
  for f in "${expected[@]}"; do
    [ -f "$prefix/$f" ] || fail "$f is not installed under $prefix"
  done
  [ -x "$prefix/bin/velmora" ] && [ -x "$prefix/bin/velmora-cli" ] || fail "the programs are not executable"
  ls "$prefix"/share/metainfo/*.metainfo.xml >/dev/null 2>&1 || fail "no metainfo file under share/metainfo"
  cmp -s "$prefix/share/velmora/HIV_DrugUsers.txt" "$(dirname "$0")/../../data/HIV_DrugUsers.txt" ||
    fail "the installed HIV_DrugUsers.txt differs from data/"
  for size in 48 256; do
    head -c 24 "$prefix/share/icons/hicolor/${size}x${size}/apps/velmora.png" | od -An -tx1 | tr -d ' \n' |
      grep -q "^89504e470d0a1a0a0000000d49484452$(printf '%08x%08x' "$size" "$size")" ||
      fail "velmora.png of ${size}x${size} is not a ${size} px PNG"
  done
  grep -qx "Path=$prefix/share/velmora" "$prefix/share/applications/velmora.desktop" ||
    grep -q '^Path=/' "$prefix/share/applications/velmora.desktop" || fail "the desktop entry has no Path="
  echo "every file is installed under $prefix"
  ;;
desktop)
  prefix=$1
  command -v desktop-file-validate >/dev/null || {
    echo "SKIPPED: desktop-file-validate is not installed (package desktop-file-utils)"
    exit 77
  }
  entry=$prefix/share/applications/velmora.desktop
  desktop-file-validate "$entry"
  for key in 'Name=' 'Name\[ru\]=' 'Comment=' 'Comment\[ru\]=' 'Categories=Science;Education;' 'Path=/' 'Icon=velmora'; do
    grep -q "^$key" "$entry" || fail "velmora.desktop has no ${key//\\/} line"
  done
  echo "velmora.desktop is valid"
  ;;
appstream)
  prefix=$1 id=$2
  command -v appstreamcli >/dev/null || {
    echo "SKIPPED: appstreamcli is not installed (package appstream)"
    exit 77
  }
  appstreamcli validate --no-net --explain "$prefix/share/metainfo/$id.metainfo.xml"
  ;;
manual)
  prefix=$1
  page=$(gzip -dc "$prefix/share/man/man1/velmora-cli.1.gz")
  grep -q '^\.TH VELMORA\\-CLI 1' <<<"$page" || fail "velmora-cli.1 has no .TH line"
  options=$("$prefix/bin/velmora-cli" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
  [ -n "$options" ] || fail "velmora-cli --help lists no option"
  for option in $options; do
    grep -qF -- "\\fB${option//-/\\-}\\fR" <<<"$page" || fail "velmora-cli.1 does not describe $option"
  done
  echo "velmora-cli.1 describes all of: $(echo $options)"
  ;;
fallback)
  prefix=$1 data=$2
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  mkdir "$work/empty" "$work/here"
  cp "$data/HIV_NonDrugUsers.txt" "$data/HIV_DrugUsers.txt" "$work/here/"
  # The installed data folder stands in for a working directory without the files...
  (cd "$work/empty" && "$prefix/bin/velmora-cli" --start 2002-04 --end 2002-06 --csv out.csv) \
    >"$work/out" 2>"$work/err" || fail "velmora-cli failed without data in the working directory: $(cat "$work/err")"
  grep -qF "the data files are not in the working directory $work/empty; using the installed ones in $(cd "$prefix/share/velmora" && pwd -P)" "$work/err" ||
    fail "no message naming the installed data folder: $(cat "$work/err")"
  [ "$(wc -l <"$work/empty/out.csv")" -eq 4 ] || fail "out.csv does not hold the three months and its header"
  # ...with only one of the two files present the installed pair is taken too, not a mix...
  cp "$data/HIV_DrugUsers.txt" "$work/empty/"
  (cd "$work/empty" && "$prefix/bin/velmora-cli" --start 2002-04 --end 2002-06) >/dev/null 2>"$work/err" ||
    fail "velmora-cli failed with one data file in the working directory: $(cat "$work/err")"
  grep -qF "using the installed ones" "$work/err" || fail "one file alone was taken: $(cat "$work/err")"
  # ...the working directory wins when it has both files, and says so...
  (cd "$work/here" && "$prefix/bin/velmora-cli" --start 2002-04 --end 2002-06) >/dev/null 2>"$work/err" ||
    fail "velmora-cli failed with the data in the working directory: $(cat "$work/err")"
  grep -qF "data files from the working directory $work/here" "$work/err" ||
    fail "no message naming the working directory: $(cat "$work/err")"
  # ...a program with no installed data beside it names both places it looked in...
  mkdir -p "$work/bare/bin"
  cp "$prefix/bin/velmora-cli" "$work/bare/bin/"
  rm "$work/empty/HIV_DrugUsers.txt"
  status=0
  (cd "$work/empty" && "$work/bare/bin/velmora-cli") >/dev/null 2>"$work/err" || status=$?
  [ "$status" -eq 3 ] || fail "with no data anywhere the status was $status, not 3"
  grep -qF "neither in the working directory $work/empty nor in the installed data folder $work/bare/share/velmora" \
    "$work/err" || fail "the places looked in are not named: $(cat "$work/err")"
  # ...and --data is used as given, in silence, even when the files are missing there.
  status=0
  (cd "$work/here" && "$prefix/bin/velmora-cli" --data "$work/empty") >/dev/null 2>"$work/err" || status=$?
  [ "$status" -eq 3 ] || fail "--data naming a folder without the files gave status $status, not 3"
  grep -qF "HIV_NonDrugUsers.txt" "$work/err" || fail "the missing file is not named: $(cat "$work/err")"
  ! grep -qF "installed" "$work/err" || fail "--data fell back to the installed data: $(cat "$work/err")"
  echo "the installed data stands in for a working directory without the files, and says so"
  ;;
version)
  app=$1 cli=$2 version=$3
  for program in "$app" "$cli"; do
    name=$(basename "$program")
    line=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version) ||
      fail "$name --version failed"
    [[ "$line" == "$name $version" || "$line" == "$name $version (commit "*")" ]] ||
      fail "$name --version printed \"$line\", not $name $version"
    echo "$line"
  done
  ;;
*)
  fail "unknown check $mode"
  ;;
esac
