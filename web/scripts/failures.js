// Failed analyses in words, and the way forward from each: a retry where one can help, the
// chat-file way where Twitch refuses a VOD's chat replay. The running-analyses page lists
// the failures (getFailedVideos); the channel page shows them on its VODs.
import { call } from "/bridge.js";
import { busy, dropChatFile, el, errorText, uploadChatFile } from "/scripts/ui.js";

export const REFUSED_WORDS = "Twitch no longer gives this VOD's chat to applications.";
export const GONE_WORDS = "This VOD no longer exists on Twitch";

// The failure's reason in words: the kind's own words where it has them.
export function reasonWords(failure) {
  if (failure.kind === "replay-refused") return REFUSED_WORDS;
  if (failure.kind === "video-gone") return `${GONE_WORDS}: it was deleted, so its chat cannot be read any more.`;
  if (failure.kind === "temporary") return `${failure.reason ?? errorText(failure)}.`;
  return failure.reason ?? errorText(failure);
}

// The command lines of the two most used chat downloaders, with the VOD's id filled in.
export function downloaderCommands(videoId) {
  return [
    { tool: "TwitchDownloader (command line)", command: `chatdownload --id ${videoId} -o ${videoId}.json` },
    { tool: "chat-downloader", command: `chat_downloader https://www.twitch.tv/videos/${videoId} --output ${videoId}.json` },
  ];
}

async function copyText(text) {
  if (navigator.clipboard?.writeText) {
    try {
      await navigator.clipboard.writeText(text);
      return true;
    } catch {
      // not allowed here: fall back to a selection
    }
  }
  const area = el("textarea", { class: "copy-buffer", "aria-hidden": "true", tabindex: "-1" });
  area.value = text;
  document.body.append(area);
  area.select();
  let copied = false;
  try {
    copied = document.execCommand("copy");
  } catch {
    copied = false;
  }
  area.remove();
  return copied;
}

function commandLine({ tool, command }, title) {
  const status = el("span", { class: "copy-status", role: "status" });
  const button = el("button", { type: "button", class: "button small", "aria-label": `Copy the ${tool} command for ${title}` },
                    "Copy");
  button.addEventListener("click", async () => {
    status.textContent = (await copyText(command)) ? "Copied" : "Select the command and copy it";
  });
  // A line break may fall between the command's words only, not after a word's "--".
  const words = command.split(" ").flatMap((word, i) => [i ? " " : "", el("span", { class: "command-word" }, word)]);
  return el("li", { class: "command" },
            el("span", { class: "command-tool" }, tool),
            el("code", {}, words),
            el("span", { class: "command-actions" }, button, status));
}

// A drop zone (and a file chooser) whose file is analysed as the VOD of `failure`.
// `onStarted(videoId, fileName)` is told when the analysis runs.
function vodDropZone(failure, title, onStarted) {
  const message = el("p", { class: "drop-result", role: "status" });
  const input = el("input", { type: "file", hidden: true, accept: ".json,.gz,.txt,.jsonl,application/json,application/gzip,text/plain" });
  const choose = el("button", { type: "button", class: "button", "aria-label": `Choose the chat file of ${title}` },
                    "Choose the chat file…");
  const zone = el("div", { class: "drop-zone vod-drop", dataset: { videoId: failure.id } },
                  el("p", {}, "Drop the chat file here, or"), choose, input);
  const send = async (file) => {
    message.className = "drop-result";
    message.textContent = `Sending ${file.name}…`;
    let reply;
    try {
      reply = await busy(choose, () => uploadChatFile(file, failure.channelId, { videoId: failure.id }), "Sending…");
    } catch (error) {
      message.className = "drop-result error-text";
      message.textContent = errorText(error);
      return;
    }
    const { status, answer } = reply ?? {};
    if (status === 200 && answer?.id !== undefined) {
      message.textContent = `Analysing ${file.name} as this VOD…`;
      onStarted?.(answer.id, file.name);
      return;
    }
    message.className = "drop-result error-text";
    message.textContent = `${file.name} could not be analysed: ${errorText(answer)}`;
  };
  choose.addEventListener("click", () => input.click());
  input.addEventListener("change", () => {
    const [file] = input.files;
    input.value = "";
    if (file) send(file);
  });
  dropChatFile(zone, {
    onFile: send,
    onRefused: (words) => {
      message.className = "drop-result error-text";
      message.textContent = words;
    },
  });
  return el("div", { class: "vod-drop-box" }, zone, message);
}

// The way to the chat of a VOD whose replay Twitch refuses: the downloaders' commands with
// its id, a drop zone that analyses the file as that VOD, and live recording for later.
export function chatFileWay(failure, { title, onStarted } = {}) {
  const name = title || "this VOD";
  return el("div", { class: "chat-file-way" },
            el("p", {}, "Get its chat as a file with a chat downloader (run one of these commands in a terminal), ",
               "then drop the file below: it is analysed as this VOD, with the channel's categories."),
            el("ul", { class: "commands" }, downloaderCommands(failure.id).map((line) => commandLine(line, name))),
            vodDropZone(failure, name, onStarted),
            el("p", { class: "hint" },
               "For future streams: record the chat live while the channel streams, and Velorin keeps the chat ",
               "itself, with no replay needed."));
}

// The actions that follow a failure: Retry where it can help, the chat-file way for a
// refused replay (and, folded, for other failures of a Twitch VOD). `onRetry` starts again.
export function wayForward(failure, { title, onRetry, onStarted } = {}) {
  if (failure.file !== undefined) return null;
  if (failure.kind === "temporary" && onRetry) {
    const button = el("button", { type: "button", class: "button primary",
                                  "aria-label": `Retry the analysis of ${title || "the VOD"}` }, "Retry");
    button.addEventListener("click", () => busy(button, onRetry, "Starting…"));
    return el("div", { class: "actions" }, button);
  }
  if (failure.kind === "replay-refused") return chatFileWay(failure, { title, onStarted });
  if (failure.kind === "other" && failure.id)
    return el("details", { class: "chat-file-way-folded" },
              el("summary", {}, "Analyse a chat file of this VOD instead"),
              chatFileWay(failure, { title, onStarted }));
  return null;
}

// The failures since Velorin started, oldest first; [] when they cannot be read.
export async function failedVideos() {
  try {
    const failures = await call("getFailedVideos");
    return Array.isArray(failures) ? failures : [];
  } catch {
    return [];
  }
}
