#!/usr/bin/env python3
"""Draws a platehouse balance report (written with --report) as a PNG: the cash over time, with
the guidance flags, the stations bought and the upgrade rows' steps marked, and the run's figures
in the title.

usage: report.py REPORT.json [OUT.png]   (OUT defaults to the report's name with .png)
"""
import json
import sys

import matplotlib

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt  # noqa: E402

# Exit status for a report that cannot be read.
USAGE_ERROR = 2


def minutes(seconds):
    return seconds / 60.0


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            report = json.load(f)
        report["cash"], report["flags"], report["purchases"]  # the parts the plot needs
        return report
    except (OSError, ValueError, KeyError, TypeError) as e:
        sys.exit(f"gym report: {path} is not a platehouse report: {e}")


def title(report):
    ledger = report.get("ledger", {})
    everything = report.get("boughtEverythingAt")
    parts = [
        f"{minutes(report.get('time', 0)):.0f} min played",
        f"{report.get('customersServed', 0)} customers served",
        f"idle {minutes(report.get('idleSeconds', 0)):.1f} min",
        f"{sum(p.get('kind') == 'upgrade' for p in report['purchases'])} upgrades",
        "everything bought at " + (f"{minutes(everything):.1f} min" if everything is not None else "-"),
        "ledger " + ("holds" if ledger.get("holds") else "BROKEN"),
    ]
    return "Platehouse balance: " + ", ".join(parts)


def draw(report, out):
    times = [minutes(s["time"]) for s in report["cash"]]
    cash = [s["cash"] for s in report["cash"]]
    fig, ax = plt.subplots(figsize=(12, 6.5))
    ax.plot(times, cash, color="tab:green", linewidth=1.8, label="cash (every 10 s)")
    top = max(cash + [1])
    for i, flag in enumerate(report["flags"]):
        t = minutes(flag["time"])
        ax.axvline(t, color="tab:blue", linestyle="--", linewidth=0.8, alpha=0.7)
        ax.text(t, top * (0.98 - 0.05 * (i % 7)), " " + flag["flag"], color="tab:blue", fontsize=8,
                va="top")
    stations = [p for p in report["purchases"] if p.get("kind") != "upgrade"]
    upgrades = [p for p in report["purchases"] if p.get("kind") == "upgrade"]
    for i, bought in enumerate(stations):
        t = minutes(bought["time"])
        ax.plot([t], [0], marker="v", color="tab:red", markersize=9)
        ax.annotate(f"{bought['node']} ({bought['price']}$)", (t, 0), xytext=(0, 14 + 12 * (i % 3)),
                    textcoords="offset points", color="tab:red", fontsize=8, rotation=30)
    # Upgrade steps along the top: one mark each, labelled with the row and the level reached.
    for i, bought in enumerate(upgrades):
        t = minutes(bought["time"])
        ax.plot([t], [top * 1.04], marker="^", color="tab:purple", markersize=6,
                label="upgrade bought" if i == 0 else None)
        ax.annotate(f"{bought.get('row', bought['node'])} {bought.get('level', '')} ({bought['price']}$)",
                    (t, top * 1.04), xytext=(0, 6), textcoords="offset points", color="tab:purple",
                    fontsize=6, rotation=90, va="bottom")
    if upgrades:
        ax.set_ylim(top=top * 1.45)
    everything = report.get("boughtEverythingAt")
    if everything is not None:
        ax.axvline(minutes(everything), color="black", linewidth=1.2, label="everything bought")
    ax.set_xlabel("game time (minutes)")
    ax.set_ylabel("cash")
    ax.set_title(title(report), fontsize=10)
    ax.grid(alpha=0.3)
    ax.legend(loc="lower right")
    fig.tight_layout()
    fig.savefig(out, dpi=110)


def main(argv):
    if len(argv) not in (2, 3):
        print(__doc__, file=sys.stderr)
        return USAGE_ERROR
    path = argv[1]
    out = argv[2] if len(argv) == 3 else (path[:-5] if path.endswith(".json") else path) + ".png"
    draw(load(path), out)
    print(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
