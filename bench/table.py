"""Prints the benchmark results as a table of ours against the peer, paired by the rest of the name."""
import json
import sys


def main(path):
    with open(path) as results:
        runs = [run for run in json.load(results)["benchmarks"] if run.get("run_type") != "aggregate"]
    cases = {}
    for run in runs:
        side, _, case = run["name"].partition("/")
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run.get("time_unit", "ns")]
        cases.setdefault(case, {})[side] = run["real_time"] * scale
    rows = []
    for case, sides in cases.items():
        ours = sides.get("ours")
        for peer, seconds in sides.items():
            if peer != "ours" and ours:
                rows.append((case, ours, peer, seconds, seconds / ours))
    if not rows:
        print("no pairs of ours and a peer among the benchmarks that ran")
        return
    width = max(len(row[0]) for row in rows)
    print()
    print(f"{'case':<{width}}  {'ours':>12}  {'peer':<9} {'peer time':>12}  {'speed-up':>8}")
    for case, ours, peer, seconds, ratio in rows:
        print(f"{case:<{width}}  {ours * 1e3:>9.3f} ms  {peer:<9} {seconds * 1e3:>9.3f} ms  {ratio:>7.2f}x")
    print("\nspeed-up = the peer's time / ours; above 1 we are faster.")


if __name__ == "__main__":
    main(sys.argv[1])
