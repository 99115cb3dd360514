// The live chat: without a channel, every recording and the watched channels; with one
// (live.html?channel=<channel id>), its newest recording: the time live and the messages a
// minute, a rolling chart of the last 30 minutes per category with the ranges as bands, the
// ranges so far in stream time (copy, watch), the gaps, and after the stream what became of
// it (looking for the VOD, the VOD's results, or no VOD). It reads getLiveState every few
// seconds, at once when the program says a range closed or a recording changed.
import { ActivityChart, categoryColour } from "/scripts/activity_chart.js";
import { vodUrlAt } from "/scripts/ranges.js";
import { clock, dateTime, shortClock } from "/scripts/time_text.js";
import {
  channelUrl, el, every, knownChannelName, liveRangeText, liveState, liveUrl, notify, onLiveChange,
  onLiveRange, plural, queryParam, requireBot, resultsUrl, showError, showRecordingInNav, working,
} from "/scripts/ui.js";

const WINDOW = 30 * 60;
const REFRESH_MS = 5000;

const channelParam = queryParam("channel");
const channelId = channelParam === null ? null : Number(channelParam);
const failure = document.getElementById("live-error");
const busyLine = document.getElementById("live-working");

let chart = null;
let categories = [];
let recording = null; // the recording shown
let channelName = null;

const STATE_WORDS = {
  recording: { badge: "recording", kind: "running" },
  "looking-for-vod": { badge: "stream ended", kind: "" },
  done: { badge: "done", kind: "good" },
  stopped: { badge: "stopped", kind: "bad" },
};

function streamUrl(login) {
  return `https://www.twitch.tv/${encodeURIComponent(login)}`;
}

// The stream time that the recording's counts have reached, when last read.
let countedUntil = 0;

// Seconds of stream time now, for a running recording: by the clock, or as far as its
// messages have come when they run ahead of it (the sandbox's stream can run faster).
function liveSeconds(record) {
  return Math.max(countedUntil, Math.floor((Date.now() - Date.parse(record.startedAt)) / 1000));
}

// --- Notifications (asked for from the button, never on load) ---

function showNotifyState() {
  const button = document.getElementById("notify-ranges");
  const words = document.getElementById("notify-state");
  if (!("Notification" in window)) {
    button.hidden = true;
    words.textContent = "This browser cannot show notifications.";
    return;
  }
  button.hidden = Notification.permission !== "default";
  words.textContent = {
    granted: "You get a notification when a range closes.",
    denied: "Notifications are blocked for Velorin in this browser's settings.",
    default: "",
  }[Notification.permission];
}

document.getElementById("notify-ranges").addEventListener("click", async () => {
  try {
    await Notification.requestPermission();
  } catch (error) {
    notify(`Notifications could not be turned on: ${error.message}`, { kind: "bad" });
  }
  showNotifyState();
});

// --- The list of recordings (no channel given) ---

function recordingItem(record) {
  const words = STATE_WORDS[record.state] ?? { badge: record.state, kind: "" };
  return el("li", { class: "live-item" },
            el("a", { href: liveUrl(record.channelId) }, record.channel),
            el("span", { class: `badge ${words.kind}` }, words.badge),
            el("span", { class: "hint" }, `${record.title} · ${plural(record.ranges.length, "range")}`));
}

function showList(state) {
  document.getElementById("recordings-panel").hidden = false;
  const list = document.getElementById("recordings");
  const empty = document.getElementById("recordings-empty");
  list.replaceChildren(...state.recordings.map(recordingItem));
  empty.hidden = state.recordings.length > 0;
  const watched = state.watched.map((channel) => channel.displayName).join(", ");
  empty.textContent = state.watched.length
    ? `Nothing is recording now. Velorin records ${watched} when it goes live.`
    : "Nothing is recording. Turn on \"Record live chat\" on a channel's page.";
}

// --- One channel's recording ---

function copyRange(range) {
  const text = liveRangeText(range);
  navigator.clipboard.writeText(text).then(
    () => notify(`Copied ${text}`, { kind: "good" }),
    (error) => notify(`The range could not be copied: ${error.message}`, { kind: "bad" }));
}

function rangeItem(record, range) {
  const text = liveRangeText(range);
  const watch = record.videoId
    ? el("a", { href: vodUrlAt(record.videoId, range.start), target: "_blank", rel: "noopener",
                "aria-label": `Watch ${text} in the VOD` }, "watch")
    : el("a", { href: streamUrl(record.login), target: "_blank", rel: "noopener",
                "aria-label": `Watch the stream of ${record.channel}` }, "stream");
  return el("li", { class: "live-range", dataset: { category: range.category } },
            el("span", { class: "swatch", "aria-hidden": "true",
                         style: `background:${categoryColour(Math.max(0, categories.indexOf(range.category)))}` }),
            el("span", { class: "range-text" }, text),
            el("button", { type: "button", class: "button small", onclick: () => copyRange(range),
                           "aria-label": `Copy ${text}` }, "Copy"),
            watch);
}

function showRanges(record) {
  const ranges = [...record.ranges].sort((a, b) => a.start - b.start || a.end - b.end);
  document.getElementById("live-ranges").replaceChildren(...ranges.map((range) => rangeItem(record, range)));
  document.getElementById("live-ranges-empty").hidden = ranges.length > 0;
}

function showGaps(record) {
  const gaps = record.gaps ?? [];
  document.getElementById("gaps-panel").hidden = gaps.length === 0;
  document.getElementById("live-gaps").replaceChildren(...gaps.map((gap) =>
    el("li", {}, `${clock(gap.from)}-${clock(gap.to)}: ${gap.reason}`)));
}

function afterStreamWords(record) {
  switch (record.state) {
    case "recording":
      return null;
    case "looking-for-vod":
      return ["The stream has ended. Velorin is looking for its VOD on Twitch (a VOD can take a while to appear)."];
    case "done":
      if (record.videoId)
        return ["The stream has ended and its VOD is found: ",
                el("a", { href: resultsUrl(record.channelId, channelName ?? record.channel, record.videoId) },
                   "see the VOD's results"), "."];
      return ["The stream has ended without a VOD (its channel keeps none): the results are kept under the stream."];
    case "stopped":
      return [`The recording stopped: ${record.stoppedBecause ?? "for a reason Velorin did not say"}.`];
    default:
      return [record.state];
  }
}

function showFacts(record) {
  const words = STATE_WORDS[record.state] ?? { badge: record.state, kind: "" };
  const badge = document.getElementById("stream-state");
  badge.textContent = words.badge;
  badge.className = `badge ${words.kind}`;
  document.getElementById("live-heading").textContent = `${record.channel}: live chat`;
  document.title = `${record.channel} live · Velorin`;
  document.getElementById("live-lead").replaceChildren(
    record.state === "recording" ? "Velorin is recording this stream's chat. " : "",
    el("a", { href: channelUrl(record.channelId) }, `${record.channel}'s channel page`));
  document.getElementById("stream-title").textContent = record.title;
  document.getElementById("live-rate").textContent =
    record.state === "recording" ? String(Math.round(record.messagesPerMinute)) : "–";
  document.getElementById("live-messages").textContent = record.messages.toLocaleString("en");
  document.getElementById("stream-link").href = streamUrl(record.login);
  const after = afterStreamWords(record);
  document.getElementById("after-stream").replaceChildren(...(after ?? []));
  showTime(record);
}

function showTime(record) {
  const running = record.state === "recording";
  document.getElementById("live-time-label").textContent = running ? "Live for" : "Started";
  document.getElementById("live-time").textContent = running
    ? shortClock(liveSeconds(record))
    : dateTime(record.startedAt) ?? "–";
}

// The chart's form of the live activity: buckets from `from`, `step` seconds each.
function chartActivity(record) {
  const activity = record.activity ?? { from: 0, step: 10, categories: {} };
  return { from: activity.from ?? 0, bucket: activity.step ?? 10, total: activity.total ?? null,
           categories: activity.categories ?? {} };
}

// The chart's window: the last 30 minutes of the stream, from its start while it is younger.
function chartWindow(record, activity) {
  const counted = Math.max(0, ...Object.values(activity.categories).map((counts) => counts.length));
  // The last bucket is still filling: its start is the time its messages have reached.
  countedUntil = activity.from + Math.max(0, counted - 1) * activity.bucket;
  const end = Math.max(activity.from + counted * activity.bucket,
                       ...record.ranges.map((range) => range.end),
                       record.state === "recording" ? liveSeconds(record) : 0);
  const start = Math.max(0, end - WINDOW);
  return { start, length: Math.max(start + WINDOW, end) };
}

function showChart(record) {
  const activity = chartActivity(record);
  const names = Object.keys(activity.categories);
  for (const range of record.ranges) if (!names.includes(range.category)) names.push(range.category);
  const { start, length } = chartWindow(record, activity);
  if (chart && names.join("\n") === categories.join("\n")) {
    chart.update({ activity, ranges: record.ranges, gaps: record.gaps ?? [], start, length });
    return;
  }
  categories = names;
  const container = document.getElementById("live-chart");
  container.replaceChildren();
  const cursorWords = document.getElementById("live-chart-cursor");
  chart = new ActivityChart(container, {
    activity, categories, ranges: record.ranges, gaps: record.gaps ?? [], start, length,
    open: (seconds) => window.open(record.videoId ? vodUrlAt(record.videoId, seconds) : streamUrl(record.login),
                                   "_blank", "noopener"),
    announce: (text) => { cursorWords.textContent = text; },
  });
}

// The newest recording of the channel: the running one, else the last listed.
function recordingOf(state) {
  const own = state.recordings.filter((record) => Number(record.channelId) === channelId);
  return own.find((record) => record.state === "recording") ?? own[own.length - 1] ?? null;
}

function showNoRecording(state) {
  document.getElementById("stream-panel").hidden = true;
  const watched = state.watched.find((channel) => Number(channel.channelId) === channelId);
  const name = watched?.displayName ?? channelName;
  document.getElementById("live-heading").textContent = `${name}: live chat`;
  document.getElementById("live-lead").replaceChildren(
    watched
      ? `${name} is not live now. Velorin records its chat when it goes live (it asks Twitch every minute).`
      : `Velorin does not record ${name}'s live chat. Turn on "Record live chat" on `,
    watched ? "" : el("a", { href: channelUrl(channelId) }, `${name}'s channel page`),
    watched ? "" : ".");
}

async function refresh() {
  const state = await liveState();
  if (state === null) {
    showError(failure, "Velorin cannot tell the state of its live recordings now.");
    return;
  }
  showError(failure, null);
  showRecordingInNav(state);
  if (channelId === null) return showList(state);
  recording = recordingOf(state);
  if (!recording) return showNoRecording(state);
  document.getElementById("stream-panel").hidden = false;
  showChart(recording);
  showFacts(recording);
  showRanges(recording);
  showGaps(recording);
}

async function start() {
  showNotifyState();
  if (channelId !== null && (!Number.isInteger(channelId) || channelId <= 0)) {
    showError(failure, "This address names no channel. Open the live chat from a channel's page.");
    return;
  }
  if (!(await requireBot())) return;
  busyLine.replaceChildren(working("Reading the live recordings…"));
  if (channelId !== null) {
    channelName = await knownChannelName(channelId, failure);
    if (channelName === null) return busyLine.replaceChildren();
  }
  await refresh();
  busyLine.replaceChildren();
  every(REFRESH_MS, refresh);
  onLiveChange(refresh);
  onLiveRange(() => refresh());
  // The time live goes on between two readings.
  setInterval(() => {
    if (recording?.state === "recording") showTime(recording);
  }, 1000);
}

start();
