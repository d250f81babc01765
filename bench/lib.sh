# What the benchmark scripts share; sourced, not run.

# require_built BUILD FILE...: stops the script unless every FILE is in BUILD.
require_built() {
  local build=$1 file
  shift
  for file in "$@"; do
    if [ ! -e "$build/$file" ]; then
      echo "$(basename "$0"): $build/$file is not built (cmake --build $build --target bench/all)" >&2
      exit 2
    fi
  done
}

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
