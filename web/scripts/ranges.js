// The ranges of an analysed VOD as the results pages show and export them: offsets read
// from the stored form ("0h12m5s"), addresses that open the VOD at a moment, and the export
// texts (CSV, a chapter list, download command lines), saved as files through the browser.
import { clock, parseLength, twitchTime } from "/scripts/time_text.js";

// A Twitch video id is digits only; anything else never reaches an address or a command.
export function isVideoId(id) {
  return typeof id === "string" && /^\d+$/.test(id);
}

export function vodUrl(videoId) {
  return `https://www.twitch.tv/videos/${videoId}`;
}

// The VOD opened at a moment.
export function vodUrlAt(videoId, seconds) {
  return `${vodUrl(videoId)}?t=${twitchTime(seconds)}`;
}

// The ranges of a getVideoResults answer as a list, category by category in the answer's
// order and each category's ranges in stored order: {category, start, end} in seconds,
// with the stored texts. A category without a results file (an empty record) has none;
// a line that does not read as offsets is left out.
export function rangeList(results) {
  const ranges = [];
  for (const [category, entries] of Object.entries(results ?? {})) {
    if (!Array.isArray(entries)) continue;
    for (const entry of entries) {
      const start = parseLength(entry.start);
      const end = parseLength(entry.end);
      if (start === null || end === null) continue;
      ranges.push({ category, start, end, startText: entry.start, endText: entry.end });
    }
  }
  return ranges;
}

// By time, then by category: the order of chapters and cuts.
function chronological(ranges) {
  return [...ranges].sort((a, b) => a.start - b.start || a.end - b.end ||
                                    (a.category < b.category ? -1 : a.category > b.category ? 1 : 0));
}

function csvField(text) {
  return /[",\r\n]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

export const CSV_HEADER = "category,start,end,start_seconds,end_seconds,length_seconds,url";

// One line per range, in the order of `ranges`, after the header line.
export function rangesCsv(videoId, ranges) {
  const lines = [CSV_HEADER];
  for (const range of ranges) {
    lines.push([csvField(range.category), range.startText, range.endText, range.start, range.end,
                range.end - range.start, vodUrlAt(videoId, range.start)].join(","));
  }
  return `${lines.join("\n")}\n`;
}

// "H:MM:SS <category>", one line per range, by time, after a "0:00:00 Start" line (a
// chapter list starts at 0:00) unless a range starts there itself.
export function chapterList(ranges) {
  const ordered = chronological(ranges);
  const lines = ordered.map((range) => `${clock(range.start)} ${range.category}\n`);
  if (!ordered.length || ordered[0].start > 0) lines.unshift(`${clock(0)} Start\n`);
  return lines.join("");
}

// The sections to cut, by time: each range widened by `padding` seconds on both sides, but
// not before the VOD's start nor (when the length is known) after its end; sections that
// overlap become one.
export function paddedSections(ranges, padding, duration = null) {
  const sections = [];
  for (const range of chronological(ranges)) {
    const start = Math.max(0, range.start - padding);
    const end = duration === null ? range.end + padding : Math.min(duration, range.end + padding);
    const last = sections[sections.length - 1];
    if (last && start <= last.end) last.end = Math.max(last.end, end);
    else sections.push({ start, end });
  }
  return sections;
}

// One download command line per padded section, each saving to a file of its own named by
// the VOD and the section.
export function downloadCommands(videoId, ranges, padding, duration = null) {
  return paddedSections(ranges, padding, duration).map(({ start, end }) =>
    `yt-dlp --download-sections "*${clock(start)}-${clock(end)}" ` +
    `-o "vod-${videoId}-${twitchTime(start)}-${twitchTime(end)}.%(ext)s" ${vodUrl(videoId)}\n`).join("");
}

// Saves a text as a file through the browser's download.
export function saveText(fileName, text, type = "text/plain") {
  const url = URL.createObjectURL(new Blob([text], { type: `${type};charset=utf-8` }));
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}
