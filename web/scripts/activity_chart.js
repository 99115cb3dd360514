// The timeline of one VOD: the chat's activity per bucket (all chat and one curve per
// category) with each category's ranges as bands on the same time axis, drawn by uPlot.
// Drag across the chart or use the wheel to zoom, the buttons to zoom and pan; hovering
// shows the time and the counts; a click on a band opens the VOD at the band's start, a
// click elsewhere at the moment under the pointer. The keyboard has a cursor of its own: the
// arrow keys move it a bucket, Page Up and Page Down a tenth of the view, Home and End to
// the ends, Enter opens the VOD there; its time and counts are announced.
import uPlot from "/vendor/uplot/uPlot.esm.js";
import { clock } from "/scripts/time_text.js";

// Colours of the categories' curves and bands, in category order.
const PALETTE = ["#9b6cff", "#5fd38d", "#ffb44d", "#4dc3ff", "#ff7ab8", "#d8e05a", "#ff7a5c", "#7ae0d0"];
const TOTAL_COLOUR = "#a59cb8";
// A pointer that moved less than this between press and release clicked.
const CLICK_SLOP = 4;
// The narrowest a band is drawn (CSS pixels), so that a short range on a long VOD shows.
const MIN_BAND_WIDTH = 6;
const STEPS = [10, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600];

export function categoryColour(index) {
  return PALETTE[index % PALETTE.length];
}

function withAlpha(hex, alpha) {
  const value = Number.parseInt(hex.slice(1), 16);
  return `rgba(${value >> 16}, ${(value >> 8) & 255}, ${value & 255}, ${alpha})`;
}

// activity: the getVideoActivity record or null (its buckets from `activity.from` seconds
// on, 0 when absent; without `total` the "All chat" curve stays empty); categories: the
// category names in order; ranges: {category, start, end}; length: the VOD's length in
// seconds (the axis' end); start: the axis' start (0 by default); open(seconds): what a
// click does; announce(text): where the keyboard cursor's time and counts go.
export class ActivityChart {
  constructor(container, { activity, categories, ranges, gaps = [], length, start = 0, open, announce }) {
    this.container = container;
    this.announce = announce;
    this.activity = activity;
    this.keyTime = null;
    this.categories = categories;
    this.ranges = ranges;
    this.gaps = gaps;
    this.start = start;
    this.length = Math.max(length, start + 1);
    this.open = open;
    this.hidden = new Set();
    this.hasActivity = activity !== null;
    this.plot = new uPlot(this.options(activity), this.data(activity), container);
    this.whole();
    this.listenForClicks();
    this.listenForWheel();
    this.listenForKeys();
    new ResizeObserver(() => this.fit()).observe(container);
  }

  data(activity) {
    if (!activity) return [[this.start, this.length], [0, 0]];
    const from = activity.from ?? 0;
    const count = activity.total?.length ??
      Math.max(0, ...Object.values(activity.categories).map((counts) => counts.length));
    const xs = Array.from({ length: count }, (_, index) => from + index * activity.bucket);
    return [xs, activity.total ?? xs.map(() => null),
            ...this.categories.map((category) => activity.categories[category] ?? xs.map(() => null))];
  }

  // New activity and ranges over the axis from `start` to `length` (a rolling chart).
  update({ activity, ranges, gaps = this.gaps, start = this.start, length = this.length }) {
    this.activity = activity;
    this.ranges = ranges;
    this.gaps = gaps;
    this.start = start;
    this.length = Math.max(length, start + 1);
    if (activity && this.hasActivity) this.plot.setData(this.data(activity), false);
    this.whole();
  }

  options(activity) {
    const series = [{ label: "Time", value: (u, v) => (v === null ? "–" : clock(v)) }];
    if (activity) {
      series.push({ label: "All chat", stroke: TOTAL_COLOUR, width: 1.5, fill: withAlpha(TOTAL_COLOUR, 0.12),
                    show: Boolean(activity.total), value: (u, v) => (v === null ? "–" : String(v)) });
      this.categories.forEach((category, index) => series.push({
        label: category, stroke: categoryColour(index), width: 2,
        value: (u, v) => (v === null ? "–" : String(v)),
      }));
    } else {
      series.push({ label: "no activity recorded", show: false });
    }
    return {
      width: this.width(),
      height: 320,
      series,
      scales: { x: { time: false } },
      axes: [
        { stroke: "#a59cb8", grid: { stroke: "rgba(165,156,184,0.15)" }, incrs: STEPS,
          values: (u, splits) => splits.map((v) => clock(v)) },
        { stroke: "#a59cb8", grid: { stroke: "rgba(165,156,184,0.15)" },
          label: `comments per ${activity?.bucket ?? 10} s` },
      ],
      cursor: { drag: { x: true, y: false } },
      legend: { live: true },
      hooks: { drawClear: [(u) => this.drawBands(u)] },
    };
  }

  width() {
    return Math.max(240, Math.floor(this.container.getBoundingClientRect().width));
  }

  fit() {
    const width = this.width();
    if (width !== this.plot.width) this.plot.setSize({ width, height: this.plot.height });
  }

  // The ranges of the categories that are shown.
  visibleRanges() {
    return this.ranges.filter((range) => !this.hidden.has(range.category));
  }

  // The bands, inside the plot only (a band scrolled out of the view is not drawn over the
  // axis), each at least MIN_BAND_WIDTH wide.
  drawBands(u) {
    const { ctx } = u;
    const { left: plotLeft, top, width: plotWidth, height } = u.bbox;
    const minimum = MIN_BAND_WIDTH * devicePixelRatio;
    ctx.save();
    ctx.beginPath();
    ctx.rect(plotLeft, top, plotWidth, height);
    ctx.clip();
    // Gaps of a recording ({from, to}): nothing was counted there.
    ctx.fillStyle = "rgba(255, 138, 138, 0.12)";
    for (const gap of this.gaps) {
      const left = u.valToPos(gap.from, "x", true);
      ctx.fillRect(left, top, Math.max(u.valToPos(gap.to, "x", true) - left, minimum), height);
    }
    // A band's start, where a clip begins, is a thin dashed line, faint enough never to pass
    // for its category's curve: drawn solid and full height it reads as the curve running
    // over the top of the axis wherever a long view squeezes the band beside a burst.
    ctx.lineWidth = devicePixelRatio;
    ctx.setLineDash([4 * devicePixelRatio, 4 * devicePixelRatio]);
    for (const range of this.visibleRanges()) {
      const colour = categoryColour(this.categories.indexOf(range.category));
      const left = u.valToPos(range.start, "x", true);
      const right = u.valToPos(range.end, "x", true);
      ctx.fillStyle = withAlpha(colour, 0.22);
      ctx.fillRect(left, top, Math.max(right - left, minimum), height);
      const edge = Math.round(left) + devicePixelRatio / 2;
      ctx.strokeStyle = withAlpha(colour, 0.5);
      ctx.beginPath();
      ctx.moveTo(edge, top);
      ctx.lineTo(edge, top + height);
      ctx.stroke();
    }
    ctx.restore();
  }

  // Shows or hides a category's curve and bands.
  setCategoryShown(category, shown) {
    if (shown) this.hidden.delete(category);
    else this.hidden.add(category);
    const index = this.categories.indexOf(category);
    if (this.hasActivity && index >= 0) this.plot.setSeries(index + 2, { show: shown });
    this.plot.redraw(false, false);
  }

  setAllChatShown(shown) {
    if (this.hasActivity) this.plot.setSeries(1, { show: shown });
  }

  // The moment a click at `left` (CSS pixels inside the plot) opens: the start of a band
  // under it, else the start of the bucket under it (the moment itself without activity).
  momentAt(left) {
    const time = this.plot.posToVal(left, "x");
    const band = this.visibleRanges().find((range) => range.start <= time && time <= range.end);
    if (band) return band.start;
    const index = this.plot.cursor.idx;
    if (this.hasActivity && index !== null && index !== undefined) return this.plot.data[0][index];
    return Math.max(this.start, Math.min(this.length, Math.floor(time)));
  }

  listenForClicks() {
    const over = this.plot.over;
    let pressedAt = null;
    over.addEventListener("mousedown", (event) => {
      pressedAt = event.clientX;
    });
    over.addEventListener("mouseup", (event) => {
      if (pressedAt === null || Math.abs(event.clientX - pressedAt) >= CLICK_SLOP) return;
      pressedAt = null;
      const left = event.clientX - over.getBoundingClientRect().left;
      this.open(this.momentAt(left));
    });
  }

  listenForWheel() {
    this.plot.over.addEventListener("wheel", (event) => {
      event.preventDefault();
      const left = event.clientX - this.plot.over.getBoundingClientRect().left;
      this.zoom(event.deltaY < 0 ? 0.75 : 1 / 0.75, this.plot.posToVal(left, "x"));
    }, { passive: false });
  }

  // The keyboard cursor: a moment on the bucket grid (each second without activity).
  step() {
    return this.hasActivity ? this.activity.bucket : 1;
  }

  lastMoment() {
    if (!this.hasActivity) return this.length;
    const xs = this.plot.data[0];
    return xs.length ? xs[xs.length - 1] : this.start;
  }

  // The words for a moment: its time and the counts of its bucket, or the ranges over it.
  momentWords(time) {
    if (!this.hasActivity) {
      const over = this.visibleRanges().filter((range) => range.start <= time && time <= range.end);
      return `${clock(time)}: ${over.length ? over.map((range) => `${range.category} range`).join(", ") : "no range"}`;
    }
    const index = Math.round((time - (this.activity.from ?? 0)) / this.activity.bucket);
    const counts = [...(this.activity.total ? [`all chat ${this.activity.total[index] ?? 0}`] : []),
                    ...this.categories.filter((category) => !this.hidden.has(category))
                      .map((category) => `${category} ${this.activity.categories[category]?.[index] ?? 0}`)];
    return `${clock(time)}: ${counts.join(", ")}`;
  }

  moveKeyCursor(time) {
    const step = this.step();
    const from = this.hasActivity ? (this.activity.from ?? 0) : 0;
    this.keyTime = Math.max(this.start, Math.min(this.lastMoment(), from + Math.round((time - from) / step) * step));
    const [min, max] = this.view();
    if (this.keyTime < min || this.keyTime > max) {
      const span = max - min;
      this.show(this.keyTime - span / 2, this.keyTime + span / 2);
    }
    this.plot.setCursor({ left: this.plot.valToPos(this.keyTime, "x"), top: this.plot.bbox.height / devicePixelRatio / 2 });
    this.announce(this.momentWords(this.keyTime));
  }

  listenForKeys() {
    const moves = {
      ArrowLeft: (time) => time - this.step(),
      ArrowRight: (time) => time + this.step(),
      ArrowDown: (time) => time - this.step(),
      ArrowUp: (time) => time + this.step(),
      PageDown: (time) => time + (this.view()[1] - this.view()[0]) / 10,
      PageUp: (time) => time - (this.view()[1] - this.view()[0]) / 10,
      Home: () => this.start,
      End: () => this.lastMoment(),
    };
    this.container.addEventListener("keydown", (event) => {
      if (event.key === "Enter" && this.keyTime !== null) {
        event.preventDefault();
        return this.open(this.momentAt(this.plot.valToPos(this.keyTime, "x")));
      }
      const move = moves[event.key];
      if (!move) return;
      event.preventDefault();
      this.moveKeyCursor(move(this.keyTime ?? this.view()[0] - this.step()));
    });
    // Focus from the keyboard puts the cursor at the view's start; a click focuses the chart
    // too, and its pointer is the cursor then.
    this.container.addEventListener("focus", () => {
      if (this.keyTime === null && this.container.matches(":focus-visible")) this.moveKeyCursor(this.view()[0]);
    });
  }

  view() {
    const { min, max } = this.plot.scales.x;
    return [min, max];
  }

  show(min, max) {
    const span = Math.min(Math.max(max - min, 30), this.length - this.start);
    let from = Math.max(this.start, min);
    if (from + span > this.length) from = this.length - span;
    this.plot.setScale("x", { min: from, max: from + span });
  }

  // Zooms by `factor` (below 1 zooms in) around a moment (the middle by default).
  zoom(factor, around = null) {
    const [min, max] = this.view();
    const centre = around ?? (min + max) / 2;
    this.show(centre - (centre - min) * factor, centre + (max - centre) * factor);
  }

  // Moves the view by a share of its width (negative: earlier).
  pan(share) {
    const [min, max] = this.view();
    const shift = (max - min) * share;
    this.show(min + shift, max + shift);
  }

  whole() {
    this.plot.setScale("x", { min: this.start, max: this.length });
  }
}
