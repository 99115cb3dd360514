// One analysed VOD: its header, the timeline of the chat's activity with the found ranges
// as bands, the ranges of each category as tables, and the exports.
// Address: results.html?channel=<channel id>&name=<display name>&video=<video id>.
import { call } from "/bridge.js";
import { ActivityChart, categoryColour } from "/scripts/activity_chart.js";
import {
  chapterList, downloadCommands, isVideoId, rangeList, rangesCsv, saveText, vodUrl, vodUrlAt,
} from "/scripts/ranges.js";
import { clock, parseLength } from "/scripts/time_text.js";
import {
  PLACEHOLDER_THUMBNAIL, el, fieldError, knownChannelName, notify, pageUrl, plural, queryParam, requireBot, showError,
  working,
} from "/scripts/ui.js";

const channelId = Number(queryParam("channel"));
const videoId = queryParam("video") ?? "";
const failure = document.getElementById("results-error");
const busyLine = document.getElementById("results-working");

function openAt(seconds) {
  window.open(vodUrlAt(videoId, seconds), "_blank", "noopener");
}

function swatch(category, categories) {
  return el("span", { class: "swatch", "aria-hidden": "true",
                      style: `background:${categoryColour(categories.indexOf(category))}` });
}

function lengthText(seconds) {
  return seconds < 60 ? `${seconds} s` : `${Math.floor(seconds / 60)} min ${seconds % 60} s`;
}

async function copyRange(range) {
  const text = `${clock(range.start)}-${clock(range.end)}`;
  try {
    await navigator.clipboard.writeText(text);
    notify(`Copied ${text}`, { kind: "good" });
  } catch (error) {
    notify(`The range could not be copied: ${error.message}`, { kind: "bad" });
  }
}

// The VOD's length: from the activity record, else from Twitch's listing.
function lengthOf(summary, activity) {
  return activity ? activity.duration : parseLength(summary?.duration);
}

function showHeader(name, summary, activity) {
  const title = summary?.title || `VOD ${videoId}`;
  document.title = `${title} · Velorin`;
  document.getElementById("results-heading").textContent = title;
  document.getElementById("vod-channel").textContent = name;
  document.getElementById("vod-date").textContent = summary?.date ?? "unknown";
  const length = lengthOf(summary, activity);
  document.getElementById("vod-length").textContent = length === null ? "unknown" : clock(length);
  const thumbnail = document.getElementById("vod-thumbnail");
  thumbnail.addEventListener("error", () => {
    if (!thumbnail.src.endsWith(PLACEHOLDER_THUMBNAIL)) thumbnail.src = PLACEHOLDER_THUMBNAIL;
  });
  if (summary?.thumbnail) thumbnail.src = summary.thumbnail;
  thumbnail.alt = `Thumbnail of ${title}`;
  const watch = document.getElementById("vod-link");
  watch.href = vodUrl(videoId);
  watch.hidden = false;
  const analysed = document.getElementById("analysed-link");
  analysed.href = pageUrl("analysed", { channel: channelId, name });
  analysed.textContent = `All analysed VODs of ${name}`;
  analysed.hidden = false;
}

function toggle(label, colour, checked, onChange) {
  const input = el("input", { type: "checkbox", checked, onchange: () => onChange(input.checked) });
  return el("label", { class: "series-toggle" },
            input, el("span", { class: "swatch", "aria-hidden": "true", style: `background:${colour}` }), label);
}

function showTimeline(activity, categories, ranges, results, knownLength) {
  document.getElementById("timeline-panel").hidden = false;
  const length = knownLength ?? Math.max(60, ...ranges.map((range) => range.end));
  const cursorWords = document.getElementById("chart-cursor");
  const chart = new ActivityChart(document.getElementById("activity-chart"),
                                  { activity, categories, ranges, length, open: openAt,
                                    announce: (text) => { cursorWords.textContent = text; } });
  document.getElementById("timeline-hint").textContent = activity
    ? "Comments per 10 seconds. Drag across the chart or use the wheel to zoom; click a band or a moment to watch it on Twitch."
    : "Velorin did not count this VOD's chat (it was analysed by an earlier version), so only the ranges are shown. Click a band to watch it on Twitch.";
  const toggles = document.getElementById("series-toggles");
  if (activity) toggles.append(toggle("All chat", "#a59cb8", true, (shown) => chart.setAllChatShown(shown)));
  for (const category of categories) {
    const count = Array.isArray(results[category]) ? results[category].length : 0;
    toggles.append(toggle(`${category} (${plural(count, "range")})`, categoryColour(categories.indexOf(category)), true,
                          (shown) => chart.setCategoryShown(category, shown)));
  }
  const buttons = { "zoom-in": () => chart.zoom(0.5), "zoom-out": () => chart.zoom(2),
                    "pan-earlier": () => chart.pan(-0.5), "pan-later": () => chart.pan(0.5),
                    "zoom-whole": () => chart.whole() };
  for (const [id, action] of Object.entries(buttons)) document.getElementById(id).addEventListener("click", action);
}

function rangeTable(category, ranges, categories) {
  const rows = ranges.map((range) => el("tr", {},
    el("td", {}, clock(range.start)),
    el("td", {}, clock(range.end)),
    el("td", {}, lengthText(range.end - range.start)),
    el("td", {}, el("a", { href: vodUrlAt(videoId, range.start), target: "_blank", rel: "noopener",
                           "aria-label": `Open the VOD at ${clock(range.start)}` }, "open")),
    el("td", {}, el("button", { type: "button", class: "button small", onclick: () => copyRange(range),
                                "aria-label": `Copy ${clock(range.start)}-${clock(range.end)}` }, "Copy"))));
  return el("table", { class: "ranges", dataset: { category } },
            el("caption", {}, swatch(category, categories), `${category}: ${plural(ranges.length, "range")}`),
            el("thead", {}, el("tr", {}, ...["Start", "End", "Length", "Watch", "Copy"].map((head) =>
              el("th", { scope: "col" }, head)))),
            el("tbody", {}, rows));
}

function showRanges(results, categories, ranges) {
  const tables = document.getElementById("range-tables");
  for (const category of categories) {
    const own = ranges.filter((range) => range.category === category);
    if (!Array.isArray(results[category])) {
      tables.append(el("p", { class: "hint", dataset: { category } }, swatch(category, categories),
                       `${category}: not analysed (the category was made after this VOD was analysed).`));
    } else if (own.length === 0) {
      tables.append(el("p", { class: "hint", dataset: { category } }, swatch(category, categories),
                       `${category}: no ranges found.`));
    } else {
      tables.append(rangeTable(category, own, categories));
    }
  }
  if (categories.length === 0) tables.append(el("p", { class: "hint" }, "The channel has no categories."));
  document.getElementById("ranges-panel").hidden = false;
}

const MOST_PADDING = 3600;

// What is wrong with the typed padding, or null: it is a whole number of seconds, 0 to 3600.
function paddingRefusal(text) {
  const trimmed = text.trim();
  if (/^\d+$/.test(trimmed) && Number(trimmed) <= MOST_PADDING) return null;
  return `The padding is a whole number of seconds from 0 to ${MOST_PADDING}; "${trimmed}" is not.`;
}

function showExports(ranges, length) {
  const base = `vod-${videoId}`;
  document.getElementById("export-csv").addEventListener("click",
    () => saveText(`${base}-ranges.csv`, rangesCsv(videoId, ranges), "text/csv"));
  document.getElementById("export-chapters").addEventListener("click",
    () => saveText(`${base}-chapters.txt`, chapterList(ranges)));
  const padding = document.getElementById("padding");
  padding.addEventListener("input", () => {
    if (padding.hasAttribute("aria-invalid")) fieldError(padding, paddingRefusal(padding.value));
  });
  document.getElementById("export-commands").addEventListener("click", () => {
    const refusal = paddingRefusal(padding.value);
    fieldError(padding, refusal);
    if (refusal) return padding.focus();
    saveText(`${base}-download-commands.txt`,
             downloadCommands(videoId, ranges, Number(padding.value), length));
  });
  document.getElementById("export-panel").hidden = false;
}

async function load() {
  if (!Number.isInteger(channelId) || channelId <= 0 || !isVideoId(videoId)) {
    showError(failure, "This address names no analysed VOD. Open one from a channel's list of analysed VODs.");
    return;
  }
  if (!(await requireBot())) return;
  busyLine.replaceChildren(working("Reading the results…"));
  try {
    const name = await knownChannelName(channelId, failure);
    if (name === null) return;
    const [results, activity, summaries] = await Promise.all([
      call("getVideoResults", channelId, videoId),
      call("getVideoActivity", name, videoId),
      call("getVideos", channelId, [videoId]).catch(() => null),
    ]);
    const summary = Array.isArray(summaries) ? summaries[0] : null;
    showHeader(name, summary, activity);
    if (results.error !== undefined) {
      showError(failure, results.error === "Video was not processed"
        ? "This VOD has no results: it was not analysed, or its results were deleted."
        : results);
      return;
    }
    const categories = Object.keys(results);
    const ranges = rangeList(results);
    const length = lengthOf(summary, activity);
    showTimeline(activity, categories, ranges, results, length);
    showRanges(results, categories, ranges);
    showExports(ranges, length);
  } catch (error) {
    showError(failure, error);
  } finally {
    busyLine.replaceChildren();
  }
}

load();
