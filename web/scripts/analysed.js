// A channel's analysed VODs: title, date and the number of ranges per category, each
// linking to its results; the results of a VOD can be deleted after a confirmation.
// Address: analysed.html?channel=<channel id>&name=<display name>.
import { call } from "/bridge.js";
import {
  PLACEHOLDER_THUMBNAIL, channelUrl, confirmAction, el, errorText, knownChannelName, notify, picture, plural,
  queryParam, requireBot, resultsUrl, showError, working,
} from "/scripts/ui.js";

const channelId = Number(queryParam("channel"));
const failure = document.getElementById("analysed-error");
const list = document.getElementById("analysed-list");
const empty = document.getElementById("analysed-empty");

function showEmpty(name) {
  empty.textContent = `No VOD of ${name} has been analysed yet. Pick one on the channel's page and analyse it.`;
  empty.hidden = list.children.length > 0;
}

function rangeCounts(results) {
  if (!results || results.error !== undefined) return [el("li", {}, "The ranges cannot be read.")];
  const entries = Object.entries(results);
  if (entries.length === 0) return [el("li", {}, "no categories")];
  return entries.map(([category, ranges]) => el("li", { dataset: { category } },
    Array.isArray(ranges) ? `${category}: ${plural(ranges.length, "range")}` : `${category}: not analysed`));
}

async function remove(name, videoId, title, row, button) {
  const confirmed = await confirmAction(
    `Delete the results of "${title}"? The ranges and the activity of this VOD are removed from this computer; ` +
    "the VOD itself stays on Twitch and can be analysed again.", "Delete results");
  if (!confirmed) return;
  button.disabled = true;
  try {
    const answer = await call("removeVideo", name, videoId);
    if (answer.success === undefined) throw answer;
    row.remove();
    notify(`Deleted the results of "${title}".`, { kind: "good" });
    showEmpty(name);
  } catch (error) {
    button.disabled = false;
    notify(`The results of "${title}" could not be deleted: ${errorText(error)}`, { kind: "bad" });
  }
}

function row(name, videoId, summary, results) {
  const title = summary?.title || `VOD ${videoId}`;
  const item = el("li", { class: "analysed-vod", dataset: { video: videoId } });
  const deleteButton = el("button", { type: "button", class: "button small danger",
                                      "aria-label": `Delete the results of ${title}` }, "Delete");
  deleteButton.addEventListener("click", () => remove(name, videoId, title, item, deleteButton));
  item.append(
    picture(summary?.thumbnail, PLACEHOLDER_THUMBNAIL, { class: "vod-thumbnail", alt: "", width: 160, height: 90 }),
    el("div", { class: "analysed-text" },
       el("a", { class: "vod-title", href: resultsUrl(channelId, name, videoId) }, title),
       el("p", { class: "vod-date" }, summary ? summary.date : "no longer listed on Twitch"),
       el("ul", { class: "range-counts", "aria-label": "Ranges per category" }, rangeCounts(results))),
    deleteButton);
  return item;
}

async function load() {
  if (!Number.isInteger(channelId) || channelId <= 0) {
    showError(failure, "This address names no channel. Open a channel from the list of channels.");
    return;
  }
  if (!(await requireBot())) return;
  const busyLine = document.getElementById("analysed-working");
  busyLine.replaceChildren(working("Reading the analysed VODs…"));
  try {
    const name = await knownChannelName(channelId, failure);
    if (name === null) return;
    document.getElementById("analysed-heading").textContent = `Analysed VODs of ${name}`;
    document.title = `Analysed VODs of ${name} · Velorin`;
    document.getElementById("analysed-lead").replaceChildren(
      el("a", { href: channelUrl(channelId) }, `Back to ${name}'s page`));
    // Newest first: Twitch's video ids grow with time.
    const ids = (await call("getUserVideos", name)).map(String).sort((a, b) => b.length - a.length || (a < b ? 1 : -1));
    if (ids.length) {
      const [summaries, results] = await Promise.all([
        call("getVideos", channelId, ids).catch(() => null),
        Promise.all(ids.map((id) => call("getVideoResults", channelId, id).catch(() => null))),
      ]);
      const byId = new Map(Array.isArray(summaries) ? summaries.map((summary) => [summary.id, summary]) : []);
      if (!Array.isArray(summaries))
        showError(failure, "Twitch could not be asked for the VODs' titles, so only their ids are shown.");
      ids.forEach((id, index) => list.append(row(name, id, byId.get(id), results[index])));
    }
    showEmpty(name);
  } catch (error) {
    showError(failure, error);
  } finally {
    busyLine.replaceChildren();
  }
}

load();
