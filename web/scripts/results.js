// Results of one analysed VOD (address: channel id, channel name and video id): the ranges
// of each category (getVideoResults), under the VOD's title (getVideos with its id).
import { call } from "/bridge.js";
import { channelUrl, el, errorText, queryParam, requireBot, showError, working } from "/scripts/ui.js";

const channelId = Number(queryParam("channel"));
const channelName = queryParam("name") ?? "";
const videoId = queryParam("video") ?? "";
const box = document.getElementById("results");

function categorySection(type, ranges) {
  const headingId = `category-${type}`;
  let body;
  if (!Array.isArray(ranges)) body = el("p", { class: "empty" }, "This category was made after the analysis.");
  else if (!ranges.length) body = el("p", { class: "empty" }, "Chat did not burst into this category.");
  else body = el("ul", { class: "range-list" }, ranges.map(({ start, end }) => el("li", {}, `${start} – ${end}`)));
  return el("section", { class: "card", "aria-labelledby": headingId },
            el("h2", { id: headingId }, type), body);
}

async function showTitle() {
  try {
    const [video] = await call("getVideos", channelId, [videoId]);
    if (!video) return;
    document.getElementById("results-heading").textContent = video.title;
    document.title = `${video.title} · Velorin`;
    document.getElementById("results-lead").replaceChildren(
      el("a", { href: channelUrl(channelId) }, channelName || "Channel"), ` · ${video.date} · VOD ${video.id}`);
  } catch {
    // the page keeps its plain heading
  }
}

async function showResults() {
  box.replaceChildren(working("Reading the results…"));
  let results;
  try {
    results = await call("getVideoResults", channelId, videoId);
  } catch (error) {
    box.replaceChildren();
    return showError(document.getElementById("results-error"), `The results could not be read: ${errorText(error)}`);
  }
  if (results.error !== undefined) {
    box.replaceChildren();
    return showError(document.getElementById("results-error"), errorText(results));
  }
  const entries = Object.entries(results);
  box.replaceChildren(...(entries.length ? entries.map(([type, ranges]) => categorySection(type, ranges))
                                        : [el("p", { class: "empty" }, "The channel has no categories.")]));
}

if (await requireBot()) {
  document.getElementById("results-lead").textContent = `${channelName} · VOD ${videoId}`;
  await Promise.all([showTitle(), showResults()]);
}
