// Channel page: the channel (getChannel), whether its live chat is recorded
// (getLiveState, setLiveRecording), its emote catalogue (getChannelEmotes), its
// categories (getCategories, addCategory, editCategory, deleteCategory) and its recent VODs
// (getVideos) with their state: not analysed, running (getProcessingVideos,
// getVideoProgress) or analysed (getVideoResults); analyses start with clipVideo. Chat
// files saved on disk are uploaded to "/upload" and then followed like any analysis.
import { call } from "/bridge.js";
import {
  PLACEHOLDER_EMOTE, PLACEHOLDER_THUMBNAIL, busy, channelNames, confirmAction, dropChatFile, editFailure, el, errorText,
  every, fieldError, liveState, liveUrl, notify, onJobEnd, onLiveChange, pageUrl, picture, plural, progressShare,
  queryParam, requireBot, resultsUrl, showError, uploadChatFile, videoTitles, working,
} from "/scripts/ui.js";
import { formatLength, shortClock } from "/scripts/time_text.js";
import { failedVideos, reasonWords, wayForward } from "/scripts/failures.js";

const channelId = Number(queryParam("id"));
document.getElementById("analysed-vods").href = pageUrl("analysed", { channel: channelId });
let channelName = "";
let categories = []; // {type, emotes}
let catalogue = { ffEmotes: [], bttvEmotes: [], twitchEmotes: [] };
let chosen = []; // emote names of the category being made or edited
let editing = null; // {type, emotes} of the category being edited, or null
let videos = [];
const running = new Set(); // ids of this channel's videos whose analysis runs
const progressOf = new Map(); // video id -> progress record
const failureOf = new Map(); // video id -> the failure of its latest analysis, until one succeeds

const $ = (id) => document.getElementById(id);
const form = $("category-form");
const nameInput = $("category-name");
const typedInput = $("typed-emotes");
const filterInput = $("emote-filter");

const SOURCES = [
  ["bttvEmotes", "BetterTTV"],
  ["ffEmotes", "FrankerFaceZ"],
  ["twitchEmotes", "Twitch subscriber emotes"],
];

// --- Categories ---

function categoryItem(category) {
  const boxId = `delete-${category.type}`;
  const isEdited = editing?.type === category.type;
  return el("li", { class: "category", dataset: { type: category.type, editing: String(isEdited) } },
            el("input", { type: "checkbox", id: boxId, value: category.type, onchange: updateDeleteButton }),
            el("label", { for: boxId, class: "visually-hidden" }, `Select the category ${category.type}`),
            el("div", { class: "body" },
               el("span", { class: "type" }, category.type),
               el("ul", { class: "chips", "aria-label": `Emotes of ${category.type}` },
                  category.emotes.length
                    ? category.emotes.map((emote) => el("li", { class: "chip" }, emote))
                    : el("li", { class: "empty" }, "no emotes"))),
            el("button", { type: "button", class: "button small", onclick: () => startEditing(category),
                           "aria-label": `Edit ${category.type}` }, "Edit"));
}

function updateDeleteButton() {
  $("delete-categories").disabled = !$("categories").querySelector("input:checked");
}

async function showCategories() {
  try {
    categories = await call("getCategories", channelId);
  } catch (error) {
    return showError($("categories-error"), `The categories could not be read: ${errorText(error)}`);
  }
  showError($("categories-error"), null);
  $("categories").replaceChildren(categories.length
    ? el("ul", { class: "category-list" }, categories.map(categoryItem))
    : el("p", { class: "empty" }, "No categories yet. Make the first one below."));
  updateDeleteButton();
}

$("delete-categories").addEventListener("click", async (event) => {
  const button = event.currentTarget;
  const types = [...$("categories").querySelectorAll("input:checked")].map((box) => box.value);
  if (!await confirmAction(`Delete the ${types.length === 1 ? "category" : "categories"} ${types.join(", ")}? ` +
                           "Results already saved stay on disk.", "Delete")) return button.focus();
  await busy(button, async () => {
    let failure;
    try {
      const answer = await call("deleteCategory", channelId, types);
      failure = answer === null ? "Velorin's config folder is missing." : editFailure(answer);
    } catch (error) {
      failure = errorText(error);
    }
    showError($("categories-error"), failure === null ? null : `Not every category could be deleted: ${failure}`);
    if (failure === null) notify(`Deleted ${types.join(", ")}.`, { kind: "good" });
    if (editing && types.includes(editing.type)) stopEditing();
    await showCategories();
  }, "Deleting…");
  updateDeleteButton();
});

// --- The category form ---

function showChosen() {
  $("chosen").replaceChildren(...(chosen.length
    ? chosen.map((emote) => el("li", { class: "chip" }, emote,
                               el("button", { type: "button", "aria-label": `Remove ${emote}`,
                                              onclick: () => toggleEmote(emote) }, "×")))
    : [el("li", { class: "empty" }, "none chosen yet")]));
  for (const button of $("catalogue").querySelectorAll(".emote"))
    button.setAttribute("aria-pressed", String(chosen.includes(button.dataset.name)));
}

function toggleEmote(emote) {
  chosen = chosen.includes(emote) ? chosen.filter((name) => name !== emote) : [...chosen, emote];
  showChosen();
}

function inCatalogue(name) {
  return SOURCES.some(([key]) => catalogue[key].some((emote) => emote.name === name));
}

let unknownTyped = []; // typed names outside the catalogue, waiting for the user's word

// Asks whether to keep the typed names that the channel's catalogue does not offer.
function askAboutUnknown() {
  const box = $("typed-emotes-unknown");
  if (!unknownTyped.length) {
    box.replaceChildren();
    box.hidden = true;
    return;
  }
  const names = unknownTyped.map((name) => `"${name}"`).join(", ");
  const them = unknownTyped.length === 1 ? "it" : "them";
  const keep = el("button", { type: "button", class: "button small", onclick: () => settleUnknown(true) },
                  `Keep ${them}`);
  box.replaceChildren(
    el("p", {}, `${names} ${unknownTyped.length === 1 ? "is" : "are"} not in ${channelName}'s emote catalogue. ` +
                `Keep ${them} anyway? A chat message can still hold ${them}, as an emote of another channel or plain words.`),
    el("div", { class: "actions" }, keep,
       el("button", { type: "button", class: "button small", onclick: () => settleUnknown(false) },
          `Leave ${them} out`)));
  box.hidden = false;
  keep.focus();
}

function settleUnknown(keep) {
  if (keep) for (const name of unknownTyped) if (!chosen.includes(name)) chosen.push(name);
  unknownTyped = [];
  askAboutUnknown();
  showChosen();
  typedInput.focus();
}

// Takes the typed names: those of the catalogue at once, the others after asking. Gives
// true when nothing is left to ask.
function takeTypedEmotes() {
  for (const name of typedInput.value.split(/\s+/).filter(Boolean)) {
    if (chosen.includes(name) || unknownTyped.includes(name)) continue;
    if (inCatalogue(name)) chosen.push(name);
    else unknownTyped.push(name);
  }
  typedInput.value = "";
  showChosen();
  askAboutUnknown();
  return unknownTyped.length === 0;
}

typedInput.addEventListener("keydown", (event) => {
  if (event.key !== "Enter") return;
  event.preventDefault();
  takeTypedEmotes();
});

function startEditing(category) {
  editing = category;
  chosen = [...category.emotes];
  nameInput.value = category.type;
  nameInput.readOnly = true;
  $("category-name-fixed").hidden = false;
  fieldError(nameInput, null);
  showError($("category-form-error"), null);
  $("category-form-heading").textContent = `Edit the category ${category.type}`;
  $("save-category").textContent = "Save the changes";
  $("stop-editing").hidden = false;
  showChosen();
  for (const item of $("categories").querySelectorAll(".category"))
    item.dataset.editing = String(item.dataset.type === category.type);
  typedInput.focus();
}

function stopEditing() {
  editing = null;
  chosen = [];
  nameInput.value = "";
  nameInput.readOnly = false;
  $("category-name-fixed").hidden = true;
  unknownTyped = [];
  askAboutUnknown();
  fieldError(nameInput, null);
  showError($("category-form-error"), null);
  $("category-form-heading").textContent = "New category";
  $("save-category").textContent = "Create the category";
  $("stop-editing").hidden = true;
  showChosen();
  for (const item of $("categories").querySelectorAll(".category")) item.dataset.editing = "false";
}

$("stop-editing").addEventListener("click", () => {
  stopEditing();
  nameInput.focus();
});

// Words for the refusals the back end gives a category name.
function nameRefusal(failure) {
  if (failure === "Category type is a duplicate.") return TAKEN_NAME;
  return failure;
}

const NO_NAME = "Give the category a name, such as laugh.";
const TAKEN_NAME = "A category with this name exists already.";

// What is wrong with a new category's name that the page can tell, or null.
function nameProblem(type) {
  if (!type.trim()) return NO_NAME;
  if (categories.some((category) => category.type === type.toLowerCase())) return TAKEN_NAME;
  return null;
}

nameInput.addEventListener("input", () => {
  if (nameInput.hasAttribute("aria-invalid") && !nameInput.readOnly) fieldError(nameInput, nameProblem(nameInput.value));
});

async function createCategory() {
  const type = nameInput.value;
  const problem = nameProblem(type);
  if (problem) {
    fieldError(nameInput, problem);
    return nameInput.focus();
  }
  let failure;
  try {
    failure = editFailure(await call("addCategory", channelId, type, chosen));
  } catch (error) {
    failure = errorText(error);
  }
  if (failure !== null) {
    fieldError(nameInput, nameRefusal(failure));
    return nameInput.focus();
  }
  notify(`Created the category ${type.toLowerCase()}.`, { kind: "good" });
  stopEditing();
  await showCategories();
}

async function saveCategory() {
  const original = editing.emotes;
  const added = chosen.filter((emote) => !original.includes(emote));
  const left = chosen.filter((emote) => original.includes(emote));
  let failure;
  try {
    failure = editFailure(await call("editCategory", channelId, editing.type, added, left));
  } catch (error) {
    failure = errorText(error);
  }
  if (failure !== null) return showError($("category-form-error"), `The category could not be saved: ${failure}`);
  notify(`Saved the category ${editing.type}.`, { kind: "good" });
  stopEditing();
  await showCategories();
}

form.addEventListener("submit", (event) => {
  event.preventDefault();
  if (!takeTypedEmotes()) return;
  fieldError(nameInput, null);
  showError($("category-form-error"), null);
  busy($("save-category"), editing ? saveCategory : createCategory, "Saving…");
});

// --- The emote catalogue ---

function emoteButton(emote, source) {
  return el("button", { type: "button", class: "emote", dataset: { name: emote.name }, tabindex: -1,
                        "aria-pressed": String(chosen.includes(emote.name)), title: `${emote.name} (${source})`,
                        onclick: (event) => {
                          rove(event.currentTarget);
                          toggleEmote(emote.name);
                        } },
            picture(emote.imageUrl, PLACEHOLDER_EMOTE, { alt: "", width: 28, height: 28, loading: "lazy" }),
            el("span", { class: "name" }, emote.name));
}

// The catalogue is one tab stop: the emote last moved to takes the focus, the arrow keys,
// Home and End move between emotes.
function rove(target) {
  for (const button of $("catalogue").querySelectorAll(".emote")) button.tabIndex = button === target ? 0 : -1;
}

// The emote an arrow key leads to from `from`: left and right along the list, up and down by
// a row of the grid it is in.
function emoteAfter(from, key) {
  const all = [...$("catalogue").querySelectorAll(".emote")];
  const index = all.indexOf(from);
  if (key === "Home") return all[0];
  if (key === "End") return all[all.length - 1];
  if (key === "ArrowLeft") return all[index - 1];
  if (key === "ArrowRight") return all[index + 1];
  const top = from.offsetTop;
  const left = from.offsetLeft;
  const rows = key === "ArrowDown" ? all.slice(index + 1).filter((button) => button.offsetTop > top)
                                   : all.slice(0, index).filter((button) => button.offsetTop < top).reverse();
  if (!rows.length) return undefined;
  const rowTop = rows[0].offsetTop;
  const row = rows.filter((button) => button.offsetTop === rowTop);
  return row.reduce((best, button) =>
    (Math.abs(button.offsetLeft - left) < Math.abs(best.offsetLeft - left) ? button : best));
}

$("catalogue").addEventListener("keydown", (event) => {
  if (!event.target.classList?.contains("emote")) return;
  if (!["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Home", "End"].includes(event.key)) return;
  event.preventDefault();
  const next = emoteAfter(event.target, event.key);
  if (!next) return;
  rove(next);
  next.focus();
});

function showCatalogue() {
  const filter = filterInput.value.trim().toLowerCase();
  const groups = SOURCES.map(([key, source]) => {
    const emotes = catalogue[key].filter((emote) => emote.name.toLowerCase().includes(filter));
    const headingId = `source-${key}`;
    return el("div", { class: "emote-group", "aria-labelledby": headingId, role: "group" },
              el("h3", { id: headingId }, `${source} (${catalogue[key].length})`),
              emotes.length
                ? el("div", { class: "emote-grid" }, emotes.map((emote) => emoteButton(emote, source)))
                : el("p", { class: "empty" }, catalogue[key].length ? "No emote matches the filter."
                                                                    : "This service offers no emotes for the channel."));
  });
  $("catalogue").replaceChildren(...groups);
  const first = $("catalogue").querySelector(".emote");
  if (first) first.tabIndex = 0;
}

filterInput.addEventListener("input", showCatalogue);

async function loadCatalogue() {
  $("catalogue").replaceChildren(working("Loading the emotes…"));
  try {
    catalogue = await call("getChannelEmotes", channelId);
  } catch (error) {
    return $("catalogue").replaceChildren(el("p", { class: "error", role: "alert" },
                                             `The emotes could not be read: ${errorText(error)}`));
  }
  showCatalogue();
}

// --- VODs ---

function progressView(id) {
  const progress = progressOf.get(id);
  if (!progress) return el("p", { class: "meta" }, "Starting: looking the VOD up on Twitch…");
  const share = progressShare(progress);
  return el("div", {},
            el("progress", { max: 1000, value: Math.round(share * 1000),
                             "aria-label": `Progress of the analysis: ${Math.round(share * 100)}%` }),
            el("p", { class: "meta" },
               `${progress.duration ? `${shortClock(progress.offset)} of ${shortClock(progress.duration)}`
                                    : `${shortClock(progress.offset)} into the VOD`} · ${plural(progress.comments, "comment")} read`));
}

function analyseButton(video, label) {
  const button = el("button", { type: "button", class: label === "Analyse" ? "button primary" : "button small",
                                "aria-label": `${label}: ${video.title}` }, label);
  button.addEventListener("click", () => busy(button, () => startAnalysis(video), "Starting…"));
  return button;
}

// Starts the analysis of a VOD; false when it could not start (the notice says why).
async function startAnalysis(video) {
  try {
    await call("clipVideo", channelId, video.id);
  } catch (error) {
    notify(`The analysis of "${video.title}" could not start: ${errorText(error)}`, { kind: "bad" });
    return false;
  }
  failureOf.delete(video.id);
  running.add(video.id);
  showVideoState(video.id);
  return true;
}

// A failed analysis: why, in words, and the way forward.
function failedState(video, failure) {
  const title = video.title || "Untitled VOD";
  const forward = wayForward(failure, {
    title,
    onRetry: () => startAnalysis(video),
    onStarted: (id) => {
      failureOf.delete(id);
      running.add(id);
      showVideoState(id);
    },
  });
  return [el("span", { class: "badge bad" }, "Failed"),
          el("p", { class: "failure-words", role: "alert" }, reasonWords(failure)),
          forward,
          failure.kind === "other" ? el("div", { class: "actions" }, analyseButton(video, "Analyse again")) : null];
}

function videoState(video) {
  if (!running.has(video.id) && !video.clipped && failureOf.has(video.id))
    return failedState(video, failureOf.get(video.id));
  if (running.has(video.id))
    return [el("span", { class: "badge running" }, "Running"),
            el("div", { class: "progress-slot" }, progressView(video.id)),
            el("a", { href: pageUrl("processing") }, "Follow it on the running analyses page")];
  if (video.clipped)
    return [el("span", { class: "badge good" },
               video.rangeCount === undefined ? "Analysed" : `Analysed: ${plural(video.rangeCount, "range")}`),
            el("div", { class: "actions" },
               el("a", { class: "button small", href: resultsUrl(channelId, channelName, video.id),
                         "aria-label": `See the results of ${video.title || "Untitled VOD"}` }, "See the results"),
               analyseButton(video, "Analyse again"))];
  return [el("span", { class: "badge" }, "Not analysed"), el("div", { class: "actions" }, analyseButton(video, "Analyse"))];
}

function videoCard(video) {
  return el("li", { class: "vod", dataset: { videoId: video.id } },
            picture(video.thumbnail, PLACEHOLDER_THUMBNAIL, { alt: "" }),
            el("div", { class: "body" },
               el("h3", {}, video.title || "Untitled VOD"),
               el("p", { class: "meta" }, [video.date, formatLength(video.duration)].filter(Boolean).join(" · ")),
               el("div", { class: "state" }, videoState(video).filter(Boolean))));
}

// Shows the state of one VOD again, leaving the rest of the page (and the focus) alone.
function showVideoState(id) {
  const video = videos.find((candidate) => candidate.id === id);
  const state = $("vods").querySelector(`[data-video-id="${CSS.escape(id)}"] .state`);
  if (!video || !state) return;
  const slot = state.querySelector(".progress-slot");
  if (running.has(id) && slot) slot.replaceChildren(progressView(id));
  else state.replaceChildren(...videoState(video).filter(Boolean));
}

function showVideos() {
  $("vods").replaceChildren(videos.length
    ? el("ul", { class: "vod-grid" }, videos.map(videoCard))
    : el("p", { class: "empty" }, "Twitch lists no past broadcasts for this channel."));
}

async function countRanges(video) {
  try {
    const results = await call("getVideoResults", channelId, video.id);
    if (results.error === undefined)
      video.rangeCount = Object.values(results).reduce((sum, ranges) => sum + (Array.isArray(ranges) ? ranges.length : 0), 0);
  } catch {
    // the badge then says "Analysed" without a count
  }
}

// The failures of this channel's analyses since Velorin started, each VOD's latest, unless a
// later analysis solved it. A VOD with results shows them instead (say, once its chat file
// has been analysed).
async function loadFailures() {
  for (const failure of await failedVideos()) {
    if (failure.channelId !== channelId || !failure.id || failure.file !== undefined) continue;
    if (failure.solved) failureOf.delete(failure.id);
    else failureOf.set(failure.id, failure);
  }
}

async function loadVideos() {
  let answer;
  try {
    answer = await call("getVideos", channelId);
  } catch (error) {
    return showError($("vods-error"), `The VODs could not be listed: ${errorText(error)}`);
  }
  if (!Array.isArray(answer))
    return showError($("vods-error"), `Twitch could not list the VODs: ${errorText(answer)} Reload the page to try again.`);
  showError($("vods-error"), null);
  await Promise.all([...answer.filter((video) => video.clipped).map(countRanges), loadFailures()]);
  videos = answer;
  for (const video of videos) {
    if (video.title) videoTitles.set(video.id, video.title);
    if (video.processing) running.add(video.id);
  }
  showVideos();
}

// Follows the running analyses of this channel, once a second.
async function followRunning() {
  try {
    const processing = await call("getProcessingVideos");
    for (const video of processing)
      if (video.channelId === channelId) running.add(video.id);
  } catch {
    // shown again at the next round
  }
  await Promise.all([...running].map(async (id) => {
    try {
      const progress = await call("getVideoProgress", channelId, id);
      if (progress) progressOf.set(id, progress);
    } catch {
      // keep the last progress
    }
  }));
  for (const id of running) showVideoState(id);
  await followFileJobs();
}

// --- Chat files ---

const fileJobs = []; // {name, size, sent, state, id, progress, record}: state "uploading",
// "running", "done", "cancelled" or "failed"
const endedEarly = new Map(); // video id -> job result that came before its upload's answer

function fileJobView(job) {
  const heading = el("h3", {}, job.name);
  if (job.state === "uploading") {
    const share = job.size ? job.sent / job.size : 0;
    return [heading,
            el("progress", { max: 1000, value: Math.round(share * 1000),
                             "aria-label": `Upload of ${job.name}: ${Math.round(share * 100)}%` }),
            el("p", { class: "meta" }, `Sending the file to Velorin: ${Math.round(share * 100)}%`)];
  }
  if (job.state === "running") {
    const cancel = el("button", { type: "button", class: "button small", "aria-label": `Cancel the analysis of ${job.name}` },
                      "Cancel");
    cancel.addEventListener("click", () => busy(cancel, async () => {
      try {
        await call("cancelVideo", channelId, job.id);
      } catch (error) {
        showError($("chat-file-error"), `The analysis of ${job.name} could not be cancelled: ${errorText(error)}`);
      }
    }, "Cancelling…"));
    const progress = job.progress;
    return [heading, el("span", { class: "badge running" }, "Running"),
            progress
              ? el("div", {},
                   el("progress", { max: 1000, value: Math.round(progressShare(progress) * 1000),
                                    "aria-label": `Progress of the analysis of ${job.name}: ${Math.round(progressShare(progress) * 100)}%` }),
                   el("p", { class: "meta" },
                      `${plural(progress.comments, "comment")} read · ${shortClock(progress.offset)} into the VOD`))
              : el("p", { class: "meta" }, "Reading the file…"),
            el("div", { class: "actions" }, cancel)];
  }
  if (job.state === "done")
    return [heading, el("span", { class: "badge good" }, "Analysed"), el("p", { class: "meta" }, job.record.msg),
            el("div", { class: "actions" },
               el("a", { class: "button small primary", href: resultsUrl(channelId, channelName, job.id),
                         "aria-label": `See the results of ${job.name}` }, "See the results"))];
  if (job.state === "cancelled")
    return [heading, el("span", { class: "badge" }, "Cancelled"), el("p", { class: "meta" }, job.record?.msg ?? "")];
  return [heading, el("span", { class: "badge bad" }, "Failed"),
          el("p", { class: "meta error-text" }, errorText(job.record))];
}

function showFileJobs() {
  $("chat-file-jobs").replaceChildren(...fileJobs.map((job) =>
    el("li", { class: "file-job", dataset: { state: job.state, videoId: job.id ?? "" } }, fileJobView(job))));
}

function endFileJob(job, record) {
  job.state = record?.status === 200 ? "done" : record?.status === 201 ? "cancelled" : "failed";
  job.record = record;
  showFileJobs();
}

function fileJobEnded(record) {
  const job = fileJobs.find((candidate) => candidate.state === "running" && candidate.id === record.id);
  if (job) endFileJob(job, record);
  else endedEarly.set(record.id, record);
}

async function followFileJobs() {
  const jobs = fileJobs.filter((job) => job.state === "running");
  await Promise.all(jobs.map(async (job) => {
    try {
      const progress = await call("getVideoProgress", channelId, job.id);
      if (progress) job.progress = progress;
    } catch {
      // keep the last progress
    }
  }));
  if (jobs.length) showFileJobs();
}

async function analyseFile(file) {
  showError($("chat-file-error"), null);
  const job = { name: file.name, size: file.size, sent: 0, state: "uploading" };
  fileJobs.unshift(job);
  showFileJobs();
  let reply;
  try {
    reply = await uploadChatFile(file, channelId, {
      onProgress: (sent) => {
        job.sent = sent;
        showFileJobs();
      },
    });
  } catch (error) {
    return endFileJob(job, error.message);
  }
  const { status, answer } = reply;
  if (status !== 200) return endFileJob(job, typeof answer === "string" && answer ? `${answer}.` : answer);
  if (answer?.id === undefined) return endFileJob(job, answer);
  job.id = answer.id;
  job.state = "running";
  videoTitles.set(job.id, job.name);
  if (endedEarly.has(job.id)) {
    endFileJob(job, endedEarly.get(job.id));
    endedEarly.delete(job.id);
  } else {
    showFileJobs();
  }
}

$("choose-chat-file").addEventListener("click", () => $("chat-file").click());
$("chat-file").addEventListener("change", (event) => {
  const [file] = event.target.files;
  event.target.value = "";
  if (file) analyseFile(file);
});

dropChatFile($("chat-file-drop"), {
  onFile: analyseFile,
  onRefused: (words) => showError($("chat-file-error"), words),
});

onJobEnd(async (record) => {
  if (record?.channelId !== undefined && record.channelId !== channelId) return;
  if (record?.failure?.id && record.failure.channelId === channelId) running.delete(record.failure.id);
  if (record?.id !== undefined) fileJobEnded(record);
  if (record?.id !== undefined) {
    running.delete(record.id);
    if (record.status === 200) failureOf.delete(record.id);
  } else {
    // A failure names no video: those still running are listed again below.
    running.clear();
  }
  await loadVideos();
});

$("analyse-latest").addEventListener("click", (event) => busy(event.currentTarget, async () => {
  try {
    await call("clipVideo", channelId);
  } catch (error) {
    return notify(`The analysis could not start: ${errorText(error)}`, { kind: "bad" });
  }
  notify(`Analysing the latest VOD of ${channelName}.`, { link: { href: pageUrl("processing"), text: "Follow its progress" } });
}, "Starting…"));

// --- Record live chat ---

const recordLive = $("record-live");

// The switch and its words: off; on and offline; on and recording (with the live page).
async function showLiveRecording() {
  const state = await liveState();
  if (state === null) return; // without the live state the switch stays hidden
  $("live-switch").hidden = false;
  const watched = state.watched.find((channel) => Number(channel.channelId) === channelId);
  const recording = state.recordings.find((record) => Number(record.channelId) === channelId &&
                                          record.state === "recording");
  if (recordLive.dataset.busy !== "true") recordLive.checked = Boolean(watched);
  const words = $("record-live-state");
  if (recording) {
    words.replaceChildren(`Live now: Velorin is recording its chat. `,
                          el("a", { href: liveUrl(channelId) }, "Open the live page"));
  } else if (watched) {
    words.replaceChildren(watched.live ? "Live now: the recording is starting."
                                       : "Not live now: Velorin records its chat when it goes live.",
                          " ", el("a", { href: liveUrl(channelId) }, "The live page"));
  } else {
    words.textContent = "Off: Velorin does not record this channel's live chat.";
  }
}

recordLive.addEventListener("change", async () => {
  const on = recordLive.checked;
  recordLive.dataset.busy = "true";
  recordLive.disabled = true;
  try {
    await call("setLiveRecording", channelName, on);
    showError($("record-live-error"), null);
    notify(on ? `Velorin records the live chat of ${channelName} whenever it is live.`
              : `Velorin no longer records the live chat of ${channelName}.`, { kind: "good" });
  } catch (error) {
    recordLive.checked = !on;
    showError($("record-live-error"), `The recording could not be turned ${on ? "on" : "off"}: ${errorText(error)}`);
  } finally {
    recordLive.dataset.busy = "false";
    recordLive.disabled = false;
  }
  await showLiveRecording();
});

async function start() {
  let info;
  try {
    info = await call("getChannel", channelId);
  } catch (error) {
    return showError($("channel-error"), `The channel could not be read: ${errorText(error)}`);
  }
  if (!info) {
    showError($("channel-error"), "Velorin has no such channel. Go back to your channels and open one from the list.");
    $("analyse-latest").disabled = true;
    form.hidden = true;
    return;
  }
  const [name, , description, image] = info;
  channelName = name;
  channelNames.set(channelId, name);
  document.title = `${name} · Velorin`;
  $("channel-name").textContent = name;
  $("channel-desc").textContent = description;
  $("channel-avatar").src = image;
  $("channel-avatar").hidden = false;
  showChosen();
  $("vods").replaceChildren(working("Asking Twitch for the recent VODs…"));
  await Promise.all([showCategories(), loadCatalogue(), loadVideos()]);
  every(1000, followRunning);
  every(10000, showLiveRecording);
  onLiveChange(showLiveRecording);
}

if (await requireBot()) await start();
