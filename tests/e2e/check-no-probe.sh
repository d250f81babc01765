#!/usr/bin/env bash
# The shipped program holds none of the probe: no probe:: symbol and none of
# the test-only entries that the probe once needed in the layer. So that the
# check cannot pass by seeing nothing, the program's own symbols must be
# readable (wWinMain), and an executable of the layer's probed build must
# show the probe's hooks.
#   check-no-probe.sh PROGRAM PROBED_EXECUTABLE
set -euo pipefail
program=${1:?usage: check-no-probe.sh PROGRAM PROBED_EXECUTABLE}
probed=${2:?usage: check-no-probe.sh PROGRAM PROBED_EXECUTABLE}

symbols() { nm -C "$1" 2>/dev/null || true; }
program_symbols=$(symbols "$program")
probed_symbols=$(symbols "$probed")

status=0
grep -q ' wWinMain' <<<"$program_symbols" || { echo "FAIL: no symbols readable in $program"; status=1; }
grep -q 'probe::hooks::' <<<"$probed_symbols" || { echo "FAIL: no probe hooks seen in $probed"; status=1; }

forbidden=(
  'probe::'
  'probe_state::'
  'gfx::Device::First'
  'gfx::SwapChain::Current'
  'gfx::SwapChain::ReadBackBuffer'
  'd3dx11::SetCompilerLimits'
  'd3dx11::CompilerPid'
  'd3dx11::SetShaderCacheFolder'
)
for pattern in "${forbidden[@]}"; do
  found=$(grep -F -- "$pattern" <<<"$program_symbols" || true)
  if [ -n "$found" ]; then
    echo "FAIL: $program holds $pattern:"
    head -n 5 <<<"$found"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "no probe in $program"
exit "$status"
