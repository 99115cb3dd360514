// Home: the channel list (getChannels, with getCategories for the counts), the search and
// adding of a channel (searchChannel, addChannel), removing channels (removeChannels), a
// strip of the running analyses (getProcessingVideos) and the channels whose live chat is
// recorded, live or not (getLiveState).
import { call } from "/bridge.js";
import {
  busy, channelNames, channelUrl, confirmAction, editFailure, el, errorText, every, fieldError, liveState,
  liveUrl, notify, onJobEnd, onLiveChange, pageUrl, plural, requireBot, showError, working,
} from "/scripts/ui.js";

const channelsBox = document.getElementById("channels");
const channelsError = document.getElementById("channels-error");
const removeButton = document.getElementById("remove-selected");
const searchForm = document.getElementById("search-form");
const searchName = document.getElementById("search-name");
const searchButton = document.getElementById("search-button");
const searchResult = document.getElementById("search-result");

let channels = []; // channel info arrays: [name, id, description, image]

function selectedIds() {
  return [...channelsBox.querySelectorAll("input[type=checkbox]:checked")].map((box) => box.value);
}

function updateRemoveButton() {
  removeButton.disabled = selectedIds().length === 0;
}

async function categoryCount(id) {
  try {
    return plural((await call("getCategories", id)).length, "category", "categories");
  } catch (error) {
    return `categories unknown: ${errorText(error)}`;
  }
}

function channelCard([name, id, , image], count) {
  const boxId = `select-${id}`;
  return el("li", { class: "channel-card", dataset: { channelId: id } },
            el("input", { type: "checkbox", id: boxId, value: String(id), onchange: updateRemoveButton }),
            el("label", { for: boxId, class: "visually-hidden" }, `Select ${name}`),
            el("img", { class: "avatar", src: image, alt: "" }),
            el("div", { class: "who" },
               el("a", { href: channelUrl(id) }, name),
               el("span", {}, count)));
}

async function showChannels() {
  try {
    channels = await call("getChannels");
  } catch (error) {
    return showError(channelsError, `The channels could not be listed: ${errorText(error)}`);
  }
  showError(channelsError, null);
  for (const [name, id] of channels) channelNames.set(id, name);
  if (!channels.length) {
    channelsBox.replaceChildren(el("p", { class: "empty" },
                                   "No channels yet. Search one by its Twitch name and add it."));
  } else {
    const counts = await Promise.all(channels.map(([, id]) => categoryCount(id)));
    channelsBox.replaceChildren(el("ul", { class: "channel-list" },
                                   channels.map((channel, i) => channelCard(channel, counts[i]))));
  }
  updateRemoveButton();
}

removeButton.addEventListener("click", async () => {
  const ids = selectedIds();
  const names = channels.filter(([, id]) => ids.includes(String(id))).map(([name]) => name);
  const confirmed = await confirmAction(
    `Remove ${names.join(", ")} from Velorin? Their emote categories go with them; results already ` +
    "saved stay on disk.", ids.length === 1 ? "Remove the channel" : `Remove ${ids.length} channels`);
  if (!confirmed) return removeButton.focus();
  await busy(removeButton, async () => {
    let failure;
    try {
      failure = editFailure(await call("removeChannels", ids));
    } catch (error) {
      failure = errorText(error);
    }
    showError(channelsError, failure === null ? null : `Not every channel could be removed: ${failure}`);
    if (failure === null) notify(`Removed ${names.join(", ")}.`, { kind: "good" });
    await showChannels();
  }, "Removing…");
  updateRemoveButton();
});

function searchResultCard(found) {
  const known = channels.some(([, id]) => String(id) === found.id);
  const addButton = el("button", { type: "button", class: "button primary", disabled: known }, known ? "Already added" : "Add channel");
  const problem = el("p", { class: "error", role: "alert", hidden: true });
  addButton.addEventListener("click", () => busy(addButton, async () => {
    let failure;
    try {
      failure = editFailure(await call("addChannel", found.id));
    } catch (error) {
      failure = errorText(error);
    }
    if (failure !== null) return showError(problem, `${found.displayName} could not be added: ${failure}`);
    notify(`Added ${found.displayName}.`, { kind: "good", link: { href: channelUrl(Number(found.id)), text: "Open the channel" } });
    searchResult.replaceChildren();
    searchName.value = "";
    await showChannels();
    searchName.focus();
  }, "Adding…"));
  return el("div", {},
            el("div", { class: "search-result" },
               el("img", { class: "avatar large", src: found.imgURL, alt: "" }),
               el("div", { class: "who" }, el("strong", {}, found.displayName), el("p", {}, found.desc)),
               addButton),
            problem);
}

// Twitch login names: 4 to 25 letters, digits and underscores.
const LOGIN = /^[A-Za-z0-9_]{4,25}$/;

// What is wrong with a typed login name, or null when Twitch may be asked for it.
function loginRefusal(name) {
  if (!name) return "Enter the channel's Twitch login name.";
  if (!LOGIN.test(name))
    return "A Twitch login name has 4 to 25 letters, digits or underscores: no spaces and no other signs.";
  return null;
}

searchName.addEventListener("input", () => {
  if (searchName.hasAttribute("aria-invalid")) fieldError(searchName, loginRefusal(searchName.value.trim()));
});

searchForm.addEventListener("submit", async (event) => {
  event.preventDefault();
  const name = searchName.value.trim();
  const refusal = loginRefusal(name);
  fieldError(searchName, refusal);
  if (refusal) {
    searchResult.replaceChildren();
    return searchName.focus();
  }
  searchResult.replaceChildren(working(`Looking for ${name} on Twitch…`));
  await busy(searchButton, async () => {
    let found;
    try {
      found = await call("searchChannel", name);
    } catch (error) {
      return searchResult.replaceChildren(el("p", { class: "error", role: "alert" },
                                             `The search failed: ${errorText(error)}`));
    }
    if (found?.status !== 200)
      return searchResult.replaceChildren(el("p", { class: "error", role: "alert" },
                                             `No Twitch channel is called "${name}". Check the spelling: it is the name in the channel's address.`));
    searchResult.replaceChildren(searchResultCard(found));
    searchResult.querySelector("button").focus();
  }, "Searching…");
});

async function showRunning() {
  let videos;
  try {
    videos = await call("getProcessingVideos");
  } catch {
    return; // the strip is a convenience; the processing page shows failures
  }
  const strip = document.getElementById("running");
  strip.hidden = videos.length === 0;
  document.getElementById("running-count").textContent =
    `${plural(videos.length, "analysis", "analyses")} running:`;
  document.getElementById("running-list").replaceChildren(
    ...videos.map((video) => el("li", {}, el("a", { href: pageUrl("processing") },
                                              `${video.title} (${channelNames.get(video.channelId) ?? "a removed channel"})`))));
}

// The watched channels: recording now, live, or offline, each with its live page.
function watchedItem(channel, recording) {
  const [badge, kind] = recording ? ["recording", "running"] : channel.live ? ["live", "good"] : ["offline", ""];
  return el("li", { class: "live-item", dataset: { channelId: channel.channelId } },
            el("a", { href: channelUrl(channel.channelId) }, channel.displayName),
            el("span", { class: `badge ${kind}` }, badge),
            el("a", { href: liveUrl(channel.channelId), "aria-label": `Live page of ${channel.displayName}` },
               "live page"));
}

async function showWatched() {
  const state = await liveState();
  if (state === null) return;
  document.getElementById("live-card").hidden = false;
  const recording = new Set(state.recordings.filter((record) => record.state === "recording")
                                .map((record) => Number(record.channelId)));
  document.getElementById("watched").replaceChildren(
    ...state.watched.map((channel) => watchedItem(channel, recording.has(Number(channel.channelId)))));
  document.getElementById("watched-empty").hidden = state.watched.length > 0;
}

// The sandbox's welcome, at its first start, until the user closes it.
const WELCOME_CLOSED = "velorin.welcome-closed";
const welcome = document.getElementById("welcome");
if (welcome && sessionStorage.getItem(WELCOME_CLOSED)) welcome.remove();
document.getElementById("dismiss-welcome")?.addEventListener("click", () => {
  sessionStorage.setItem(WELCOME_CLOSED, "yes");
  welcome.remove();
  document.getElementById("main").focus();
});

if (await requireBot()) {
  document.title = "Channels · Velorin";
  channelsBox.replaceChildren(working("Loading your channels…"));
  await showChannels();
  every(3000, showRunning);
  onJobEnd(showRunning);
  every(10000, showWatched);
  onLiveChange(showWatched);
}
