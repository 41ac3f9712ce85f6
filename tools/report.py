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


def mark_flags(ax, report, top):
    for i, flag in enumerate(report["flags"]):
        t = minutes(flag["time"])
        ax.axvline(t, color="tab:blue", linestyle="--", linewidth=0.8, alpha=0.7)
        ax.text(t, top * (0.98 - 0.07 * (i % 7)), " " + flag["flag"], color="tab:blue", fontsize=8,
                va="top")


def mark_stations(ax, stations, labelled):
    for i, bought in enumerate(stations):
        t = minutes(bought["time"])
        ax.plot([t], [0], marker="v", color="tab:red", markersize=9,
                label="station bought" if i == 0 else None)
        if labelled:
            ax.annotate(f"{bought['node']} ({bought['price']}$)", (t, 0), xytext=(2, 14 + 14 * (i % 4)),
                        textcoords="offset points", color="tab:red", fontsize=8)


def draw(report, out):
    times = [minutes(s["time"]) for s in report["cash"]]
    cash = [s["cash"] for s in report["cash"]]
    stations = [p for p in report["purchases"] if p.get("kind") != "upgrade"]
    upgrades = [p for p in report["purchases"] if p.get("kind") == "upgrade"]
    # The guidance and the stations come in the first minutes of a game of hours: a second panel
    # shows that opening stretch at a readable scale.
    opening = max([minutes(p["time"]) for p in stations] + [minutes(f["time"]) for f in report["flags"]] + [0])
    zoom = upgrades and times and opening * 1.25 < times[-1] * 0.5
    fig, axes = plt.subplots(2 if zoom else 1, 1, figsize=(12, 10 if zoom else 6.5), squeeze=False,
                             gridspec_kw={"height_ratios": [3, 2]} if zoom else None)
    ax = axes[0][0]
    ax.plot(times, cash, color="tab:green", linewidth=1.8, label="cash (every 10 s)")
    top = max(cash + [1])
    if not zoom:
        mark_flags(ax, report, top)
    mark_stations(ax, stations, labelled=not zoom)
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
    ax.set_title(title(report), fontsize=10)
    ax.legend(loc="best")
    if zoom:
        first = axes[1][0]
        end = opening * 1.25
        shown = [(t, c) for t, c in zip(times, cash) if t <= end]
        first.plot([t for t, _ in shown], [c for _, c in shown], color="tab:green", linewidth=1.8)
        first_top = max([c for _, c in shown] + [1])
        mark_flags(first, report, first_top)
        mark_stations(first, stations, labelled=True)
        first.set_xlim(0, end)
        first.set_ylim(top=first_top * 1.1)
        first.set_title("the opening: guidance and stations", fontsize=10)
    for row in axes:
        row[0].set_xlabel("game time (minutes)")
        row[0].set_ylabel("cash")
        row[0].grid(alpha=0.3)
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
