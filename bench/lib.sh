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

# ratio_verdict: one verdict line over the "ratio" lines on standard input,
#   ratio LABEL, goal OP GOAL: R1 R2 ...
# one a row, each with its rounds' ratios, where OP is >= or <=. A row's goal
# is met when the whole range of its rounds (lowest to highest) is on the
# goal's side, missed when all of it is on the other side, and otherwise a
# tie: a tie meets a parity goal (1.0, against the same work) and misses any
# other. The section meets its goal when every row does. Beside the range
# stands the median of every round of every row, pooled.
ratio_verdict() {
  awk '
    function sort(a, n,    i, j, x) {
      for (i = 2; i <= n; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
    }
    /^[ \t]*ratio .*, goal (>=|<=) [0-9.]+: [0-9.]/ {
      label = $0; sub(/^[ \t]*ratio /, "", label); sub(/, goal .*/, "", label)
      goal = $0; sub(/.*, goal /, "", goal); sub(/:.*/, "", goal)
      split(goal, g, " "); op = g[1]; value = g[2] + 0
      lo = ""; hi = ""; count = 0
      rest = $0; sub(/^[^:]*: /, "", rest)
      k = split(rest, r, " ")
      for (i = 1; i <= k; i++) {
        v = r[i] + 0; pooled[++n] = v; count++
        if (lo == "" || v < lo) lo = v
        if (hi == "" || v > hi) hi = v
      }
      if (!count) next
      rows++
      if (all_lo == "" || lo < all_lo) all_lo = lo
      if (all_hi == "" || hi > all_hi) all_hi = hi
      met_side = (op == ">=") ? (lo >= value) : (hi <= value)
      other_side = (op == ">=") ? (hi < value) : (lo > value)
      if (met_side) met++
      else if (other_side) { missed++; why = why (why ? "; " : "") sprintf("%s %.3f-%.3f (goal %s)", label, lo, hi, goal) }
      else if (value == 1.0) ties++
      else { missed++; why = why (why ? "; " : "") sprintf("%s %.3f-%.3f, a tie (goal %s)", label, lo, hi, goal) }
    }
    END {
      if (!rows) { print "no figure (no ratio lines)"; exit }
      sort(pooled, n)
      median = (n % 2) ? pooled[(n + 1) / 2] : (pooled[n / 2] + pooled[n / 2 + 1]) / 2
      summary = sprintf("rounds %.3f-%.3f, pooled median %.3f over %d rounds", all_lo, all_hi, median, n)
      if (missed) printf "MISSED: %d of %d rows (%s); %s\n", missed, rows, why, summary
      else if (ties) printf "tie, which meets the parity goal: %d of %d rows met, %d tied; %s\n", met, rows, ties, summary
      else printf "met: all %d rows; %s\n", rows, summary
    }'
}
