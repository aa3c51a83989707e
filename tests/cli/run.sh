#!/usr/bin/env bash
# Command-line tests: run the built program on small fixtures and check its exit
# status, standard output, standard error and the files it leaves.
# usage: run.sh GROUP [WRAPPER...] ROVLOG   (the program may run under a wrapper, such
# as an emulator or valgrind with its options)
set -u
group=$1
shift
rovlog=("$@")
for i in "${!rovlog[@]}"; do # relative program paths still work after the cd below
  case ${rovlog[$i]} in /*) ;; */*) rovlog[$i]=$PWD/${rovlog[$i]} ;; esac
done
here=$(cd "$(dirname "$0")" && pwd)
examples=$here/../../examples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

passed=0
failed=0
skipped=0
# Under Wine there are no Linux devices and no SIGPIPE.
windows=0
[ "${ROVLOG_CLI_PLATFORM:-}" = windows ] && windows=1
skip() {
  echo "SKIP: $*"
  skipped=$((skipped + 1))
}
fail() {
  echo "FAIL: $*"
  failed=$((failed + 1))
}
pass() { passed=$((passed + 1)); }

# expect NAME STATUS STDOUT STDERR ARGS...: runs the program with ARGS and no input.
# STDOUT may be a pattern for grep -E instead of text when it starts with "~".
expect() {
  local name=$1 status=$2 out=$3 err=$4
  shift 4
  "${rovlog[@]}" "$@" >stdout 2>stderr </dev/null
  local got=$?
  local ok=1
  [ "$got" = "$status" ] || { fail "$name: exit status $got, want $status"; ok=0; }
  if [ "${out:0:1}" = "~" ]; then
    grep -qE "${out:1}" stdout || { fail "$name: stdout does not match ${out:1}: $(cat stdout)"; ok=0; }
  elif [ "$(cat stdout; echo .)" != "$out." ]; then
    fail "$name: stdout is '$(cat stdout)', want '$out'"; ok=0
  fi
  if [ "$(cat stderr; echo .)" != "$err." ]; then
    fail "$name: stderr is '$(cat stderr)', want '$err'"; ok=0
  fi
  [ $ok = 1 ] && pass
}

# same_bytes NAME WANT GOT: the two files hold the same bytes.
same_bytes() {
  if cmp -s "$2" "$3"; then pass; else fail "$1: $3 differs from $2"; fi
}

# record LAT_FIELD LON_FIELD NORTHING EASTING: one expected record.
record() {
  printf 'NONE,Version=2, 5-23-18 13:18:00.0,%s,%s,0.00,%s,%s,0.00,0.00,0.00,0.00,0.00,0.00,0.00,NONE,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,0.00,,ROV_LOG\n' "$1" "$2" "$3" "$4"
}
record 'N45 30.0000' 'W 73 15.0000' 734.50 512.25 >one.want
record 'S 0 0.0000' 'W  0 0.0000' 0.00 0.00 >zero.want
fix='7,45.5,-73.25,512.25,734.5,3.2'
usage='usage: rovlog FIXFILE ROVLOGFILE'

case $group in
usage)
  try="Try 'rovlog --help' for more."
  expect "no arguments" 2 "" "rovlog: missing FIXFILE and ROVLOGFILE
$usage
$try
"
  expect "one path" 2 "" "rovlog: missing ROVLOGFILE after 'fixes.txt'
$usage
$try
" fixes.txt
  expect "lone unknown option" 2 "" "rovlog: unknown option '-x'
$usage
$try
" -x
  expect "one path with control characters" 2 "" "rovlog: missing ROVLOGFILE after 'a\\033[2J\\rb'
$usage
$try
" $'a\e[2J\rb'
  helps=(--help -h)
  [ $windows = 1 ] && helps+=("/?")
  for h in "${helps[@]}"; do
    expect "$h" 0 "~^usage: rovlog FIXFILE ROVLOGFILE\$" "" "$h"
    # An example, a loop for many files, the exit statuses, the full manual and the page.
    for want in '^  rovlog dive.txt dive.rov.log$' '^  for .*\.rov\.log' '^Exit status: 0 ' \
      '^Full manual: (man rovlog|rovlog\.html)' '^In a browser, with nothing installed: rovlog-web\.html'; do
      grep -qE "$want" stdout && pass || fail "$h: no line matches $want"
    done
  done
  # Installed under a prefix with the page, the help names the page there; the same
  # program with no page beside it says where to get one.
  if [ $windows = 0 ]; then
    mkdir -p prefix/bin prefix/share/rovlog
    cp "${rovlog[-1]}" prefix/bin/rovlog
    installed=("${rovlog[@]}")
    installed[-1]=$PWD/prefix/bin/rovlog
    for page in yes no; do
      want='^In a browser, with nothing installed: rovlog-web\.html, in the Debian package$'
      [ $page = yes ] && : >prefix/share/rovlog/rovlog-web.html &&
        want="^In a browser, with nothing installed: open $PWD/prefix/share/rovlog/rovlog-web\\.html\\.\$"
      [ $page = no ] && rm -f prefix/share/rovlog/rovlog-web.html
      "${installed[@]}" --help >stdout 2>&1
      grep -qE "$want" stdout && pass || fail "--help, page installed: $page: $(tail -n 3 stdout)"
    done
    rm -rf prefix
  fi
  expect "--version" 0 "~^rovlog [0-9]+\.[0-9]+\.[0-9]+\$" "" --version
  # The usual form: name and version, then the licence, and nothing else.
  if [ "$(sed -n 2,3p stdout)" = "License: MIT <https://opensource.org/licenses/MIT>" ] &&
    head -n 1 stdout | grep -qE '^rovlog [0-9]+\.[0-9]+\.[0-9]+$'; then pass; else
    fail "--version: $(cat stdout)"
  fi
  # Text that cannot be written is a failure, as for any output.
  if [ $windows = 1 ]; then
    skip "--help and --version with standard output closed or full: no /dev/full, and Wine opens its own"
  else
    for opt in --version --help; do
      "${rovlog[@]}" $opt >&- 2>stderr
      status=$?
      [ $status = 1 ] && [ "$(cat stderr)" = "unable to write standard output: Bad file descriptor" ] &&
        pass || fail "$opt with standard output closed: status $status, $(cat stderr)"
      "${rovlog[@]}" $opt >/dev/full 2>stderr
      status=$?
      [ $status = 1 ] && [ "$(cat stderr)" = "unable to write standard output: No space left on device" ] &&
        pass || fail "$opt on a full disk: status $status, $(cat stderr)"
    done
  fi
  # With two paths nothing is an option.
  expect "--help as a path" 1 "" "unable to open input file --help: No such file or directory
" --help out.log
  [ ! -e out.log ] && pass || fail "--help as a path: out.log was created"
  echo "$fix" >in.txt
  expect "a third argument is ignored" 0 "" "" in.txt out.log extra --help
  same_bytes "a third argument is ignored" one.want out.log
  ;;

open_failures)
  echo "precious" >kept.log
  expect "missing input" 1 "" "unable to open input file missing.txt: No such file or directory
" missing.txt kept.log
  [ "$(cat kept.log)" = precious ] && pass || fail "missing input: the output was changed"
  expect "missing input, new output" 1 "" "unable to open input file missing.txt: No such file or directory
" missing.txt new.log
  [ ! -e new.log ] && pass || fail "missing input: new.log was created"
  echo "$fix" >in.txt
  expect "output in a missing directory" 1 "" "unable to open output file nodir/out.log: No such file or directory
" in.txt nodir/out.log
  expect "both fail" 1 "" "unable to open input file missing.txt: No such file or directory
" missing.txt nodir/out.log
  mkdir adir
  expect "input is a directory" 1 "" "unable to open input file adir: Is a directory
" adir kept.log
  [ "$(cat kept.log)" = precious ] && pass || fail "input is a directory: the output was changed"
  expect "output is a directory" 1 "" "unable to open output file adir: Is a directory
" in.txt adir
  cp in.txt orig.txt
  ln -s in.txt soft.txt
  ln in.txt hard.txt
  for out in in.txt ./in.txt soft.txt hard.txt; do
    expect "output $out is the input" 1 "" "unable to open output file $out: it is the input file
" in.txt "$out"
    same_bytes "output $out is the input" orig.txt in.txt
  done
  ;;

conversion)
  expect "example" 0 "" "" "$examples/fixes.txt" fixes.rov.log
  same_bytes "example" "$examples/fixes.rov.log" fixes.rov.log
  : >empty.txt
  cp one.want out.log # an earlier log
  expect "empty input" 0 "" "" empty.txt out.log
  same_bytes "empty input empties the output" empty.txt out.log
  printf '%s' "$fix" >nolf.txt
  expect "no final line feed" 0 "" "" nolf.txt out.log
  same_bytes "no final line feed" one.want out.log
  printf '%s\r\n%s\r\n' "$fix" "$fix" >crlf.txt
  cat one.want one.want >two.want
  expect "CRLF" 0 "" "" crlf.txt out.log
  same_bytes "CRLF" two.want out.log
  printf '\xEF\xBB\xBF%s\n' "$fix" >bom.txt
  expect "byte-order mark" 0 "" "" bom.txt out.log
  same_bytes "byte-order mark" one.want out.log
  printf '%s%300s\n7,45.5%0300d,-73.25,512.25,734.5,3.2\n' "$fix" "" 0 >long.txt
  expect "lines over 200 bytes" 0 "" "" long.txt out.log
  same_bytes "lines over 200 bytes" two.want out.log
  mkdir "dir with space"
  printf '%s\n' "$fix" >"dir with space/fixés.txt"
  expect "paths with spaces and accents" 0 "" "" "dir with space/fixés.txt" "dir with space/journal é.log"
  same_bytes "paths with spaces and accents" one.want "dir with space/journal é.log"
  expect "a missing path with accents" 1 "" "unable to open input file dir with space/nöne.txt: No such file or directory
" "dir with space/nöne.txt" out.log
  # On a terminal (a console under Wine) the path shows as it is, not as the bytes
  # of its UTF-8 read in the console's code page.
  if command -v script >/dev/null; then
    script -qc "$(printf '%q ' "${rovlog[@]}" "dir with space/nöne é.txt" out.log)" /dev/null </dev/null >tty.out
    grep -q "unable to open input file dir with space/nöne é.txt: No such file or directory" tty.out &&
      pass || fail "a path with accents on a terminal: $(cat tty.out)"
  else
    skip "a path with accents on a terminal: no script command"
  fi
  printf '\n\nFix,Lat,Lon,E,N,Dist\n%s\n\n' "$fix" >carry.txt
  cat zero.want zero.want zero.want one.want one.want >carry.want
  expect "blank lines and a header" 0 "" "" carry.txt out.log
  same_bytes "blank lines and a header" carry.want out.log
  # Lines that gave no whole fix are told to a person on a terminal, once, after the
  # last record. To a file or a pipe nothing is printed, and the log is the same.
  if command -v script >/dev/null; then
    # on_terminal FIXFILE LOG: standard error on a terminal; its text left in tty.text.
    on_terminal() {
      rm -f "$2" # a new log: in a window of its own, two existing files are a drop
      script -qc "$(printf '%q ' "${rovlog[@]}" "$@")" /dev/null </dev/null >tty.out
      # A Windows console draws with cursor moves, and wraps long lines.
      perl -pe 's/\e\[[0-9;?]*[A-Za-z]//g; s/\e\][^\a]*\a//g; s/[\r\n]//g' tty.out >tty.text
    }
    # The first line says what happened; the advice on a header comes only when line
    # 1 is among the lines, as do the zeros of values no line set.
    printf 'Fix,Lat,Lon,Easting,Northing,Dist\n%s\n\n' "$fix" >header.txt
    printf '%s\n%s\n%s\n%s\n%s\n\n8,45.5,-73.25\n' "$fix" "$fix" "$fix" "$fix" "$fix" >gaps.txt
    repeats="Their records repeat values of earlier lines"
    notes=(header.txt "rovlog: header.txt: 2 of 3 lines gave no whole fix (lines 1 and 3).  $repeats (zero where none set them).  A header on line 1 can be left out: see \"The fix file\" in the manual."
      gaps.txt "rovlog: gaps.txt: 2 of 7 lines gave no whole fix (lines 6 and 7).  $repeats.")
    for ((i = 0; i < ${#notes[@]}; i += 2)); do
      on_terminal "${notes[i]}" tty.log
      # Nothing after the note (a Windows console may pad its lines).
      [[ "$(sed 's/ *$//' tty.text)" == *"${notes[i + 1]}" ]] && pass ||
        fail "lines without a whole fix on a terminal, ${notes[i]}: $(cat tty.text)"
    done
    on_terminal header.txt tty.log
    expect "lines without a whole fix, standard error to a file" 0 "" "" header.txt out.log
    same_bytes "a log told of on a terminal" out.log tty.log
    on_terminal "$examples/fixes.txt" tty.log
    [ ! -s tty.text ] && pass || fail "whole fixes on a terminal: $(cat tty.text)"
  else
    skip "lines without a whole fix on a terminal: no script command"
  fi
  ;;

streams)
  printf '%s\n' "$fix" "$fix" | "${rovlog[@]}" /dev/stdin /dev/stdout 2>stderr | cat >piped.log
  status=("${PIPESTATUS[@]}")
  [ "${status[1]}" = 0 ] && [ ! -s stderr ] && pass || fail "pipe: status ${status[1]}, $(cat stderr)"
  cat one.want one.want >two.want
  same_bytes "pipe in and out" two.want piped.log
  # 1.5 MiB of 31-byte lines: many of them straddle two read blocks.
  awk -v fix="$fix" 'BEGIN { for (i = 0; i < 50000; i++) print fix }' >big.txt
  awk 'BEGIN { r = ARGV[1]; ARGV[1] = ""; while ((getline line < r) > 0) for (i = 0; i < 50000; i++) print line }' one.want >big.want
  expect "a line across a read block" 0 "" "" big.txt big.log
  same_bytes "a line across a read block" big.want big.log
  ;;

write_failures)
  if [ $windows = 1 ]; then
    skip "full disk and vanished reader: no /dev/full and no SIGPIPE on Windows"
    echo "$group: $passed passed, $failed failed, $skipped skipped"
    exit 0
  fi
  printf '%s\n' "$fix" >in.txt
  expect "full disk" 1 "" "unable to write output file /dev/full: No space left on device
" in.txt /dev/full
  : >empty.txt
  expect "full disk, nothing to write" 0 "" "" empty.txt /dev/full
  # A log that outgrows the file size limit is reported, not cut short in silence.
  awk -v fix="$fix" 'BEGIN { for (i = 0; i < 2000; i++) print fix }' >limit.txt
  (
    ulimit -f 100
    "${rovlog[@]}" limit.txt limit.log 2>stderr
  )
  status=$?
  [ $status = 1 ] && [ "$(cat stderr)" = "unable to write output file limit.log: File too large" ] &&
    pass || fail "file size limit: status $status, $(cat stderr)"
  # A reader that goes away: the run may end by SIGPIPE or report, never succeed.
  awk -v fix="$fix" 'BEGIN { for (i = 0; i < 200000; i++) print fix }' >big.txt
  "${rovlog[@]}" big.txt /dev/stdout 2>stderr | head -c 100 >/dev/null
  status=("${PIPESTATUS[@]}")
  [ "${status[0]}" != 0 ] && pass || fail "reader gone: exit status 0"
  ;;

hostile)
  # Whatever the bytes, one record per line read, 34 fields each, exit 0.
  # expected_records FILE: line feeds, plus one for a last line without one.
  expected_records() {
    local n
    n=$(tr -cd '\n' <"$1" | wc -c)
    if [ -s "$1" ] && [ "$(tail -c 1 "$1" | od -An -tx1 | tr -d ' ')" != 0a ]; then n=$((n + 1)); fi
    echo "$n"
  }
  survives() { # survives NAME FILE: FILE after a fix line converts
    { echo "$fix"; cat "$2"; } >with-fix.tmp && mv with-fix.tmp "$2"
    expect "$1" 0 "" "" "$2" out.log
    local want got bad
    want=$(expected_records "$2")
    got=$(wc -l <out.log)
    bad=$(awk -F, 'NF != 34 || $34 != "ROV_LOG"' out.log | wc -l)
    if [ "$got" = "$want" ] && [ "$bad" = 0 ]; then pass; else
      cp "$2" "$here/failed-$(basename "$2")"
      fail "$1: $got records for $want lines, $bad malformed (input kept as tests/cli/failed-$(basename "$2"))"
    fi
  }
  { printf x; head -c 8388608 /dev/urandom; } >random.bin
  survives "8 MB of random bytes" random.bin
  { head -c 67108864 /dev/zero | tr '\0' '5'; echo; } >long.txt
  survives "a single 64 MiB line" long.txt
  head -c 1000000 /dev/zero | tr '\0' '\n' >blank.txt
  survives "a million blank lines" blank.txt
  printf '1,2\0,3\n\0\0\n4,\0\n7,45.5,-73.25\0,1,2,3\n\0' >nul-bytes.txt
  survives "NUL bytes inside lines" nul-bytes.txt
  printf ',,,,,,\n,\n,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\n,' >commas.txt
  survives "lines of only commas" commas.txt
  printf '%s\n\r' "$fix" >cr.txt
  survives "a lone carriage return at the end" cr.txt
  # Without the memory for a run: the output is left as it was. The address-space
  # cap is the lowest that lets the program start at all, so a conversion cannot fit;
  # where none does (a wrapper, a sanitizer, Wine), the case is skipped.
  cap=0
  if [ $windows = 0 ] && command -v prlimit >/dev/null; then
    for mib in 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16; do
      if prlimit --as=$((mib << 20)) "${rovlog[@]}" --version >/dev/null 2>&1; then cap=$mib; break; fi
    done
  fi
  if [ "$cap" = 0 ]; then skip "no memory for a run: the program cannot start under a small cap"; else
    cp one.want kept.log # an earlier log
    # Larger than a block, so that the run needs the memory of its workers.
    for i in $(seq 6000); do echo "$fix"; done >large.txt
    prlimit --as=$((cap << 20)) "${rovlog[@]}" large.txt kept.log >stdout 2>stderr </dev/null
    got=$?
    if [ $got = 1 ] && cmp -s one.want kept.log &&
      [ "$(cat stderr)" = "unable to convert input file large.txt: not enough memory" ]; then pass; else
      fail "no memory for a run: status $got, stderr '$(cat stderr)', output now '$(head -c 60 kept.log)'"
    fi
  fi
  ;;

small_input)
  # An input that ends within its first block is converted on the calling thread:
  # no worker started, no affinity calls, no processor count read. A larger one gets
  # its workers. Seen in the system calls, where strace can trace the program itself.
  if [ ${#rovlog[@]} != 1 ] || [ $windows = 1 ] || ! strace -f -o /dev/null true 2>/dev/null; then
    skip "the threads of a run: no strace, or the program runs under a wrapper"
  else
    threads_calls() { # threads_calls INPUT: the calls of a run that start or place threads
      ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o trace \
        -e trace=clone,clone3,sched_setaffinity,sched_getaffinity,openat "${rovlog[0]}" "$1" out.log
      grep -cE '^[0-9]+ +(clone|sched_)|/sys/devices/system/cpu' trace
    }
    for i in $(seq 300); do echo "$fix"; done >small.txt
    calls=$(threads_calls small.txt)
    [ "$calls" = 0 ] && pass || fail "a 300-line file: $calls calls that start or place threads: $(grep -E 'clone|sched_|/sys/' trace)"
    # The same input through a pipe that has ended by the time rovlog reads it. The
    # shell writes all of it and closes the writing end before rovlog starts, so
    # that rovlog cannot find the pipe empty before its writer is done: a small
    # here-string is a pipe (bash 5.1 and later); a FIFO is filled through a
    # descriptor that reads it too, and keeps only its reading end.
    for i in $(seq 300); do record 'N45 30.0000' 'W 73 15.0000' 734.50 512.25; done >small.want
    small=$(cat small.txt)
    if [ -p /dev/stdin ] <<<"$small"; then
      calls=$(threads_calls /dev/stdin <<<"$small")
      [ "$calls" = 0 ] && pass || fail "a 300-line file through a pipe: $calls calls that start or place threads: $(grep -E 'clone|sched_|/sys/' trace)"
      same_bytes "a 300-line file through a pipe" small.want out.log
    else
      skip "a small input through a pipe: this shell's here-strings are not pipes"
    fi
    mkfifo fifo
    exec 3<>fifo
    cat small.txt >&3
    exec 4<fifo 3>&-
    calls=$(threads_calls /dev/fd/4)
    exec 4<&-
    [ "$calls" = 0 ] && pass || fail "a 300-line file through a FIFO: $calls calls that start or place threads: $(grep -E 'clone|sched_|/sys/' trace)"
    same_bytes "a 300-line file through a FIFO" small.want out.log
    for i in $(seq 6000); do echo "$fix"; done >large.txt
    calls=$(threads_calls large.txt)
    [ "$calls" != 0 ] && pass || fail "a file larger than a block: no worker started"
    for i in $(seq 6000); do record 'N45 30.0000' 'W 73 15.0000' 734.50 512.25; done >large.want
    same_bytes "a file larger than a block" large.want out.log
  fi
  ;;

slips)
  # A user's slip never destroys a file: the fix file as the ROV log file is
  # refused, and so is an input in which no line reads as a fix.
  holds="it holds fixes, not an ROV log (are the arguments swapped?)"
  cp "$examples/fixes.txt" dive.txt
  expect "a first run" 0 "" "" dive.txt dive.rov.log
  expect "swapped arguments" 1 "" "unable to open output file dive.txt: $holds
" dive.rov.log dive.txt
  same_bytes "swapped arguments keep the fixes" "$examples/fixes.txt" dive.txt
  same_bytes "swapped arguments keep the log" "$examples/fixes.rov.log" dive.rov.log
  expect "a second run over the log" 0 "" "" dive.txt dive.rov.log
  same_bytes "a second run over the log" "$examples/fixes.rov.log" dive.rov.log
  mkdir wild
  for f in a b c; do cp "$examples/fixes.txt" wild/$f.txt; done
  (cd wild && "${rovlog[@]}" *.txt >../stdout 2>../stderr </dev/null)
  status=$?
  [ $status = 1 ] && [ "$(cat stderr)" = "unable to open output file b.txt: $holds" ] &&
    pass || fail "a wildcard that filled both paths: status $status, $(cat stderr)"
  same_bytes "a wildcard that filled both paths" "$examples/fixes.txt" wild/b.txt
  # Fix files whose fixes come after a header, and UTF-16 ones, are fix files too.
  { echo 'Fix,Lat,Lon,Easting,Northing,Dist'; echo; cat "$examples/fixes.txt"; } >header.txt
  { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$examples/fixes.txt"; } >utf16.txt
  for f in header.txt utf16.txt; do
    cp $f kept.txt
    expect "$f as the ROV log file" 1 "" "unable to open output file kept.txt: $holds
" dive.rov.log kept.txt
    same_bytes "$f as the ROV log file" $f kept.txt
  done

  # Any other format would become records at 0,0.
  nofix="no line of it reads as a fix (fix number, latitude, longitude, easting, northing, distance)"
  printf '1001;57,1489664;1,9023785;612347,26;6334567,27;2,1\n' >semicolons.txt
  printf 'ROVLOG(1)\n\nNAME\n       rovlog - convert position fixes\n' >manual.txt
  iconv -f UTF-8 -t UTF-16LE "$examples/fixes.txt" >utf16-no-mark.txt
  printf '\n\r\n\n' >blank.txt
  head -c 100000 /dev/urandom | tr -d '0-9' >random.bin
  for f in semicolons.txt manual.txt utf16-no-mark.txt blank.txt random.bin dive.rov.log; do
    cp one.want kept.log # an earlier log
    expect "$f as the fix file" 1 "" "unable to convert input file $f: $nofix
" $f kept.log
    same_bytes "$f as the fix file keeps the log" one.want kept.log
    expect "$f as the fix file, new output" 1 "" "unable to convert input file $f: $nofix
" $f new.log
    [ ! -e new.log ] && pass || fail "$f as the fix file: new.log was created"
  done
  awk 'BEGIN { for (i = 0; i < 5000; i++) print "# a comment line of the header" }' >long-header.txt
  cat "$examples/fixes.txt" >>long-header.txt
  expect "fixes only after the first block" 1 "" "unable to convert input file long-header.txt: no line of its first 128 KiB reads as a fix (fix number, latitude, longitude, easting, northing, distance)
" long-header.txt new.log
  # Windows takes no control characters in a file name.
  reason="No such file or directory"
  [ $windows = 1 ] && reason="Invalid argument"
  expect "a path with control characters" 1 "" "unable to open input file no\\033]0;owned\\007\\033[2J\\rfake: ok: $reason
" $'no\e]0;owned\a\e[2J\rfake: ok' out.log
  # C1 controls, which terminals obey as they do ESC, and the bidirectional controls,
  # which make a path read as another: escaped too, the bytes of each character.
  if [ $windows = 0 ]; then
    expect "a path with C1 and bidirectional controls" 1 "" "unable to open input file a\\233b\\302\\233c\\342\\200\\256txt.exe: No such file or directory
" $'a\x9bb\xc2\x9bc\xe2\x80\xaetxt.exe' out.log
  fi
  # cmd and PowerShell hand a wildcard on as it is.
  if [ $windows = 1 ]; then
    expect "a wildcard on Windows" 1 "" "unable to open input file wild/*.txt: Invalid argument
Windows does not expand wildcards: convert many files with a loop, as the manual beside rovlog.exe shows.
" 'wild/*.txt' out.log
  fi

  # /dev/stderr is the standard error rovlog was started with, on Windows too.
  { echo header >&2; "${rovlog[@]}" dive.txt /dev/stderr </dev/null; echo footer >&2; } 2>err.log
  { echo header; cat "$examples/fixes.rov.log"; echo footer; } >err.want
  same_bytes "/dev/stderr between a header and a footer" err.want err.log
  if [ $windows = 1 ]; then
    skip "descriptors by number and live feeds: Linux devices and FIFOs"
  else
    for name in /dev/fd/3 /proc/self/fd/3; do
      echo pre >app.log
      "${rovlog[@]}" dive.txt $name 3>>app.log 2>stderr </dev/null
      status=$?
      { echo pre; cat "$examples/fixes.rov.log"; } >app.want
      [ $status = 0 ] && [ ! -s stderr ] && pass || fail "$name: status $status, $(cat stderr)"
      same_bytes "appended to $name" app.want app.log
    done
    "${rovlog[@]}" /dev/fd/3 out.log 3<dive.txt </dev/null
    same_bytes "fixes from /dev/fd/3" "$examples/fixes.rov.log" out.log
    "${rovlog[@]}" <(cat dive.txt) out.log </dev/null
    same_bytes "fixes through process substitution" "$examples/fixes.rov.log" out.log
    "${rovlog[@]}" dive.txt /dev/fd/3 3>>dive.txt 2>stderr </dev/null
    status=$?
    [ $status = 1 ] && [ "$(cat stderr)" = "unable to open output file /dev/fd/3: it is the input file" ] &&
      pass || fail "/dev/fd/3 on the input: status $status, $(cat stderr)"
    same_bytes "/dev/fd/3 on the input" "$examples/fixes.txt" dive.txt
    expect "a closed descriptor by number" 1 "" "unable to open output file /dev/fd/5: Bad file descriptor
" dive.txt /dev/fd/5
    if [[ ${rovlog[0]} == *valgrind* ]]; then
      skip "closed standard error as the ROV log file: valgrind cannot run without standard error"
    else
      "${rovlog[@]}" dive.txt /dev/stderr </dev/null >stdout 2>&-
      status=$?
      [ $status = 1 ] && [ ! -s stdout ] && pass || fail "closed standard error as the ROV log file: status $status"
    fi
    # A live feed: each record is written as its line arrives, even when the first
    # lines hold no fix.
    mkfifo feed
    "${rovlog[@]}" feed live.log </dev/null 2>stderr &
    pid=$!
    exec 3>feed
    printf 'Fix,Lat,Lon\n%s\n' "$fix" >&3
    n=0
    for _ in $(seq 100); do
      n=$(cat live.log 2>/dev/null | wc -l)
      [ "$n" = 2 ] && break
      sleep 0.1
    done
    [ "$n" = 2 ] && pass || fail "live feed: $n records before the input ended, want 2"
    printf '%s\n' "$fix" >&3
    exec 3>&-
    wait $pid
    status=$?
    [ $status = 0 ] && [ "$(wc -l <live.log)" = 3 ] && pass || fail "live feed: status $status, $(cat stderr)"
  fi
  ;;

standard_streams)
  # The inherited streams by name: used at their position and in their mode, never
  # emptied or read again from the start.
  names_out=(/dev/stdout)
  names_in=(/dev/stdin)
  if [ $windows = 0 ]; then
    names_out+=(/dev/fd/1 /proc/self/fd/1)
    names_in+=(/dev/fd/0 /proc/self/fd/0)
  fi
  for name in "${names_out[@]}"; do
    printf 'earlier\n' >app.log
    "${rovlog[@]}" "$examples/fixes.txt" "$name" >>app.log 2>stderr </dev/null
    status=$?
    { echo earlier; cat "$examples/fixes.rov.log"; } >app.want
    [ $status = 0 ] && [ ! -s stderr ] && pass || fail "appended to $name: status $status, $(cat stderr)"
    same_bytes "appended to $name" app.want app.log
  done
  { echo '# header'; "${rovlog[@]}" "$examples/fixes.txt" /dev/stdout </dev/null; echo '# footer'; } >grp.log
  { echo '# header'; cat "$examples/fixes.rov.log"; echo '# footer'; } >grp.want
  same_bytes "header and footer around the records" grp.want grp.log
  tail -n +2 "$examples/fixes.txt" >rest.txt
  "${rovlog[@]}" rest.txt rest.want
  for name in "${names_in[@]}"; do
    { read -r _; "${rovlog[@]}" "$name" rest.log; } <"$examples/fixes.txt"
    same_bytes "$name after a line was read" rest.want rest.log
  done
  # A program whose standard input and output are the same file is refused.
  if [ $windows = 1 ]; then
    skip "standard input and output the same file: Wine's inherited handles tell no file identity"
  else
    cp "$examples/fixes.txt" same.fix
    "${rovlog[@]}" /dev/stdin /dev/stdout <same.fix >>same.fix 2>stderr
    status=$?
    [ $status = 1 ] && [ "$(cat stderr)" = "unable to open output file /dev/stdout: it is the input file" ] &&
      pass || fail "standard input and output the same file: status $status, $(cat stderr)"
    same_bytes "standard input and output the same file" "$examples/fixes.txt" same.fix
    # Both on the null device: the same device file, but no file the log could harm.
    "${rovlog[@]}" /dev/stdin /dev/stdout </dev/null >/dev/null 2>stderr
    status=$?
    [ $status = 0 ] && pass || fail "standard input and output the null device: status $status, $(cat stderr)"
  fi
  if [ $windows = 1 ]; then
    skip "closed standard descriptors: Wine opens its own"
  elif [[ ${rovlog[0]} == *valgrind* ]]; then
    skip "closed standard descriptors: valgrind cannot run without standard error"
  else
    # With descriptors 0 to 2 closed, a file opened takes none of their numbers: no
    # diagnostic is written into it.
    cp "$examples/fixes.txt" victim.fix
    "${rovlog[@]}" victim.fix /dev/stdout >&- 2>&-
    status=$?
    [ $status = 1 ] && pass || fail "standard output closed: status $status"
    same_bytes "standard output and error closed" "$examples/fixes.txt" victim.fix
    cp "$examples/fixes.txt" same.fix
    "${rovlog[@]}" same.fix same.fix <&- 2>&-
    status=$?
    [ $status = 1 ] && pass || fail "same file, input and error closed: status $status"
    same_bytes "same file, standard input and error closed" "$examples/fixes.txt" same.fix
    "${rovlog[@]}" "$examples/fixes.txt" out.log <&- >&- 2>&-
    status=$?
    [ $status = 0 ] && pass || fail "all three closed: status $status"
    same_bytes "all three closed" "$examples/fixes.rov.log" out.log
    "${rovlog[@]}" /dev/stdin out.log <&- 2>stderr
    status=$?
    [ $status = 1 ] && [ "$(cat stderr)" = "unable to open input file /dev/stdin: Bad file descriptor" ] &&
      pass || fail "closed standard input by name: status $status, $(cat stderr)"
  fi
  ;;

encodings)
  # UTF-16 as Windows editors and shells save it converts as its UTF-8 text.
  sed 's/$/\r/' "$examples/fixes.txt" >crlf.txt
  "${rovlog[@]}" crlf.txt crlf.want
  for form in "LE FF FE $examples/fixes.txt fixes.rov.log" "BE FE FF $examples/fixes.txt fixes.rov.log" \
    "LE FF FE crlf.txt crlf.want"; do
    read -r order b1 b2 text want <<<"$form"
    [ "$want" = fixes.rov.log ] && want=$examples/fixes.rov.log
    { printf "\\x$b1\\x$b2"; iconv -f UTF-8 -t "UTF-16$order" "$text"; } >utf16.txt
    expect "UTF-16$order $(basename "$text")" 0 "" "" utf16.txt out.log
    same_bytes "UTF-16$order $(basename "$text")" "$want" out.log
  done
  # Through pipes, as a filter.
  { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE "$examples/fixes.txt"; } |
    "${rovlog[@]}" /dev/stdin /dev/stdout 2>stderr | cat >piped.log
  same_bytes "UTF-16LE through pipes" "$examples/fixes.rov.log" piped.log
  ;;

replace)
  # Only an ROV log is ever replaced, and a log appears whole or not at all.
  cp "$examples/fixes.txt" dive.txt
  echo "$fix" >one.txt
  ulimit -c 0 # the signals below that dump core
  want=$examples/fixes.rov.log
  # no_partials NAME: no new file was left behind anywhere here.
  no_partials() {
    local left
    left=$(find . -name '*.partial-*' | head -n 3)
    [ -z "$left" ] && pass || fail "$1: left behind: $left"
  }
  # Files that are no log: each refused as the ROV log file, and left as it was.
  notlog="it exists and is not an ROV log; remove it first or name another file"
  mkdir refused
  printf 'Dive 12 notes\nROV launched at 09:12\n' >refused/notes.txt
  printf '1001;57,1489664;1,9023785;612347,26;6334567,27;2,1\n' >refused/semicolons.csv
  printf '1001\t57.1489664\t1.9023785\t612347.26\t6334567.27\t2.1\n' >refused/tabs.tsv
  iconv -f UTF-8 -t UTF-16LE "$examples/fixes.txt" >refused/utf16-no-mark.txt
  printf 'lat,lon,depth\n57.1489664,1.9023785,120.5\n' >refused/lat-lon-depth.csv
  printf '57.1489664,1.9023785\n57.2,1.95\n' >refused/two-columns.txt
  gzip -c "$examples/fixes.rov.log" >refused/log.gz
  printf '#!/bin/sh\nrovlog "$1" "$2"\n' >refused/convert.sh
  head -c 150 "$want" >refused/cut-in-first-record.log
  { awk 'BEGIN { for (i = 0; i < 7000; i++) print "# header line of a fix file, thirty-odd bytes" }'
    cat "$examples/fixes.txt"; } >refused/late-fixes.txt
  for f in refused/*; do
    cp "$f" kept
    expect "$f as the ROV log file" 1 "" "unable to open output file $f: $notlog
" dive.txt "$f"
    same_bytes "$f as the ROV log file" kept "$f"
  done
  no_partials "refused files"
  # A file that cannot be read cannot be judged: refused too. Permissions stop no
  # root, so the case runs as another user where it can.
  if [ $windows = 1 ]; then
    skip "an unreadable file as the ROV log file: no permission bits on Windows"
  elif [ "$(id -u)" != 0 ] || command -v setpriv >/dev/null; then
    as_user=()
    [ "$(id -u)" = 0 ] && as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    chmod 755 . # the work directory, made for this user alone
    mkdir shut && cp dive.txt shut/ && cp "$want" shut/secret.log && chmod 200 shut/secret.log
    chmod 777 shut && chmod 644 shut/dive.txt
    cp "$want" secret.want
    "${as_user[@]}" "${rovlog[@]}" shut/dive.txt shut/secret.log 2>stderr </dev/null
    status=$?
    [ $status = 1 ] && [ "$(cat stderr)" = "unable to open output file shut/secret.log: it cannot be read to tell whether it is an ROV log (Permission denied)" ] &&
      pass || fail "an unreadable file as the ROV log file: status $status, $(cat stderr)"
    same_bytes "an unreadable file as the ROV log file" secret.want shut/secret.log
    # A directory where no new file can be made: the log is written in place.
    cp one.want shut/open.log && chmod 666 shut/open.log && chmod 555 shut
    "${as_user[@]}" "${rovlog[@]}" shut/dive.txt shut/open.log 2>stderr </dev/null
    status=$?
    [ $status = 0 ] && pass || fail "a log in a directory closed to new files: status $status, $(cat stderr)"
    same_bytes "a log in a directory closed to new files" "$want" shut/open.log
    chmod 755 shut
    # A log this user may not write is not replaced, even where new files can be
    # made; one in a sticky directory (as /tmp), which the user could write but not
    # rename over, is written in place.
    chmod 777 shut && cp one.want shut/locked.log && chmod 644 shut/locked.log
    "${as_user[@]}" "${rovlog[@]}" shut/dive.txt shut/locked.log 2>stderr </dev/null
    status=$?
    [ $status = 1 ] && [ "$(cat stderr)" = "unable to open output file shut/locked.log: Permission denied" ] &&
      pass || fail "a log this user may not write: status $status, $(cat stderr)"
    same_bytes "a log this user may not write" one.want shut/locked.log
    if [ "$(id -u)" = 0 ]; then
      mkdir sticky && chmod 1777 sticky && cp one.want sticky/shared.log && chmod 666 sticky/shared.log
      "${as_user[@]}" "${rovlog[@]}" shut/dive.txt sticky/shared.log 2>stderr </dev/null
      status=$?
      [ $status = 0 ] && pass || fail "a shared log in a sticky directory: status $status, $(cat stderr)"
      same_bytes "a shared log in a sticky directory" "$want" sticky/shared.log
    fi
  else
    skip "an unreadable file as the ROV log file: running as root without setpriv"
  fi

  # Logs, and what is no file: written.
  record 'N12 30.0000' 'E  1 15.0000' 1.00 2.00 >other.want
  cp other.want whole.log
  { cat other.want; head -c 40 other.want; } >cut-after-first.log
  awk -F, -v OFS=, '{ $3 = " 1-2-24 09:00:00.0"; printf "%s\r\n", $0 }' other.want >crlf-other-program.log
  : >empty.log
  for f in whole.log cut-after-first.log crlf-other-program.log empty.log new.log; do
    expect "$f written" 0 "" "" dive.txt $f
    same_bytes "$f written" "$want" $f
  done
  no_partials "logs written"
  if [ $windows = 0 ]; then
    expect "/dev/null written" 0 "" "" dive.txt /dev/null
    mkfifo pipe
    timeout 20 cat pipe >from-pipe &
    expect "a FIFO with a reader written" 0 "" "" dive.txt pipe
    wait
    same_bytes "a FIFO with a reader written" "$want" from-pipe
    # A live feed's log is written in place once its first fix arrives; a log that
    # was replaced, or written, while rovlog waited is not emptied.
    # A FIFO put in the log's place is refused at once, not waited on for a reader.
    for how in replaced rewritten fifo; do
      cp one.want feed.log
      mkfifo feed.$how
      timeout 20 "${rovlog[@]}" feed.$how feed.log 2>stderr </dev/null &
      pid=$!
      exec 3>feed.$how
      sleep 0.5
      printf 'notes\n' >notes.new
      case $how in
      replaced) mv notes.new feed.log ;;
      rewritten) cat notes.new >feed.log ;;
      fifo) rm feed.log && mkfifo feed.log ;;
      esac
      printf '%s\n' "$fix" >&3
      exec 3>&-
      wait $pid
      status=$?
      [ $status = 1 ] && [ "$(cat stderr)" = "unable to open output file feed.log: it changed while rovlog was reading it; run rovlog again" ] &&
        pass || fail "a live feed's log $how during the wait: status $status, $(cat stderr)"
      if [ $how = fifo ]; then
        [ -p feed.log ] && pass || fail "a live feed's log replaced by a FIFO: the FIFO is gone"
        rm -f feed.log
      else
        [ "$(cat feed.log)" = notes ] && pass || fail "a live feed's log $how during the wait: the notes are gone"
      fi
    done
  fi

  # Where the log is kept: a link stays and its target is replaced; another hard
  # link sees the new log, written in place; the mode, owner and group are kept.
  if [ $windows = 1 ]; then
    skip "links, modes and owners: Windows keeps none of them the POSIX way"
  else
    cp other.want target.log && ln -s target.log link.log
    expect "a symbolic link" 0 "" "" dive.txt link.log
    [ -L link.log ] && same_bytes "a symbolic link's target" "$want" target.log ||
      fail "a symbolic link was replaced by a file"
    cp other.want one.log && ln one.log two.log
    expect "a log with two names" 0 "" "" dive.txt one.log
    same_bytes "a log with two names, the other name" "$want" two.log
    [ "$(stat -c %i one.log)" = "$(stat -c %i two.log)" ] && pass ||
      fail "a log with two names: no longer one file"
    # Written in place, a longer old log is emptied first.
    "${rovlog[@]}" one.txt one.log 2>stderr </dev/null
    same_bytes "a longer log with two names, emptied first" one.want two.log
    cp other.want kept.log && chmod 604 kept.log
    owner=$(id -u):$(id -g)
    if [ "$(id -u)" = 0 ]; then owner=65534:65534 && chown $owner kept.log; fi
    expect "a log's mode and owner" 0 "" "" dive.txt kept.log
    [ "$(stat -c %a:%u:%g kept.log)" = "604:$owner" ] && pass ||
      fail "a log's mode and owner: now $(stat -c %a:%u:%g kept.log), want 604:$owner"
    (umask 027 && "${rovlog[@]}" dive.txt fresh.log)
    [ "$(stat -c %a fresh.log)" = 640 ] && pass ||
      fail "a new log's mode under umask 027: $(stat -c %a fresh.log)"
  fi
  # A replaced log gives no one access that the old one denied: it keeps the old
  # log's access control list and extended attributes, and whatever it cannot keep
  # narrows it. A person is told what was not kept; a script sees nothing.
  # access_of FILE: its mode, owner, group, access control list and user attributes.
  access_of() {
    stat -c '%a %u:%g' "$1"
    getfacl -cp "$1" 2>/dev/null
    getfattr -d -m '^user\.' "$1" 2>/dev/null | grep -v '^#'
  }
  # on_terminal COMMAND...: runs it with standard error on a terminal (script(1)),
  # which gets what the command writes there.
  on_terminal() { script -qec "$(printf '%q ' "$@") 2>&1 >/dev/null" /dev/null | tr -d '\r'; }
  cp other.want acl.log && chmod 640 acl.log
  # A build for another processor, run by an emulator, copies neither list nor
  # attribute (no libacl for it); faults are injected by strace, which traces no
  # other wrapper.
  if [ $windows = 1 ] || [ ${#rovlog[@]} != 1 ] || [ "$(id -u)" != 0 ] ||
    ! command -v setpriv >/dev/null || ! command -v script >/dev/null ||
    ! command -v strace >/dev/null || ! setfacl -m u:1:r,g::- acl.log 2>/dev/null ||
    ! setfattr -n user.note -v 'dive 12' acl.log 2>/dev/null; then
    skip "access control lists, attributes and groups: a wrapper, not root, or no setfacl, setfattr, setpriv, script or strace, or a file system without them"
  else
    chown 65534:65534 acl.log
    access_of acl.log >acl.before
    expect "a log with an access control list and an attribute" 0 "" "" dive.txt acl.log
    same_bytes "a log with an access control list and an attribute" "$want" acl.log
    access_of acl.log >acl.after
    cmp -s acl.before acl.after && pass ||
      fail "a log's access control list and attribute not kept: $(diff acl.before acl.after | tr '\n' ' ')"
    # While the list and attributes are being copied (each copy held back by strace),
    # the new file opens to no one: private until the list is in place.
    ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -e trace=fsetxattr \
      -e inject=fsetxattr:delay_enter=400000 "${rovlog[0]}" dive.txt acl.log 2>stderr </dev/null &
    slow=$!
    # Each look at the new file: open to group or others with no list of the old
    # log's (its mask) in place, it is wide.
    seen=0 wide=""
    while kill -0 $slow 2>/dev/null; do
      for f in acl.log.partial-*; do
        entries=$(getfacl -cp "$f" 2>/dev/null) && [ -n "$entries" ] || continue
        seen=$((seen + 1))
        grep -q '^mask::' <<<"$entries" && continue
        open=$(grep -E '^(group|other)::' <<<"$entries" | grep -v -- '---$')
        [ -n "$open" ] && wide+="$open "
      done
      sleep 0.05
    done
    wait $slow
    status=$?
    [ $status = 0 ] && [ $seen -gt 0 ] && [ -z "$wide" ] && cmp -s acl.before <(access_of acl.log) && pass ||
      fail "the new file while its list is copied: status $status, $seen looks, open without the list: '$wide'"
    # A list the directory hands down to new files is not the old log's: it goes.
    mkdir -p inherits && setfacl -d -m u:1:rw inherits
    cp other.want inherits/plain.log && setfacl -b inherits/plain.log && chmod 640 inherits/plain.log
    expect "a log in a directory with a default list" 0 "" "" dive.txt inherits/plain.log
    [ "$(stat -c %a inherits/plain.log)" = 640 ] && [ -z "$(getfacl -cps inherits/plain.log)" ] && pass ||
      fail "a log in a directory with a default list: $(stat -c %a inherits/plain.log), $(getfacl -cps inherits/plain.log | tr '\n' ' ')"
    # Where neither can be set, the log is narrowed to its owner, and a person told.
    ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -e inject=fsetxattr:error=EOPNOTSUPP \
      "${rovlog[0]}" dive.txt acl.log 2>stderr </dev/null
    status=$?
    [ $status = 0 ] && [ ! -s stderr ] && [ "$(stat -c %a acl.log)" = 600 ] &&
      [ -z "$(getfacl -cps acl.log 2>/dev/null)" ] && pass ||
      fail "an access control list that cannot be set: status $status, mode $(stat -c %a acl.log), $(cat stderr)"
    setfacl -m u:1:r,g::- acl.log && setfattr -n user.note -v 'dive 12' acl.log && chmod 640 acl.log
    note=$(on_terminal env ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null \
      -e inject=fsetxattr:error=EOPNOTSUPP "${rovlog[0]}" dive.txt acl.log)
    [ "$note" = "rovlog: acl.log: the new log could not take the old one's access control list and extended attributes; it gives no one access that the old one denied" ] &&
      pass || fail "an access control list that cannot be set, on a terminal: $note"
    # A permission that cannot be set leaves the new log private, as it was made.
    note=$(on_terminal env ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null \
      -e inject=fchmod:error=EPERM "${rovlog[0]}" dive.txt acl.log)
    [ "$note" = "rovlog: acl.log: the new log could not take the old one's permissions; it gives no one access that the old one denied" ] &&
      [ "$(stat -c %a acl.log)" = 600 ] && pass ||
      fail "a mode that cannot be set: mode $(stat -c %a acl.log), $note"
    # A group the user is not in: the new log has the user's own, with no
    # permission for it.
    mkdir -p shared && chmod 777 shared && chmod 644 dive.txt
    cp other.want shared/group.log && chown 65534:50 shared/group.log && chmod 660 shared/group.log
    as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    "${as_nobody[@]}" "${rovlog[@]}" dive.txt shared/group.log 2>stderr </dev/null
    status=$?
    [ $status = 0 ] && [ ! -s stderr ] && [ "$(stat -c '%a %u:%g' shared/group.log)" = "600 65534:65534" ] &&
      pass || fail "a group the user is not in: status $status, now $(stat -c '%a %u:%g' shared/group.log), $(cat stderr)"
    same_bytes "a group the user is not in" "$want" shared/group.log
    chown 65534:50 shared/group.log && chmod 640 shared/group.log
    note=$(on_terminal "${as_nobody[@]}" "${rovlog[@]}" dive.txt shared/group.log)
    [ "$note" = "rovlog: shared/group.log: the new log could not take the old one's group; it gives no one access that the old one denied" ] &&
      pass || fail "a group the user is not in, on a terminal: $note"
  fi

  # Two runs on one log: it is one run's output, whole.
  awk 'BEGIN { for (i = 0; i < 20000; i++) print "7,45.5,-73.25,512.25,734.5,3.2" }' >a.txt
  awk 'BEGIN { for (i = 0; i < 20000; i++) print "8,12.5,1.25,2.00,1.00,0" }' >b.txt
  "${rovlog[@]}" a.txt a.want && "${rovlog[@]}" b.txt b.want
  for try in 1 2 3; do
    rm -f same.log
    "${rovlog[@]}" a.txt same.log 2>stderr.a & pid=$!
    "${rovlog[@]}" b.txt same.log 2>stderr.b
    status_b=$?
    wait $pid
    status_a=$?
    if [ $status_a = 0 ] && [ $status_b = 0 ] && { cmp -s a.want same.log || cmp -s b.want same.log; }; then
      pass
    else
      fail "two runs, try $try: status $status_a and $status_b, the log is neither run's whole output: $(cat stderr.a stderr.b)"
    fi
  done
  no_partials "two runs"

  # A log written in place is written by one run at a time: while a live feed
  # writes it, a run that would write it, in place or by replacing it, is refused
  # and changes nothing.
  if [ $windows = 1 ]; then
    skip "a log held by a live feed: no FIFOs under Wine"
  else
    mkfifo live.feed
    "${rovlog[@]}" live.feed live.log 2>stderr.feed </dev/null &
    pid=$!
    exec 3>live.feed
    printf '%s\n' "$fix" >&3
    for _ in $(seq 100); do [ -s live.log ] && break; sleep 0.05; done
    ln live.log live.link
    for other in live.log live.link; do
      expect "a log held by a live feed, written as $other" 1 "" "unable to open output file $other: another process holds a lock on it (another rovlog run writing it, or a program that locked it); try again when the lock is released
" dive.txt $other
    done
    printf '%s\n' "$fix" >&3
    exec 3>&-
    wait $pid
    status=$?
    { cat one.want one.want; } >two.want
    [ $status = 0 ] && pass || fail "a live feed while others were refused: status $status, $(cat stderr.feed)"
    same_bytes "a live feed's log, others refused" two.want live.log
    expect "a log no longer held" 0 "" "" dive.txt live.link
    same_bytes "a log no longer held" "$want" live.log
  fi
  # Another program's lock: a run in place waits a moment for it, then gives up,
  # saying so; a lock that needs no more than reading the log (flock(2), taken here
  # as a user who may only read it where the tests run as root) stops no
  # replacement.
  if [ $windows = 1 ] || ! command -v flock >/dev/null; then
    skip "locks of other programs: no flock(1), or Windows"
  else
    reader=()
    [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null &&
      reader=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    for kind in -s -x; do
      cp one.want locked.log && chmod 644 locked.log
      # flock holds the lock itself (-o: not its command) until it is killed.
      "${reader[@]}" flock -o $kind locked.log sleep 60 &
      holder=$!
      for _ in $(seq 200); do [ -n "$(pgrep -P $holder)" ] && break; sleep 0.05; done
      printf '%s\n' "$fix" | "${rovlog[@]}" /dev/stdin locked.log 2>stderr
      status=$?
      [ $status = 1 ] && [ "$(cat stderr)" = "unable to open output file locked.log: another process holds a lock on it (another rovlog run writing it, or a program that locked it); try again when the lock is released" ] &&
        pass || fail "a run in place on a log locked with flock $kind: status $status, $(cat stderr)"
      same_bytes "a run in place on a log locked with flock $kind" one.want locked.log
      if [ "$(uname -s)" = Linux ]; then
        expect "a log replaced under a reader's flock $kind" 0 "" "" dive.txt locked.log
        same_bytes "a log replaced under a reader's flock $kind" "$want" locked.log
      fi
      kill $holder 2>/dev/null
      wait $holder 2>/dev/null
    done
  fi

  # Any name the directory takes is replaced whole: the new file's name is cut to
  # fit, and still ends in .partial- and six characters.
  long=$(printf 'L%.0s' $(seq 246)).log # 250 bytes
  cp other.want "$long"
  ino=$(stat -c %i "$long")
  expect "a log with a name of 250 bytes" 0 "" "" dive.txt "$long"
  same_bytes "a log with a name of 250 bytes" "$want" "$long"
  [ "$(stat -c %i "$long")" != "$ino" ] && pass || fail "a log with a name of 250 bytes: written in place"
  no_partials "a log with a name of 250 bytes"

  "${rovlog[@]}" b.txt prev.log
  cp prev.log prev.want
  # Runs cut short: the previous log stays as it was, and no new file is left.
  # Each write is held back (strace's fault injection), so that the run is surely
  # under way when it is interrupted.
  if [ ${#rovlog[@]} != 1 ] || [ $windows = 1 ] ||
    ! strace -f -o /dev/null -e trace=write -e inject=write:delay_enter=1 true 2>/dev/null; then
    skip "runs cut short: no strace with fault injection, or the program runs under a wrapper"
  else
    # slow_run OUT [WHEN]: starts a run of a.txt into OUT whose writes each take 0.3 s,
    # and waits until its new file appears (WHEN = created) or holds records (written).
    slow_run() {
      find . -name '*.partial-*' -delete # so that only this run's new file is waited for
      # A command run in the background ignores SIGINT and SIGQUIT, unless they are set back. The
      # leak checker of AddressSanitizer builds cannot work under strace, and would
      # fail the run at its exit; their own handlers of the fault signals would take
      # those that the test sends.
      ASAN_OPTIONS=detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0 \
        env --default-signal strace -f -o /dev/null -e trace=write \
        -e inject=write:delay_enter=300000 "${rovlog[0]}" a.txt "$1" 2>slow.err </dev/null &
      slow=$!
      local size
      for _ in $(seq 200); do
        size=$(find "$(dirname "$1")" -name "*.partial-*" -printf '%s\n' 2>/dev/null | head -n 1)
        [ -n "$size" ] && { [ "${2:-created}" = created ] || [ "$size" -gt 0 ]; } && return 0
        sleep 0.05
      done
      fail "slow run into $1: its new file never appeared"
    }
    # The pid of the program under strace.
    slow_pid() { pgrep -P $slow | head -n 1; }
    # Every signal that ends a run and can be caught; those that dump core too.
    # The fault signals too, when another process sends them.
    for sig in INT TERM HUP QUIT USR1 USR2 ALRM PIPE XCPU VTALRM PROF ABRT RTMIN SEGV BUS FPE ILL TRAP SYS; do
      whens=written
      case $sig in INT | TERM | HUP) whens="created written" ;; esac
      for when in $whens; do
        slow_run prev.log $when
        kill -$sig "$(slow_pid)"
        wait $slow
        status=$?
        want_status=$((128 + $(kill -l $sig)))
        [ $status = $want_status ] && pass || fail "SIG$sig when $when: status $status, want $want_status"
        same_bytes "SIG$sig when $when" prev.want prev.log
        no_partials "SIG$sig when $when"
      done
    done
    # Two runs on one log, the first still writing when the second is done: the
    # first, finishing last, leaves its whole output.
    slow_run same.log written
    "${rovlog[@]}" b.txt same.log 2>stderr.b
    status_b=$?
    wait $slow
    status_a=$?
    [ $status_a = 0 ] && [ $status_b = 0 ] && cmp -s a.want same.log && pass ||
      fail "two runs, the first finishing last: status $status_a and $status_b, the log is not its output"
    # SIGKILL cannot be caught: the old log stays, and the new file left behind is
    # named after it, and is no fix file, so that a loop over *.txt passes it by.
    slow_run prev.log written
    kill -KILL "$(slow_pid)"
    wait $slow
    same_bytes "SIGKILL" prev.want prev.log
    stray=$(find . -name 'prev.log.partial-*')
    [[ $stray =~ ^\./prev\.log\.partial-[a-z0-9]{6}$ ]] && pass || fail "SIGKILL: left '$stray'"
    rm -f prev.log.partial-*
    # The directory removed during the run: a failure, not a success.
    mkdir gone
    slow_run gone/out.log created
    rm -rf gone
    wait $slow
    status=$?
    [ $status = 1 ] && grep -qx "unable to write output file gone/out.log: No such file or directory" slow.err &&
      pass || fail "the directory removed during the run: status $status, $(cat slow.err)"
    # Another file put in the log's place during the run is judged before it is
    # replaced.
    cp prev.want put.log
    slow_run put.log created
    printf 'notes\n' >notes.want && cp notes.want put.log
    wait $slow
    status=$?
    [ $status = 1 ] && grep -qx "unable to open output file put.log: $notlog" slow.err &&
      pass || fail "notes put in place of the log during the run: status $status, $(cat slow.err)"
    same_bytes "notes put in place of the log during the run" notes.want put.log
    # A live feed that began writing the log in place while a run from a file was
    # converting: that run, at its end, does not replace the log under the feed.
    cp prev.want fed.log
    slow_run fed.log written
    mkfifo fed.feed
    "${rovlog[@]}" fed.feed fed.log 2>stderr.feed </dev/null &
    feed=$!
    exec 3>fed.feed
    printf '%s\n' "$fix" >&3
    wait $slow
    status=$?
    printf '%s\n' "$fix" >&3
    exec 3>&-
    wait $feed
    status_feed=$?
    [ $status = 1 ] && [ $status_feed = 0 ] &&
      grep -qx "unable to open output file fed.log: another process holds a lock on it (another rovlog run writing it, or a program that locked it); try again when the lock is released" slow.err &&
      pass || fail "a live feed begun during a run from a file: status $status and $status_feed, $(cat slow.err stderr.feed)"
    same_bytes "a live feed begun during a run from a file" two.want fed.log
    # The new file is private while it is written, whatever the umask and the old
    # log's mode, and takes the old log's mode once whole.
    cp prev.want open.log && chmod 666 open.log
    old_umask=$(umask)
    umask 000
    slow_run open.log written
    umask "$old_umask"
    mode=$(find . -name 'open.log.partial-*' -printf '%m\n' | head -n 1)
    wait $slow
    [ "$mode" = 600 ] && [ "$(stat -c %a open.log)" = 666 ] && pass ||
      fail "the new file while written: mode '$mode', then $(stat -c %a open.log); want 600, then 666"
    # A name of 250 bytes, stopped: the old log stays whole.
    cp prev.want "$long"
    slow_run "$long" written
    kill -TERM "$(slow_pid)"
    wait $slow
    same_bytes "a name of 250 bytes, stopped" prev.want "$long"
    # rovlog_faults INJECT...: a run of b.txt into prev.log with system calls made to fail.
    rovlog_faults() {
      local inject=() call
      for call in "$@"; do inject+=(-e "inject=$call"); done
      ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null "${inject[@]}" "${rovlog[0]}" b.txt prev.log \
        2>stderr </dev/null
    }
    # A close that fails (a write the system kept back): the new file is closed
    # before the rename, the failure reported, the old log kept. Only the new file's
    # close fails: which of its thread's closes it is (strace counts them thread by
    # thread), a run traced first tells.
    cp prev.want traced.log
    ASAN_OPTIONS=detect_leaks=0 strace -f -y -o close.trace -e trace=close "${rovlog[0]}" b.txt \
      traced.log >/dev/null 2>&1 </dev/null
    nth=$(awk '$2 ~ /^close\(/ { n[$1]++; if (/traced\.log\.partial-/) { print n[$1]; exit } }' close.trace)
    rovlog_faults "close:error=EIO:when=${nth:-1}"
    status=$?
    [ $status = 1 ] && [ "$(cat stderr)" = "unable to write output file prev.log: Input/output error" ] &&
      pass || fail "a failed close: status $status, $(cat stderr)"
    same_bytes "a failed close" prev.want prev.log
    no_partials "a failed close"
    # The same for a log written in place, from a pipe: its close is the last on
    # traced.log (the judgement reads it first).
    cp prev.want traced.log
    cat b.txt | ASAN_OPTIONS=detect_leaks=0 strace -f -y -o close.trace -e trace=close "${rovlog[0]}" \
      /dev/stdin traced.log >/dev/null 2>&1
    nth=$(awk '$2 ~ /^close\(/ { n[$1]++; if (/traced\.log>/) last = n[$1] } END { print last }' close.trace)
    cat b.txt | ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -e inject="close:error=EIO:when=${nth:-1}" \
      "${rovlog[0]}" /dev/stdin traced.log 2>stderr
    status=$?
    [ $status = 1 ] && [ "$(cat stderr)" = "unable to write output file traced.log: Input/output error" ] &&
      pass || fail "a failed close in place: status $status, $(cat stderr)"
    # A new file that can be neither renamed nor removed is named.
    rovlog_faults rename,renameat,renameat2:error=EACCES unlink,unlinkat:error=EACCES
    status=$?
    stray=$(find . -name 'prev.log.partial-*' | sed 's|^\./||')
    [ $status = 1 ] && [ -n "$stray" ] &&
      [ "$(cat stderr)" = "unable to write output file prev.log: Permission denied; its unfinished new file $stray could not be removed: delete it" ] &&
      pass || fail "a new file left behind: status $status, $(cat stderr)"
    same_bytes "a new file left behind" prev.want prev.log
    rm -f prev.log.partial-*
    # Notes put at the path at the last moment, just before the rename: kept, where
    # the system checks and renames in one step (Linux). And when the path is taken
    # away while the notes are put back, they go back to it, never removed as the
    # new file.
    if [ "$(uname -s)" = Linux ]; then
      b_size=$(wc -c <b.want)
      # Starts a run of b.txt into late.log in the background ($slow), its rename
      # delayed, and returns once its new file is whole and waits for that rename.
      start_late_run() {
        find . -name '*.partial-*' -delete
        ASAN_OPTIONS=detect_leaks=0 strace -f -o /dev/null -e trace=renameat2 \
          -e inject=renameat2:delay_enter=1500000 "${rovlog[0]}" b.txt late.log 2>slow.err </dev/null &
        slow=$!
        for _ in $(seq 200); do
          [ -n "$(find . -name 'late.log.partial-*' -size "${b_size}c")" ] && break
          sleep 0.05
        done
      }
      for start in log none moved; do
        rm -f late.log moved.log
        [ $start != none ] && cp prev.want late.log
        start_late_run
        cp notes.want late.log
        want_err="unable to open output file late.log: $notlog"
        if [ $start = moved ]; then
          # Exchanged: the new log at the path, the notes put back after a pause.
          for _ in $(seq 100); do cmp -s late.log notes.want || break; sleep 0.05; done
          mv late.log moved.log
          want_err="unable to write output file late.log: No such file or directory"
        fi
        wait $slow
        status=$?
        [ $status = 1 ] && grep -qx "$want_err" slow.err &&
          pass || fail "notes put in place just before the rename ($start): status $status, $(cat slow.err)"
        same_bytes "notes put in place just before the rename ($start)" notes.want late.log
      done
      # The log written over in place at the last moment, its size kept: the same
      # file, but written since it was judged, so it is judged again and kept.
      cp prev.want late.log
      head -c "$(wc -c <prev.want)" /dev/zero | tr '\0' n >same-size.want
      start_late_run
      cat same-size.want 1<>late.log
      wait $slow
      status=$?
      [ $status = 1 ] && grep -qx "unable to open output file late.log: $notlog" slow.err &&
        pass || fail "a log written over at the last moment, same size: status $status, $(cat slow.err)"
      same_bytes "a log written over at the last moment, same size" same-size.want late.log
      # A signal that comes during the rename waits for it: the log is then the new
      # one, whole, and the run says so as the signal ends it.
      # The signal is sent once the run is in the rename: /proc tells its system call.
      case $(uname -m) in x86_64) renameat2=316 ;; aarch64) renameat2=276 ;; *) renameat2= ;; esac
      for start in log none; do
        [ -n "$renameat2" ] || { skip "SIGTERM during the rename: renameat2's number unknown here"; break; }
        rm -f late.log
        [ $start = log ] && cp prev.want late.log
        start_late_run
        pid=$(pgrep -P $slow | head -n 1)
        for _ in $(seq 200); do
          [ "$(cut -d' ' -f1 /proc/$pid/syscall 2>/dev/null)" = $renameat2 ] && break
          sleep 0.02
        done
        kill -TERM $pid
        wait $slow
        status=$?
        [ $status = 143 ] && [ "$(cat slow.err)" = "rovlog: ended by a signal once the new log was in place: the log is the new one, whole" ] &&
          pass || fail "SIGTERM during the rename ($start): status $status, $(cat slow.err)"
        same_bytes "SIGTERM during the rename ($start)" b.want late.log
      done
      # Another user's log put at a new log's path in a sticky directory (as /tmp):
      # not this user's to replace, and said so.
      if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
        mkdir -p sticky && chmod 1777 sticky && rm -f sticky/late.log
        chmod 644 b.txt
        ASAN_OPTIONS=detect_leaks=0 setpriv --reuid=nobody --regid=nogroup --clear-groups \
          strace -f -o /dev/null -e trace=renameat2 -e inject=renameat2:delay_enter=1500000 \
          "${rovlog[0]}" b.txt sticky/late.log 2>slow.err </dev/null &
        slow=$!
        for _ in $(seq 200); do
          [ -n "$(find sticky -name 'late.log.partial-*' -size "${b_size}c")" ] && break
          sleep 0.05
        done
        cp prev.want sticky/late.log && chmod 666 sticky/late.log
        wait $slow
        status=$?
        [ $status = 1 ] && [ "$(cat slow.err)" = "unable to open output file sticky/late.log: it belongs to another user, in a directory where only its owner may replace it" ] &&
          pass || fail "another user's log put at the path in a sticky directory: status $status, $(cat slow.err)"
        same_bytes "another user's log put at the path in a sticky directory" prev.want sticky/late.log
        rm -f sticky/late.log*
      fi
    fi
    no_partials "runs cut short"
  fi
  # A full disk, and a file size limit: the run fails and the old log stays.
  if [ $windows = 1 ]; then
    skip "a full disk and a file size limit: no such limits under Wine"
  else
    (
      ulimit -f 200
      "${rovlog[@]}" a.txt prev.log 2>stderr
    )
    status=$?
    [ $status = 1 ] && [ "$(cat stderr)" = "unable to write output file prev.log: File too large" ] &&
      pass || fail "file size limit: status $status, $(cat stderr)"
    same_bytes "file size limit" prev.want prev.log
    mkdir small
    if unshare -m true 2>/dev/null; then
      unshare -m bash -c 'mount -t tmpfs -o size=1m tmpfs small 2>/dev/null || exit 3
        old=$1 && shift
        cp "$old" small/prev.log
        "$@" a.txt small/prev.log 2>stderr
        status=$?
        cmp -s "$old" small/prev.log || status=10
        [ -z "$(ls small | grep -v "^prev.log$")" ] || status=11
        exit $status' _ "$want" "${rovlog[@]}"
      status=$?
      if [ $status = 3 ]; then skip "a full disk: no tmpfs can be mounted here"; else
        [ $status = 1 ] && [ "$(cat stderr)" = "unable to write output file small/prev.log: No space left on device" ] &&
          pass || fail "a full disk: status $status (10: log changed, 11: file left), $(cat stderr)"
      fi
    else
      skip "a full disk: no mount namespace can be made here"
    fi
  fi
  ;;

loops)
  # The loops for many files that the README, the manual and --help show, taken from
  # them as a user copies them: each stops at the first failure and leaves a failure
  # status, in sh and bash and in a set -e script, without leaving the shell that
  # runs it.
  if [ $windows = 1 ]; then
    skip "shell loops: --help shows a cmd loop on Windows"
  else
    docs=$here/../..
    loops=()
    from_readme=$(awk '/^```/ { code = !code; next } code && /for f in /' "$docs/README.md")
    from_help=$("${rovlog[@]}" --help | sed -n 's/^ *\(.*for f in .*\)$/\1/p')
    from_man=$(MANWIDTH=200 man -E ascii -l "$docs/man/rovlog.1" 2>/dev/null |
      sed -n 's/^ *\(.*for f in .*\)$/\1/p')
    for place in readme help man; do
      var=from_$place
      if [ -z "${!var}" ]; then fail "no loop found in the $place"; continue; fi
      while IFS= read -r loop; do loops+=("$loop"); done <<<"${!var}"
    done
    mkdir bin
    printf '#!/usr/bin/env bash\nexec %s "$@"\n' "$(printf '%q ' "${rovlog[@]}")" >bin/rovlog
    chmod +x bin/rovlog
    mapfile -t loops < <(printf '%s\n' "${loops[@]}" | sort -u)
    mkdir folder
    for loop in "${loops[@]}"; do
      printf 'set -e\n%s\necho after the loop\n' "$loop" >folder/script.sh
      for run in "sh -c" "bash -c" "sh script.sh" "bash script.sh"; do
        (
          cd folder || exit 1
          rm -f ./*.rov.log
          echo "$fix" >a.txt
          echo "notes of the dive" >b.txt
          echo "$fix" >c.txt
          if [ "${run#* }" = -c ]; then
            PATH=$work/bin:$PATH $run "$loop"'
echo "after the loop: $?"' >../stdout 2>../stderr
          else
            PATH=$work/bin:$PATH $run >../stdout 2>../stderr
          fi
          status=$?
          if [ "${run#* }" = -c ]; then
            [ "$(cat ../stdout)" = "after the loop: 1" ] || echo "leaves status '$(cat ../stdout)', want 1"
          else
            [ $status != 0 ] && [ ! -s ../stdout ] || echo "a set -e script went on: status $status, $(cat ../stdout)"
          fi
          [ -f a.rov.log ] || echo "a.txt was not converted"
          [ ! -e c.rov.log ] || echo "it went on after the failure"
          grep -q '^unable to convert input file b.txt: ' ../stderr || echo "no message for b.txt: $(cat ../stderr)"
        ) >problems
        [ -s problems ] && fail "'$loop' under $run: $(cat problems)" || pass
      done
    done
  fi
  ;;

console_start)
  # Started from Explorer: a console of its own, which a terminal gives under Wine
  # too (script makes one). The wait for a key is shortened, and a key is sent
  # through the terminal.
  if [ $windows = 0 ]; then
    skip "a start from Explorer: Windows only"
  elif ! command -v script >/dev/null || ! command -v perl >/dev/null; then
    skip "a start from Explorer: no script or perl command"
  else
    # in_console KEYS WAIT_MS ARGS...: runs the program in a terminal of its own, and
    # after KEYS seconds presses a key ("never": none); the window's text, its exit
    # status and milliseconds are left in screen, status and ms.
    in_console() {
      local keys=$1 wait=$2
      shift 2
      local command
      command="start=\$(date +%s%N); ROVLOG_KEY_WAIT_MS=$wait $(printf '%q ' "${rovlog[@]}" "$@");"
      command+=" echo \"status \$? ms \$(( (\$(date +%s%N) - start) / 1000000 ))\" >console.end"
      rm -f console.end
      # Standard input stays open until the program has ended: its end would be a key.
      {
        if [ "$keys" != never ]; then sleep "$keys"; printf x; fi
        for _ in $(seq 600); do [ -e console.end ] && break; sleep 0.2; done
      } | script -qc "$command" /dev/null >screen.raw
      # The console draws with cursor moves: a move right stands for spaces.
      perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[0-9;?]*[A-Za-z]//g; s/\r//g' screen.raw >screen
      read -r _ status _ ms <console.end
    }
    shown() { # shown NAME TEXT...: the window showed each TEXT
      local name=$1 text
      shift
      for text in "$@"; do
        grep -qF -- "$text" screen || { fail "$name: the window does not show '$text': $(cat screen)"; return; }
      done
      pass
    }

    in_console never 4000
    [ "$status" = 0 ] && [ "$ms" -ge 4000 ] && [ "$ms" -lt 15000 ] && pass ||
      fail "a double-click: status $status after $ms ms, want 0 after the wait"
    shown "a double-click" "command-line program" "Drop one or more fix files on rovlog.exe" \
      "type cmd" "rovlog.exe\" dive.txt dive.rov.log" "Double-click rovlog-web.html" \
      "The manual (rovlog.html)" \
      "Press any key to close this window"
    in_console 1 60000
    [ "$status" = 0 ] && [ "$ms" -lt 15000 ] && pass ||
      fail "a key closes the window: status $status after $ms ms"

    cp "$examples/fixes.txt" "dive 12.txt"
    cp "$examples/fixes.txt" b.txt
    echo "notes of the dive" >notes.txt
    windows_dir="Z:${PWD//\//\\}"
    # Explorer passes full paths.
    in_console 1 60000 "$windows_dir\\dive 12.txt" b.txt
    [ "$status" = 0 ] && pass || fail "two dropped fix files: status $status"
    same_bytes "a dropped file converted beside it" "$examples/fixes.rov.log" "dive 12.rov.log"
    same_bytes "a second dropped file converted" "$examples/fixes.rov.log" b.rov.log
    shown "two dropped fix files" "dive 12.txt: converted into dive 12.rov.log, 20 records" \
      "b.txt: converted into b.rov.log, 20 records" "2 of 2 files converted."
    in_console never 4000 notes.txt
    [ "$status" = 1 ] && [ "$ms" -ge 4000 ] && [ ! -e notes.rov.log ] && pass ||
      fail "a dropped file without fixes: status $status after $ms ms"
    shown "a dropped file without fixes" "notes.txt: not converted: no line of it reads as a fix" \
      "0 of 1 file converted: the message above says why it was not."

    # drop STATUS LOGS FILES...: drops FILES of the folder drop on the program, by
    # their full paths; the status is STATUS, every dropped file is as it was, and
    # the folder holds them and the logs named in LOGS (separated by |), no more.
    drop() {
      local want=$1 logs=$2 file name
      shift 2
      name="dropped $*"
      local args=()
      for file in "$@"; do args+=("$windows_dir\\drop\\$file"); done
      rm -rf before
      cp -a drop before
      in_console 1 60000 "${args[@]}"
      [ "$status" = "$want" ] && pass || fail "$name: status $status, want $want: $(cat screen)"
      for file in "$@"; do
        [ -d "before/$file" ] || same_bytes "$name: $file as it was" "before/$file" "drop/$file"
      done
      local have want_files
      have=$(cd drop && ls -A | sort)
      IFS='|' read -ra want_files <<<"$logs"
      [ "$have" = "$(printf '%s\n' "$@" "${want_files[@]}" | sort)" ] && pass ||
        fail "$name: the folder holds $(echo $have)"
    }
    rm -rf drop && mkdir drop
    cp "$examples/fixes.txt" drop/good.txt
    cp "$examples/fixes.txt" "drop/dive 12.txt"
    echo "notes of the dive" >drop/notes.txt
    drop 1 "good.rov.log|dive 12.rov.log" good.txt "dive 12.txt" notes.txt
    same_bytes "a dropped fix file converted" "$examples/fixes.rov.log" drop/good.rov.log
    same_bytes "a dropped fix file with a space converted" "$examples/fixes.rov.log" \
      "drop/dive 12.rov.log"
    shown "fix files and notes dropped" "good.txt: converted into good.rov.log, 20 records" \
      "dive 12.txt: converted into dive 12.rov.log, 20 records" \
      "notes.txt: not converted: no line of it reads as a fix" \
      "2 of 3 files converted: the message above says why the other was not."

    # An old log beside a dropped file is replaced, and the line says so; a file that
    # is no log there is left as it was, and the line says what to do.
    rm -rf drop && mkdir drop
    cp "$examples/fixes.txt" drop/dive1.txt
    cp one.want drop/dive1.rov.log
    echo "$fix" >drop/x.txt
    echo "notes of the dive" >drop/x.rov.log
    drop 1 "dive1.rov.log|x.rov.log" dive1.txt x.txt
    same_bytes "an old log replaced by a drop" "$examples/fixes.rov.log" drop/dive1.rov.log
    [ "$(cat drop/x.rov.log)" = "notes of the dive" ] && pass || fail "notes at a drop's log changed"
    shown "a drop beside an old log and notes" \
      "dive1.txt: converted into dive1.rov.log, replacing its old log, 20 records" \
      "x.txt: not converted: x.rov.log exists and is not an ROV log; move it away first" \
      "1 of 2 files converted: the message above says why the other was not."

    rm -rf drop && mkdir drop
    echo "$fix" >drop/other.txt
    cp "$examples/fixes.rov.log" drop/old.rov.log
    drop 1 other.rov.log other.txt old.rov.log
    same_bytes "a fix file dropped with an old log" one.want drop/other.rov.log
    shown "a fix file dropped with an old log" "other.txt: converted into other.rov.log, 1 record" \
      "old.rov.log: not converted: it is an ROV log already" "1 of 2 files converted"

    rm -rf drop && mkdir drop
    cp "$examples/fixes.txt" drop/good.txt
    : >drop/empty.txt
    drop 1 good.rov.log good.txt empty.txt
    same_bytes "a fix file dropped with an empty file" "$examples/fixes.rov.log" drop/good.rov.log
    shown "a fix file dropped with an empty file" "good.txt: converted into good.rov.log" \
      "empty.txt: not converted: it is empty" "1 of 2 files converted"

    rm -rf drop && mkdir drop
    cp "$examples/fixes.txt" drop/good.txt
    echo "$fix" >drop/good.csv
    drop 1 good.rov.log good.txt good.csv
    same_bytes "two dropped files with one log" "$examples/fixes.rov.log" drop/good.rov.log
    shown "two dropped files with one log" "good.txt: converted into good.rov.log, 20 records" \
      "good.csv: not converted: good.txt was converted into good.rov.log" \
      "1 of 2 files converted"

    # A folder, and a log that is a dropped file under another case of its name.
    rm -rf drop && mkdir drop "drop/Survey 2.0"
    cp "$examples/fixes.txt" drop/good.txt
    cp one.want drop/GOOD.ROV.LOG
    drop 1 "" "Survey 2.0" good.txt GOOD.ROV.LOG
    shown "a dropped folder and log" "Survey 2.0: not converted: it is a folder" \
      "good.txt: not converted: its log good.rov.log is one of the dropped files" \
      "GOOD.ROV.LOG: not converted: it is an ROV log already" "0 of 3 files converted"

    # Lines that gave no whole fix are told of under the file's own line.
    rm -rf drop && mkdir drop
    printf 'Fix,Lat,Lon,Easting,Northing,Dist\n%s\n\n' "$fix" >drop/header.txt
    drop 0 header.rov.log header.txt
    tr -d '\n' <screen >screen.line
    grep -qF "header.txt: converted into header.rov.log, 3 records;  2 of 3 lines gave no whole fix (lines 1 and 3).  Their records repeat values of earlier lines (zero where none set them)." screen.line &&
      pass || fail "a dropped file with a header line: $(cat screen)"

    # Paths that do not all exist are a plain command line, which never waits: a log
    # yet to be made, a missing file.
    rm -f ./*.rov.log
    in_console never 60000 b.txt new.rov.log
    [ "$status" = 0 ] && [ "$ms" -lt 15000 ] && [ ! -e b.rov.log ] && pass ||
      fail "two paths in a console of its own: status $status after $ms ms"
    same_bytes "two paths in a console of its own" "$examples/fixes.rov.log" new.rov.log
    in_console never 60000 missing.txt
    [ "$status" = 2 ] && [ "$ms" -lt 15000 ] && pass ||
      fail "a missing file in a console of its own: status $status after $ms ms"
    shown "a missing file in a console of its own" "missing ROVLOGFILE after 'missing.txt'"
  fi
  ;;

*)
  echo "unknown group $group"
  exit 2
  ;;
esac

echo "$group: $passed passed, $failed failed, $skipped skipped"
[ "$failed" = 0 ]
