#!/usr/bin/env bash
# korvex.exe's start-up under Wine, with the shader compiler's DLLs as a
# Windows may have them: the D3DX11 runtime present, missing with
# d3dcompiler_47 present, and both missing. A stand-in DLL of ours plays both
# compilers (Wine's own cannot take the program's geometry shader): it records
# who was called with what, and answers as each case chooses. Every case also
# puts both DLL names beside the program, in its working folder, where they
# must never be loaded from. Each run goes through "cmd /c", a console that
# the program's one failure line must reach.
#
# Run through scripts/with-xvfb (a display for the window) and
# scripts/with-wine (WINEPREFIX, a 32-bit prefix of its own).
#   startup-under-wine.sh KORVEX_EXE STANDIN_DLL SHADER_FILE
set -uo pipefail
. "$(dirname "$0")/../e2e/lib.sh"
exe=${1:?usage: startup-under-wine.sh KORVEX_EXE STANDIN_DLL SHADER_FILE}
standin=${2:?}
shader=${3:?}
[ -n "${WINEPREFIX:-}" ] || fail "no WINEPREFIX: run through scripts/with-wine"

drive=$WINEPREFIX/drive_c
system=$drive/windows/system32
bin=$drive/korvex/bin
mkdir -p "$bin" "$drive/korvex/misc"
cp "$exe" "$bin/korvex.exe"
cp "$shader" "$drive/korvex/misc/D3D11Korvex.sh"
cp "$standin" "$bin/d3dx11_43.dll"
cp "$standin" "$bin/d3dcompiler_47.dll"
record=$drive/korvex/record.txt

# Our DLLs only, never Wine's builtin ones of the same names.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;d3dx11_43,d3dcompiler_47=n"
export KORVEX_STANDIN_RECORD='C:\korvex\record.txt'

line_start='korvex: the renderer could not be created: '
# What the program asks of a compiler for its first shader, after the
# function's name and the file; the rest of the arguments follow.
vs_args=$'VS\tvs_4_0\t0x810\t0x0\tdefines null\tinclude null'
d3dx11_call=$'C:\\windows\\system32\\d3dx11_43.dll\tD3DX11CompileFromFileW\t..\\misc\\D3D11Korvex.sh\t'"$vs_args"$'\tpump null\tshader given\terrors given\thresult null'
d3dcompiler_call=$'C:\\windows\\system32\\d3dcompiler_47.dll\tD3DCompileFromFile\t..\\misc\\D3D11Korvex.sh\t'"$vs_args"$'\tcode given\terrors given'
compile_error='..\misc\D3D11Korvex.sh(3,1): error X3000: syntax error from the stand-in'
no_compiler='D3DX11CompileFromFileW failed with 0x8007007E: neither d3dx11_43.dll nor d3dcompiler_47.dll could be loaded from the system folder: install the DirectX End-User Runtime (June 2010), which brings d3dx11_43.dll'

# name | DLLs in the system folder | the stand-in's answer | the call it records | the failure line after "the renderer could not be created: "
cases=(
  "runtime present, compile succeeds|d3dx11_43 d3dcompiler_47|S_OK|$d3dx11_call|CreateVertexShader failed with 0x80070057"
  "runtime present, compile fails|d3dx11_43 d3dcompiler_47|0x80004005 $compile_error|$d3dx11_call|D3DX11CompileFromFileW failed with 0x80004005: $compile_error"
  "runtime missing, compile succeeds|d3dcompiler_47|S_OK|$d3dcompiler_call|CreateVertexShader failed with 0x80070057"
  "runtime missing, compile fails|d3dcompiler_47|0x80004005 $compile_error|$d3dcompiler_call|D3DX11CompileFromFileW failed with 0x80004005: $compile_error"
  "both missing||||$no_compiler"
)

failures=0
check() {
  local name=$1 what=$2 expected=$3 actual=$4
  if [ "$expected" != "$actual" ]; then
    echo "FAIL $name: $what"
    echo "  expected: $(printf '%q' "$expected")"
    echo "  actual:   $(printf '%q' "$actual")"
    failures=$((failures + 1))
  fi
}

for row in "${cases[@]}"; do
  IFS='|' read -r name dlls answer call line <<<"$row"
  rm -f "$system/d3dx11_43.dll" "$system/d3dcompiler_47.dll" "$record"
  for dll in $dlls; do cp "$standin" "$system/$dll.dll"; done

  status=0
  (cd "$bin" && KORVEX_STANDIN_ANSWER=$answer timeout 60 wine cmd /c korvex.exe \
    </dev/null >"$drive/stdout.txt" 2>"$drive/stderr.txt") || status=$?
  check "$name" "exit code" 3 "$status"
  check "$name" "the compiler calls" "$call" "$(tr -d '\r' 2>/dev/null <"$record")"
  check "$name" "the console's lines" "$line_start$line" "$(tr -d '\r' <"$drive/stderr.txt")"
  check "$name" "standard output" "" "$(cat "$drive/stdout.txt")"
  echo "ran  $name: exit $status"
done

# A real console, not a redirected standard error: cmd on a terminal of its
# own (script's pseudo-terminal), which wraps long lines at 80 columns.
rm -f "$system/d3dx11_43.dll" "$system/d3dcompiler_47.dll" "$record"
status=0
(cd "$bin" && timeout 60 script -qec "wine cmd /c korvex.exe" /dev/null \
  </dev/null >"$drive/console.txt" 2>&1) || status=$?
check "console" "exit code" 3 "$status"
check "console" "the console's text" "$line_start$no_compiler" \
  "$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$drive/console.txt" | tr -d '\r\n')"
echo "ran  console: exit $status"

[ "$failures" -eq 0 ] || fail "$failures check(s) failed"
echo "PASS"
