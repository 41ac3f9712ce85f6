#!/usr/bin/env python3
"""Draws a platehouse balance report (written with --report) as one PNG page: the cash over the
game with every purchase marked and the flat stretch after the last purchase folded; the opening
with the guidance flags and purchases labelled; what the gym earns per minute by source; the waits
between purchases and from a station showing to its price being in the wallet; and what the gym
earns while the player idles against while they play.

usage: report.py REPORT.json [OUT.png]   (OUT defaults to the report's name with .png)
"""
import json
import sys

import matplotlib

matplotlib.use("Agg")  # no display needed
import matplotlib.pyplot as plt  # noqa: E402
from matplotlib import transforms  # noqa: E402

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


def spread_labels(ax, items, color, fontsize=7, first_row=0):
    """Writes each (time, text) in a row of labels hanging from the top of `ax`, in as many rows as
    it takes for no two labels of a row to overlap: a label goes into the first row whose last label
    ends before it starts. Rows are counted from `first_row`; returns the rows used."""
    fig = ax.figure
    fig.canvas.draw()
    x0, x1 = ax.get_xlim()
    box = ax.get_window_extent()
    per_px = (x1 - x0) / max(box.width, 1)
    char_px = fontsize * fig.dpi / 72 * 0.6
    row_height = row_fraction(ax, fontsize)
    where = transforms.blended_transform_factory(ax.transData, ax.transAxes)
    rows = []
    for t, text in sorted(items):
        width = (len(text) + 2) * char_px * per_px
        # A label that would run off the right edge ends at its moment instead of starting there.
        start = t if t + width <= x1 else t - width
        end = start + width
        row = next((i for i, last in enumerate(rows) if last < start), len(rows))
        if row == len(rows):
            rows.append(end)
        rows[row] = end
        ax.text(start, 1 - (first_row + row + 1) * row_height, " " + text, transform=where, color=color,
                fontsize=fontsize, va="bottom", clip_on=False)
    return len(rows)


def row_fraction(ax, fontsize=7):
    """The height of one row of labels of `fontsize`, as a fraction of the height of `ax`."""
    return (fontsize + 3) / 72 * ax.figure.dpi / max(ax.get_window_extent().height, 1)


def per_minute(samples, key):
    """Minute by minute: the cash earned in that minute, from a cumulative series sampled every 10 s."""
    times, rates = [], []
    for i in range(6, len(samples), 6):
        a, b = samples[i - 6], samples[i]
        span = minutes(b["time"] - a["time"]) or 1
        times.append(minutes(b["time"]))
        rates.append((b.get(key, 0) - a.get(key, 0)) / span)
    return times, rates


def first_affordable(samples, since, price):
    """The first sampled moment at or after `since` whose cash covered `price`."""
    for s in samples:
        if s["time"] >= since and s["cash"] >= price:
            return s["time"]
    return None


def draw(report, out):
    samples = report["cash"]
    times = [minutes(s["time"]) for s in samples]
    cash = [s["cash"] for s in samples]
    purchases = report["purchases"]
    stations = [p for p in purchases if p.get("kind") != "upgrade"]
    upgrades = [p for p in purchases if p.get("kind") == "upgrade"]
    end = times[-1] if times else 0
    last_buy = max([minutes(p["time"]) for p in purchases] + [0])
    # A long plateau after the last purchase says one thing; it is folded to a short stretch.
    fold = last_buy > 0 and end > last_buy * 1.3
    shown_end = last_buy * 1.15 if fold else end

    fig = plt.figure(figsize=(15, 11))
    grid = fig.add_gridspec(3, 2, height_ratios=[3, 2.4, 2.2])
    whole = fig.add_subplot(grid[0, :])
    opening = fig.add_subplot(grid[1, 0])
    income = fig.add_subplot(grid[1, 1])
    waits = fig.add_subplot(grid[2, 0])
    staff = fig.add_subplot(grid[2, 1])

    # 1. Cash over the game, purchases marked, the plateau folded.
    whole.plot(times, cash, color="tab:green", linewidth=1.6, label="cash (every 10 s)")
    whole.set_xlim(0, max(shown_end, 1e-3))
    top = max([c for t, c in zip(times, cash) if t <= shown_end] + [1])
    whole.set_ylim(0, top * 1.5)
    for p in stations:
        whole.axvline(minutes(p["time"]), color="tab:red", linewidth=0.6, alpha=0.5)
    for p in upgrades:
        whole.plot([minutes(p["time"])], [top * 1.04], marker="^", color="tab:purple", markersize=5)
    whole.plot([], [], color="tab:red", linewidth=0.6, label="station bought")
    whole.plot([], [], marker="^", linestyle="", color="tab:purple", label="upgrade step bought")
    everything = report.get("boughtEverythingAt")
    if everything is not None:
        whole.axvline(minutes(everything), color="black", linewidth=1.2, label="everything bought")
    if fold:
        note = (f"nothing is left to buy after {last_buy:.0f} min: the {end - shown_end:.0f} min to the end "
                f"({end:.0f} min, cash {cash[-1]}) are folded")
        for ax in (whole, income):
            ax.text(0.99, 0.94, note, transform=ax.transAxes, ha="right", fontsize=8,
                    bbox={"facecolor": "white", "edgecolor": "grey"})
    whole.set_title(title(report), fontsize=10)
    whole.legend(loc="upper left", fontsize=8)
    whole.set_ylabel("cash")

    # 2. The first hour: every flag and purchase labelled, no two labels over each other; the
    # rows of labels hang from the top, the cash runs below them.
    first_end = min(60.0, end) or 1
    shown = [(t, c) for t, c in zip(times, cash) if t <= first_end]
    opening.plot([t for t, _ in shown], [c for _, c in shown], color="tab:green", linewidth=1.4)
    opening.set_xlim(0, first_end)
    first_top = max([c for _, c in shown] + [1])
    opening.set_ylim(0, first_top)

    def label(p):
        if p.get("kind") == "upgrade":
            return f"{p.get('row', p['node'])} {p.get('level', '')} {p['price']}$"
        return f"{p['node']} {p['price']}$"

    bought = [(minutes(p["time"]), label(p)) for p in purchases if minutes(p["time"]) <= first_end]
    flags = [(minutes(f["time"]), f["flag"]) for f in report["flags"] if minutes(f["time"]) <= first_end]
    for t, _ in flags:
        opening.axvline(t, color="tab:blue", linestyle="--", linewidth=0.6, alpha=0.5)
    for t, _ in bought:
        opening.axvline(t, color="tab:red", linewidth=0.5, alpha=0.35)
    rows = spread_labels(opening, flags, "tab:blue")
    rows += spread_labels(opening, bought, "tab:red", first_row=rows)
    free = max(0.25, 1 - rows * row_fraction(opening) - 0.03)
    opening.set_ylim(0, first_top / free)
    opening.set_title("the first hour: guidance flags (blue) and purchases (red)", fontsize=10)
    opening.set_ylabel("cash")

    # 3. Income per minute by source over the whole game: the plateau once everything is bought.
    for key, color, name in (("takings", "tab:orange", "vending takings"), ("banknotes", "tab:green", "customers' banknotes")):
        t, r = per_minute(samples, key)
        income.plot(t, r, color=color, linewidth=1.0, label=name)
    if everything is not None:
        income.axvline(minutes(everything), color="black", linewidth=1.0)
    income.set_xlim(0, max(shown_end, 1e-3))
    income.set_title("what the gym earns per minute, by source (collected or not)", fontsize=10)
    income.set_ylabel("cash per minute")
    income.legend(loc="lower right", fontsize=8)

    # 4. The waits: between purchases, and from a station showing to its price being in the wallet.
    names, between, afford, bought_after = [], [], [], []
    previous = 0.0
    for p in stations:
        t = p["time"]
        names.append(p["node"])
        between.append(minutes(t - previous))
        previous = t
        shown_at = p.get("shownAt")
        can = first_affordable(samples, shown_at, p["price"]) if shown_at is not None else None
        afford.append(minutes(can - shown_at) if can is not None else 0)
        bought_after.append(minutes(t - shown_at) if shown_at is not None else 0)
    y = range(len(names))
    if not names:
        waits.text(0.5, 0.5, "no station bought in this run", transform=waits.transAxes, ha="center",
                   fontsize=10, color="grey")
    waits.barh([i + 0.2 for i in y], between, height=0.4, color="tab:grey", label="since the purchase before")
    waits.barh([i - 0.2 for i in y], bought_after, height=0.4, color="tab:red", alpha=0.35,
               label="from showing to bought")
    waits.barh([i - 0.2 for i in y], afford, height=0.4, color="tab:red", label="from showing to affordable")
    waits.set_yticks(list(y), names, fontsize=8)
    waits.invert_yaxis()
    waits.set_xlabel("minutes")
    if upgrades:
        gaps = [minutes(b["time"] - a["time"]) for a, b in zip(upgrades, upgrades[1:])]
        upgrade_note = f"upgrade steps: {len(upgrades)}, the median wait between two {sorted(gaps)[len(gaps) // 2]:.1f} min" if gaps else ""
    else:
        upgrade_note = ""

    waits.set_title("stations: the waits" + (f"; {upgrade_note}" if upgrade_note else ""), fontsize=10)
    waits.legend(loc="lower right", fontsize=8)
    # 5. What the staff earn alone: per minute while the player idles against while they play.
    earned = report.get("earned", {})
    idle_min = minutes(report.get("idleSeconds", 0))
    play_min = minutes(report.get("time", 0)) - idle_min
    rates = [earned.get("whileIdle", 0) / idle_min if idle_min > 0 else 0,
             earned.get("whilePlaying", 0) / play_min if play_min > 0 else 0]
    bars = staff.bar(["player idle", "player playing"], rates, color=["tab:cyan", "tab:olive"])
    for bar, rate, span in zip(bars, rates, (idle_min, play_min)):
        staff.annotate(f"{rate:.0f}$/min over {span:.0f} min", (bar.get_x() + bar.get_width() / 2, rate),
                       xytext=(0, 3), textcoords="offset points", ha="center", fontsize=9)
    staff.set_ylim(0, max(rates + [1]) * 1.25)
    staff.set_title("what the gym earns per minute while the player idles and while they play", fontsize=10)
    staff.set_ylabel("cash per minute")

    for ax in (whole, opening, income):
        ax.set_xlabel("game time (minutes)")
    for ax in (whole, opening, income, waits, staff):
        ax.grid(alpha=0.3)
    fig.tight_layout()
    fig.savefig(out, dpi=100)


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
