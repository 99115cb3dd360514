// What every page shares: building elements, failures in words, busy buttons, notices, the
// connection indicator, the "Velorin has ended" state, the end of analyses reported through
// the page function videoHandler, and the addresses of the pages.
import { call, expose, onConnectionChange, connectionState } from "/bridge.js";
import { clock } from "/scripts/time_text.js";

// --- Elements ---

// el("a", { href, class: "x", onclick }, "text", child…): attributes become attributes,
// on… functions become listeners, `dataset` fills data-*; children are nodes or texts
// (texts are never parsed as HTML). null and false children are left out.
export function el(tag, props = {}, ...children) {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(props ?? {})) {
    if (value === null || value === undefined || value === false) continue;
    if (name.startsWith("on") && typeof value === "function") {
      element.addEventListener(name.slice(2), value);
    } else if (name === "dataset") {
      Object.assign(element.dataset, value);
    } else if (name === "text") {
      element.textContent = value;
    } else if (value === true) {
      element.setAttribute(name, "");
    } else {
      element.setAttribute(name, String(value));
    }
  }
  for (const child of children.flat()) {
    if (child === null || child === undefined || child === false) continue;
    element.append(child instanceof Node ? child : String(child));
  }
  return element;
}

// --- Failures in words ---

const ADVICE = {
  unreachable: "Twitch could not be reached. Check that this computer is online, then try again.",
  "config-file": "A file in Velorin's config folder cannot be read or changed.",
};

// The words for any failure value: an Error from a call, the error message list (an array
// of texts), a plain message text, a record with `error`, `msg` or a `status`, or anything
// else. Never "[object Object]".
export function errorText(failure) {
  if (failure === null || failure === undefined) return "Velorin gave no answer.";
  if (failure instanceof Error) {
    const kind = failure.data?.kind;
    if (kind === "twitch") return `Twitch answered with an error (${failure.data.status}): ${failure.message}`;
    if (ADVICE[kind]) return `${ADVICE[kind]} (${failure.message})`;
    return failure.message || "Something went wrong.";
  }
  if (typeof failure === "string") return failure || "Something went wrong.";
  if (Array.isArray(failure))
    return failure.length ? failure.map((part) => errorText(part)).join(" ") : "Something went wrong.";
  if (typeof failure === "object") {
    if (failure.error !== undefined) return errorText(failure.error);
    if (typeof failure.msg === "string" && failure.msg) return failure.msg;
    if (failure.status !== undefined) return `Failed with status ${failure.status}.`;
  }
  try {
    return `Unexpected answer: ${JSON.stringify(failure)}`;
  } catch {
    return "Something went wrong.";
  }
}

// The answer of a channel or category command: "" for success, anything else a failure.
// Gives null on success, else the failure's words.
export function editFailure(answer) {
  if (answer === "") return null;
  if (answer === null) return "Velorin's config folder is missing. Add a channel first, then try again.";
  if (typeof answer === "string") return `${answer} Add a channel first, then try again.`;
  return errorText(answer);
}

// Shows a failure in an element (role=alert), or clears it when `failure` is null.
export function showError(element, failure) {
  element.textContent = failure === null ? "" : errorText(failure);
  element.hidden = failure === null;
}

// Marks a field as refused with the words beside it (the words' element must be named by
// the field's aria-describedby), or clears it.
export function fieldError(input, words) {
  const target = document.getElementById(`${input.id}-error`);
  target.textContent = words ?? "";
  target.hidden = !words;
  if (words) input.setAttribute("aria-invalid", "true");
  else input.removeAttribute("aria-invalid");
}

// --- Busy buttons ---

// Runs `work` with the button disabled and marked busy, so it cannot be pressed twice;
// gives work's result. A failure passes through to the caller.
export async function busy(button, work, busyLabel) {
  if (button.dataset.busy === "true") return undefined;
  const label = button.textContent;
  button.dataset.busy = "true";
  button.disabled = true;
  button.setAttribute("aria-busy", "true");
  if (busyLabel) button.textContent = busyLabel;
  try {
    return await work();
  } finally {
    button.dataset.busy = "false";
    button.disabled = hasEnded();
    button.removeAttribute("aria-busy");
    // The work may have renamed the button for what it does next; that name stays.
    if (busyLabel && button.textContent === busyLabel) button.textContent = label;
  }
}

// --- Uploads ---

// Sends a chat file of the channel to "/upload" as the body of a POST (the browser streams it
// from disk), as the VOD `videoId` when given; `onProgress(bytesSent)` follows the sending.
// Gives the HTTP status and the parsed answer.
export function uploadChatFile(file, channelId, { videoId, onProgress } = {}) {
  return new Promise((resolve, reject) => {
    const query = { channel: channelId, name: file.name };
    if (videoId !== undefined) query.video = videoId;
    const request = new XMLHttpRequest();
    request.open("POST", `/upload?${new URLSearchParams(query)}`);
    request.setRequestHeader("Content-Type", "application/octet-stream");
    if (onProgress) request.upload.addEventListener("progress", (event) => onProgress(event.loaded));
    request.addEventListener("load", () => {
      let answer;
      try {
        answer = JSON.parse(request.responseText);
      } catch {
        answer = request.responseText;
      }
      resolve({ status: request.status, answer });
    });
    request.addEventListener("error", () => reject(new Error("The file could not be sent: the connection to Velorin failed.")));
    request.send(file);
  });
}

// Makes `zone` take one chat file dropped on it: while files are dragged over it, it is
// marked (data-dragging="true") and offers to copy; a drop of exactly one file gives
// onFile(file), any other drop gives onRefused(words) with what to do instead.
export function dropChatFile(zone, { onFile, onRefused }) {
  zone.addEventListener("dragover", (event) => {
    if (![...event.dataTransfer.types].includes("Files")) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = "copy";
    zone.dataset.dragging = "true";
  });
  zone.addEventListener("dragleave", () => delete zone.dataset.dragging);
  zone.addEventListener("drop", (event) => {
    event.preventDefault();
    delete zone.dataset.dragging;
    const files = [...event.dataTransfer.files];
    if (files.length === 1) onFile(files[0]);
    else onRefused("Drop one chat file at a time.");
  });
}

// --- Pictures ---

export const PLACEHOLDER_THUMBNAIL = "/NotFound.png";
export const PLACEHOLDER_EMOTE = "/emote-placeholder.svg";

// An image that shows `placeholder` instead when it has no address or its picture cannot be
// loaded, so a page never shows a broken image.
export function picture(src, placeholder, props = {}) {
  const image = el("img", { ...props, src: src || placeholder });
  image.addEventListener("error", () => {
    if (image.getAttribute("src") === placeholder) return;
    image.src = placeholder;
    image.dataset.placeholder = "true";
  });
  if (!src) image.dataset.placeholder = "true";
  return image;
}

// A line that says the page is waiting for Velorin, with a spinner.
export function working(text) {
  return el("p", { class: "working", role: "status" }, el("span", { class: "spinner", "aria-hidden": "true" }), text);
}

// --- Notices ---

// Information closes by itself after this long, unless the pointer or the focus is on it.
const INFORMATION_MS = 6000;
// Errors stay until closed; the oldest goes when one more would pass this number.
const MOST_ERRORS = 3;

function errorNotices() {
  return [...document.querySelectorAll('#notices .notice[data-kind="bad"]')];
}

// "Dismiss all" is there while two or more errors are.
function showDismissAll() {
  const notices = document.getElementById("notices");
  let button = document.getElementById("dismiss-all");
  if (errorNotices().length < 2) return button?.remove();
  button ??= el("button", { type: "button", class: "button small dismiss-all", id: "dismiss-all",
                            onclick: () => {
                              for (const notice of errorNotices()) notice.remove();
                              showDismissAll();
                            } }, "Dismiss all");
  notices.prepend(button);
}

// Closes an information notice after a few seconds, waiting while the user is on it.
function closeLater(notice) {
  let timer = null;
  const wait = () => {
    clearTimeout(timer);
    timer = setTimeout(() => notice.remove(), INFORMATION_MS);
  };
  const hold = () => clearTimeout(timer);
  notice.addEventListener("mouseenter", hold);
  notice.addEventListener("focusin", hold);
  notice.addEventListener("mouseleave", wait);
  notice.addEventListener("focusout", wait);
  wait();
}

// Tells the page's style how much room the notices shown take at the window's foot, so that
// the page leaves that room below its content.
function leaveRoomForNotices() {
  const notices = document.getElementById("notices");
  if (!notices || !("ResizeObserver" in window)) return;
  new ResizeObserver(() => {
    const height = notices.getBoundingClientRect().height;
    document.documentElement.style.setProperty("--notices-room", height ? `calc(${Math.ceil(height)}px + 1.25rem)` : "0px");
  }).observe(notices);
}

leaveRoomForNotices();

// Shows a notice at the page's corner: text and an optional link ({href, text}); `kind`
// is "good" or "info" (information, which closes by itself after a few seconds) or "bad"
// (an error, which stays until closed; at most three stay).
export function notify(text, { kind = "info", link, detail } = {}) {
  const notices = document.getElementById("notices");
  const notice = el("div", { class: `notice notice-${kind}`, dataset: { kind } },
                    el("p", {}, text),
                    detail ? el("p", { class: "notice-detail" }, detail) : null,
                    link ? el("a", { href: link.href }, link.text) : null);
  notice.append(el("button", { type: "button", class: "notice-close", "aria-label": "Close the notice",
                               onclick: () => {
                                 notice.remove();
                                 showDismissAll();
                               } }, "×"));
  notices.append(notice);
  if (kind === "bad") {
    const errors = errorNotices();
    for (const old of errors.slice(0, Math.max(0, errors.length - MOST_ERRORS))) old.remove();
    showDismissAll();
  } else {
    closeLater(notice);
  }
  return notice;
}

// --- Page addresses ---

export function pageUrl(name, params = {}) {
  const query = new URLSearchParams(params).toString();
  return `/templates/${name}.html${query ? `?${query}` : ""}`;
}

export function channelUrl(channelId) {
  return pageUrl("channel", { id: channelId });
}

// The live page of a channel (its recordings), or of every recording.
export function liveUrl(channelId) {
  return channelId === undefined ? pageUrl("live") : pageUrl("live", { channel: channelId });
}

// The results of one analysed video: channel id and name, and the video's id.
export function resultsUrl(channelId, channelName, videoId) {
  return pageUrl("results", { channel: channelId, name: channelName, video: videoId });
}

export function queryParam(name) {
  return new URLSearchParams(location.search).get(name);
}

// --- Numbers and times ---

// The share of an analysis done, from its progress record: of the file's bytes for a chat
// file (it may not know its length before its end), else of the VOD's length.
export function progressShare(progress) {
  if (progress.size) return Math.min(1, progress.bytesRead / progress.size);
  return progress.duration ? Math.min(1, progress.offset / progress.duration) : 0;
}

export function plural(count, one, many = `${one}s`) {
  return `${count.toLocaleString("en")} ${count === 1 ? one : many}`;
}

// --- Connection, the end of the program, and the end of analyses ---

const jobEndListeners = new Set();

// fn(record) at the end of every analysis (record is null when none could start).
export function onJobEnd(fn) {
  jobEndListeners.add(fn);
}

export function hasEnded() {
  return connectionState() === "ended";
}

// Calls fn now and then every `ms` milliseconds, at a steady pace, until the program has
// ended; a round that is still running when the next is due lets that one pass. Gives a
// function that stops it.
export function every(ms, fn) {
  let running = false;
  let timer = null;
  const round = async () => {
    if (hasEnded()) return;
    timer = setTimeout(round, ms);
    if (running) return;
    running = true;
    try {
      await fn();
    } finally {
      running = false;
    }
  };
  round();
  return () => clearTimeout(timer);
}

// Channel names by id, for notices and links; pages fill it when they list channels.
export const channelNames = new Map();
// VOD titles by video id, for notices; pages fill it when they list VODs.
export const videoTitles = new Map();

// The words that name an analysed VOD: its title and channel as far as the page knows them.
function videoWords(record, knownTitle) {
  const title = knownTitle || videoTitles.get(record.id);
  const channel = channelNames.get(record.channelId);
  if (title) return channel ? `"${title}" of ${channel}` : `"${title}"`;
  return channel ? `a VOD of ${channel}` : "a VOD";
}

// The notice of a failed analysis that says which VOD and why: its record's "failure".
function failureNotice(record) {
  const { failure } = record;
  const vod = videoWords(failure, failure.title);
  const forward = { href: pageUrl("processing"), text: "See the way forward" };
  if (failure.kind === "replay-refused")
    return notify(`Twitch no longer gives the chat of ${vod} to applications.`,
                  { kind: "bad", detail: "Its chat can still be analysed from a file that a chat downloader saves.",
                    link: forward });
  if (failure.kind === "video-gone")
    return notify(`The analysis of ${vod} failed. This VOD no longer exists on Twitch.`, { kind: "bad" });
  if (failure.kind === "temporary")
    return notify(`The analysis of ${vod} failed: ${errorText(record)}`,
                  { kind: "bad", link: { href: pageUrl("processing"), text: "Retry it" } });
  return notify(`The analysis of ${vod} failed: ${errorText(record)}`, { kind: "bad" });
}

function jobEndNotice(record) {
  if (record === null || record === undefined)
    return notify("The analysis could not start: Velorin had no connection to Twitch and is setting " +
                  "it up again. Try again in a moment.", { kind: "bad" });
  if (record.status === 200) {
    const link = record.channelId !== undefined && record.id !== undefined
      ? { href: resultsUrl(record.channelId, channelNames.get(record.channelId) ?? "", record.id),
          text: "See the results" }
      : undefined;
    return notify(`Analysed ${videoWords(record)}.`, { kind: "good", link, detail: record.msg });
  }
  if (record.status === 201) return notify(`Cancelled the analysis of ${videoWords(record)}.`, { kind: "info" });
  if (record.failure) return failureNotice(record);
  return notify(`An analysis failed: ${errorText(record)}`, { kind: "bad" });
}

expose("videoHandler", (record) => {
  jobEndNotice(record);
  for (const listener of jobEndListeners) listener(record ?? null);
});

// --- Live chat: the recordings, their ranges, the navigation's word on them ---

const liveRangeListeners = new Set();
const liveChangeListeners = new Set();

// fn(range) as a range of a recording closes: {channel, streamId, category, start, end}.
export function onLiveRange(fn) {
  liveRangeListeners.add(fn);
}

// fn() when a recording starts, ends, stops or finds its VOD.
export function onLiveChange(fn) {
  liveChangeListeners.add(fn);
}

// "1:02:03-1:02:40 laughter": a range in stream time, as the pages show and copy it.
export function liveRangeText(range) {
  return `${clock(range.start)}-${clock(range.end)} ${range.category}`;
}

// The live state ({watched, recordings}), or null when Velorin cannot tell it.
export async function liveState() {
  try {
    return await call("getLiveState");
  } catch {
    return null;
  }
}

// A browser notification for a closed range, when the user allowed them (the live page asks,
// from a button). One per range even with several pages open.
function notifyRange(range) {
  if (!("Notification" in window) || Notification.permission !== "granted") return;
  try {
    const notification = new Notification(`${range.channel}: ${range.category}`, {
      body: `A range closed: ${liveRangeText(range)}`,
      tag: `${range.streamId}-${range.category}-${range.start}`,
    });
    notification.addEventListener("click", () => {
      window.focus();
      notification.close();
    });
  } catch {
    // A browser that refuses to show one (some allow them from a service worker only).
  }
}

expose("liveRange", (range) => {
  notifyRange(range);
  for (const listener of liveRangeListeners) listener(range);
});

// The navigation's link to the live page says what records: "Recording MossyKettle".
// `known`: the live state when the page has just read it.
export async function showRecordingInNav(known = undefined) {
  const link = document.getElementById("nav-live");
  if (!link) return;
  const state = known === undefined ? await liveState() : known;
  const running = (state?.recordings ?? []).filter((recording) => recording.state === "recording");
  link.replaceChildren();
  link.classList.toggle("recording", running.length > 0);
  if (running.length === 0) {
    link.textContent = "Live chat";
    link.href = liveUrl();
    return;
  }
  const names = running.map((recording) => recording.channel);
  link.append(el("span", { class: "recording-dot", "aria-hidden": "true" }),
              names.length === 1 ? `Recording ${names[0]}` : `Recording ${names.length} channels`);
  link.title = `Recording the live chat of ${names.join(", ")}`;
  link.href = names.length === 1 ? liveUrl(running[0].channelId) : liveUrl();
}

expose("liveChanged", () => {
  showRecordingInNav();
  for (const listener of liveChangeListeners) listener();
});

if (document.body.dataset.page !== "index") every(15000, () => showRecordingInNav());

const CONNECTION_WORDS = {
  connecting: "connecting…",
  connected: "connected",
  reconnecting: "reconnecting…",
  ended: "Velorin has ended",
};

// Once the program has ended no control of the page can do anything: each is disabled,
// also those that the page makes afterwards. Notices can still be closed.
const CONTROLS = "button, input, select, textarea";

function disableControls(root) {
  const controls = root.matches?.(CONTROLS) ? [root] : [...(root.querySelectorAll?.(CONTROLS) ?? [])];
  for (const control of controls) if (!control.closest("#notices")) control.disabled = true;
}

function disableForGood() {
  disableControls(document.body);
  new MutationObserver((changes) => {
    for (const change of changes) for (const node of change.addedNodes) disableControls(node);
  }).observe(document.body, { childList: true, subtree: true });
}

onConnectionChange((state) => {
  const indicator = document.getElementById("connection");
  indicator.dataset.state = state;
  indicator.textContent = CONNECTION_WORDS[state];
  if (state === "ended") {
    document.getElementById("ended-banner").hidden = false;
    document.body.dataset.ended = "true";
    disableForGood();
  }
});

for (const link of document.querySelectorAll(".nav-links a")) {
  if (link.dataset.nav.split(" ").includes(document.body.dataset.page))
    link.setAttribute("aria-current", "page");
}

// Pages other than the start page need the clip bot set up; without it they send the user
// to the start page, which comes back here when done. Gives true when the page may go on.
export async function requireBot() {
  let ready = false;
  try {
    ready = await call("validBot");
  } catch (error) {
    if (error.ended) return false;
  }
  if (!ready) location.replace(pageUrl("index", { next: location.pathname + location.search }));
  return ready;
}

// The name of the channel a page is about; null, after saying so in `failure`, when
// Velorin has no such channel.
export async function knownChannelName(channelId, failure) {
  const info = await call("getChannel", channelId);
  if (!info) showError(failure, `Velorin has no channel with the id ${channelId}. It may have been removed.`);
  return info ? info[0] : null;
}

// Asks before something that cannot be undone. Gives true when the user confirms.
export function confirmAction(question, confirmLabel) {
  return new Promise((resolve) => {
    const dialog = el("dialog", { class: "confirm", "aria-labelledby": "confirm-question" },
                      el("p", { id: "confirm-question" }, question));
    const answer = (value) => {
      dialog.close();
      dialog.remove();
      resolve(value);
    };
    dialog.append(el("div", { class: "actions" },
                     el("button", { type: "button", class: "button", onclick: () => answer(false) }, "Keep"),
                     el("button", { type: "button", class: "button danger", onclick: () => answer(true) },
                        confirmLabel)));
    dialog.addEventListener("cancel", (event) => {
      event.preventDefault();
      answer(false);
    });
    document.body.append(dialog);
    dialog.showModal();
    dialog.querySelector("button").focus();
  });
}
