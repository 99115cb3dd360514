// Running analyses: every running analysis (getProcessingVideos) with its progress
// (getVideoProgress) once a second, cancelling (cancelVideo), and the end of each as
// videoHandler reports it: a link to the results, "cancelled", or the failure; and the
// analyses that failed since Velorin started (getFailedVideos), each with its way forward:
// a retry (clipVideo) where one can help, else the chat-file way.
import { call } from "/bridge.js";
import {
  PLACEHOLDER_THUMBNAIL, busy, channelNames, el, errorText, every, onJobEnd, picture, progressShare, requireBot,
  resultsUrl, showError, videoTitles,
} from "/scripts/ui.js";
import { dateTime, formatLength, shortClock } from "/scripts/time_text.js";
import { failedVideos, reasonWords, wayForward } from "/scripts/failures.js";

const SAMPLES_FOR_RATES = 6;

const jobsBox = document.getElementById("jobs");
const rows = new Map(); // "channelId/videoId" -> row

const keyOf = (channelId, videoId) => `${channelId}/${videoId}`;

// One analysis on the page. state: "running", "finishing" (gone from the running list, its
// end not reported yet), "done", "cancelled" or "failed".
class Row {
  constructor(video) {
    this.video = video;
    this.state = "running";
    this.samples = [];
    this.progress = null;
    this.cancelling = false;
    this.element = el("li", { class: "job", dataset: { videoId: video.id, channelId: video.channelId } });
    this.render();
  }

  channelName() {
    return channelNames.get(this.video.channelId) ?? `channel ${this.video.channelId}`;
  }

  addProgress(progress) {
    // A new attempt reads from the first comment again: the rates start afresh.
    if (this.progress && (progress.attempt ?? 1) !== (this.progress.attempt ?? 1)) this.samples = [];
    this.progress = progress;
    this.samples.push({ at: performance.now() / 1000, comments: progress.comments, share: progressShare(progress) });
    if (this.samples.length > SAMPLES_FOR_RATES) this.samples.shift();
    this.renderStatus();
  }

  // Comments per second and seconds left, from the recent samples; null while unknown.
  rates() {
    const first = this.samples[0];
    const last = this.samples[this.samples.length - 1];
    const span = last && first ? last.at - first.at : 0;
    if (span <= 0 || last.comments < first.comments) return null;
    const perSecond = (last.comments - first.comments) / span;
    const sharePerSecond = (last.share - first.share) / span;
    const left = sharePerSecond > 0 ? (1 - last.share) / sharePerSecond : null;
    return { perSecond, left };
  }

  end(state, record) {
    this.state = state;
    this.record = record;
    this.render();
  }

  render() {
    if (this.video.title) videoTitles.set(this.video.id, this.video.title);
    this.element.dataset.state = this.state;
    this.status = el("div", { class: "status" });
    this.element.replaceChildren(
      picture(this.video.thumbnail, PLACEHOLDER_THUMBNAIL, { alt: "" }),
      el("div", { class: "body" },
         el("h2", {}, this.video.title ?? `VOD ${this.video.id}`),
         el("p", { class: "meta" }, [this.channelName(), this.video.date, formatLength(this.video.duration)]
           .filter(Boolean).join(" · ")),
         this.status),
      el("div", { class: "actions" }, this.actions()));
    this.renderStatus();
  }

  renderStatus() {
    this.status.replaceChildren(...this.statusView().filter(Boolean));
  }

  statusView() {
    if (this.state === "done")
      return [el("span", { class: "badge good" }, "Analysed"), el("p", { class: "meta" }, this.record.msg)];
    if (this.state === "cancelled")
      return [el("span", { class: "badge" }, "Cancelled"), el("p", { class: "meta" }, this.record?.msg ?? "")];
    if (this.state === "failed")
      return [el("span", { class: "badge bad" }, "Failed"), el("p", { class: "meta", role: "alert" }, errorText(this.record))];
    if (this.state === "finishing")
      return [el("p", { class: "meta" }, "Writing the results…")];
    if (!this.progress)
      return [el("p", { class: "meta" }, this.cancelling ? "Cancelling…" : "Starting: looking the VOD up on Twitch…")];
    const { comments, offset, duration } = this.progress;
    const share = progressShare(this.progress);
    const rates = this.rates();
    const figures = [
      ["Into the VOD", duration ? `${shortClock(offset)} of ${shortClock(duration)}` : shortClock(offset)],
      ["Comments read", comments.toLocaleString("en")],
      ["Comments per second", rates ? Math.round(rates.perSecond).toLocaleString("en") : "…"],
      ["Time left", rates?.left != null ? shortClock(rates.left) : "…"],
    ];
    return [
      el("progress", { max: 1000, value: Math.round(share * 1000),
                       "aria-label": `Progress of ${this.video.title}: ${Math.round(share * 100)}%` }),
      el("dl", { class: "progress-figures" },
         figures.map(([term, value]) => el("div", {}, el("dt", {}, term), el("dd", {}, value)))),
      this.progress.restart === "connection"
        ? el("p", { class: "meta restart", role: "status" },
             `connection lost; reading again from the start, attempt ${this.progress.attempt} of ${this.progress.attempts}`)
        : null,
      this.cancelling ? el("p", { class: "meta" }, "Cancelling at the next comment…") : null,
    ];
  }

  actions() {
    if (this.state === "running" || this.state === "finishing") {
      const button = el("button", { type: "button", class: "button", disabled: this.cancelling || this.state === "finishing",
                                    "aria-label": `Cancel the analysis of ${this.video.title}` }, "Cancel");
      button.addEventListener("click", () => busy(button, () => this.cancel(), "Cancelling…"));
      return button;
    }
    if (this.state === "done")
      return el("a", { class: "button primary", href: resultsUrl(this.video.channelId, this.channelName(), this.video.id) },
                "See the results");
    // A chat file cannot be fetched again: its analysis starts again from the channel's page.
    if (this.state === "failed" && this.video.url !== "") {
      const button = el("button", { type: "button", class: "button primary",
                                    "aria-label": `Retry the analysis of ${this.video.title}` }, "Retry");
      button.addEventListener("click", () => busy(button, () => this.retry(), "Starting…"));
      return button;
    }
    return null;
  }

  async cancel() {
    let answer;
    try {
      answer = await call("cancelVideo", this.video.channelId, this.video.id);
    } catch (error) {
      return showError(document.getElementById("jobs-error"), `The analysis could not be cancelled: ${errorText(error)}`);
    }
    if (answer?.status !== 200)
      return showError(document.getElementById("jobs-error"),
                       `"${this.video.title}" could not be cancelled: its analysis has already ended.`);
    this.cancelling = true;
    this.render();
  }

  async retry() {
    try {
      await call("clipVideo", this.video.channelId, this.video.id);
    } catch (error) {
      return showError(document.getElementById("jobs-error"), `The analysis could not start again: ${errorText(error)}`);
    }
    this.samples = [];
    this.progress = null;
    this.cancelling = false;
    this.end("running", null);
  }
}

function showRows() {
  if (!rows.size) {
    jobsBox.replaceChildren(el("p", { class: "empty" },
                               "No analysis is running. Start one from a channel's page: open it from your channels and press Analyse on a VOD."));
    return;
  }
  let list = jobsBox.querySelector(".job-list");
  if (!list) {
    list = el("ul", { class: "job-list" });
    jobsBox.replaceChildren(list);
  }
  for (const row of rows.values()) if (row.element.parentNode !== list) list.append(row.element);
}

async function refreshList() {
  let videos;
  try {
    videos = await call("getProcessingVideos");
  } catch (error) {
    return showError(document.getElementById("jobs-error"), `The running analyses could not be listed: ${errorText(error)}`);
  }
  const present = new Set();
  for (const video of videos) {
    const key = keyOf(video.channelId, video.id);
    present.add(key);
    const row = rows.get(key);
    if (!row) rows.set(key, new Row(video));
    else if (row.state !== "running" && row.state !== "finishing") {
      row.video = video;
      row.end("running", null);
    }
  }
  for (const [key, row] of rows)
    if (row.state === "running" && !present.has(key) && row.progress) row.end("finishing", null);
  showRows();
  return present;
}

async function refreshProgress() {
  await Promise.all([...rows.values()].filter((row) => row.state === "running").map(async (row) => {
    try {
      const progress = await call("getVideoProgress", row.video.channelId, row.video.id);
      if (progress) row.addProgress(progress);
    } catch {
      // the row keeps its last figures
    }
  }));
}

// --- Failures since Velorin started ---

const failureList = document.getElementById("failures");
const failureItems = []; // the items shown, in the order of getFailedVideos: {element, solved}

function failureTitle(failure) {
  if (failure.file !== undefined) return failure.file;
  return failure.title || videoTitles.get(failure.id) || `A VOD of ${failure.channel}`;
}

function failureTime(text) {
  return el("time", { datetime: text }, dateTime(text) ?? text);
}

async function retryFailure(failure) {
  try {
    await call("clipVideo", failure.channelId, failure.id);
  } catch (error) {
    return showError(document.getElementById("jobs-error"), `The analysis could not start again: ${errorText(error)}`);
  }
  const key = keyOf(failure.channelId, failure.id);
  if (!rows.has(key)) rows.set(key, new Row({ id: failure.id, channelId: failure.channelId, title: failure.title }));
  showRows();
}

// A failure that a later analysis of its VOD solved: how, and the way to the results, in
// place of the way forward.
function solvedItem(failure, title) {
  const how = failure.solved.file !== undefined
    ? `Analysed from the chat file ${failure.solved.file}.`
    : "Analysed from Twitch after all.";
  return el("li", { class: "failure solved", dataset: { videoId: failure.id, kind: failure.kind, solved: "true" } },
            el("div", { class: "failure-head" },
               el("span", { class: "badge good" }, "Solved"),
               el("h3", {}, title)),
            el("p", { class: "meta" }, failure.channel, " · failed ", failureTime(failure.time),
               " · analysed ", failureTime(failure.solved.time)),
            el("p", { class: "reason" }, how),
            el("p", { class: "meta" }, `It had failed: ${reasonWords(failure)}`),
            el("div", { class: "actions" },
               el("a", { class: "button small primary", href: resultsUrl(failure.channelId, failure.channel, failure.id),
                         "aria-label": `See the results of ${title}` }, "See the results")));
}

function failureItem(failure) {
  const title = failureTitle(failure);
  if (failure.solved) return solvedItem(failure, title);
  return el("li", { class: "failure", dataset: { videoId: failure.id, kind: failure.kind } },
            el("div", { class: "failure-head" },
               el("span", { class: "badge bad" }, "Failed"),
               el("h3", {}, title)),
            el("p", { class: "meta" }, failure.channel, " · ", failureTime(failure.time)),
            el("p", { class: "reason" }, reasonWords(failure)),
            // Velorin's own message, where it adds to the reason.
            failure.kind === "temporary" ? el("p", { class: "meta" }, `Status ${failure.status}: ${failure.msg}`) : null,
            wayForward(failure, {
              title,
              onRetry: () => retryFailure(failure),
              onStarted: () => refreshList(),
            }));
}

// Adds the failures that are not shown yet, the newest on top, and shows those solved since
// as solved.
async function showFailures() {
  const failures = await failedVideos();
  failures.forEach((failure, index) => {
    const shown = failureItems[index];
    const solved = Boolean(failure.solved);
    if (!shown) {
      failureItems[index] = { element: failureItem(failure), solved };
      failureList.prepend(failureItems[index].element);
    } else if (shown.solved !== solved) {
      const element = failureItem(failure);
      shown.element.replaceWith(element);
      failureItems[index] = { element, solved };
    }
  });
  document.getElementById("failures-section").hidden = failureItems.length === 0;
}

let round = 0;
async function tick() {
  if (round++ % 2 === 0) await refreshList();
  await refreshProgress();
}

onJobEnd(async (record) => {
  if (!record) return;
  if (record.failure?.id) {
    // The failure goes to the list of failures, with its way forward.
    const key = keyOf(record.failure.channelId, record.failure.id);
    rows.get(key)?.element.remove();
    rows.delete(key);
    showRows();
    return showFailures();
  }
  // A failure goes to the list; a success may solve a failure listed there.
  showFailures();
  if (record.id !== undefined && record.channelId !== undefined) {
    const key = keyOf(record.channelId, record.id);
    const row = rows.get(key) ?? new Row({ id: record.id, channelId: record.channelId, title: record.msg });
    rows.set(key, row);
    row.end(record.status === 200 ? "done" : record.status === 201 ? "cancelled" : "failed", record);
    return showRows();
  }
  // A failure names no video: it belongs to the analyses that are no longer running.
  const present = await refreshList();
  if (!present) return;
  for (const [key, row] of rows)
    if (row.state === "finishing" || (row.state === "running" && !present.has(key))) row.end("failed", record);
});

async function start() {
  try {
    for (const [name, id] of await call("getChannels")) channelNames.set(id, name);
  } catch {
    // rows then name channels by id
  }
  await Promise.all([refreshList(), showFailures()]);
  every(1000, tick);
}

if (await requireBot()) {
  document.title = "Running analyses · Velorin";
  await start();
}
