// Times as the pages write and read them: clocks, moments of the day, and Twitch's length and
// offset texts ("3h8m33s"), which the stored ranges use too.

function parts(seconds) {
  const whole = Math.max(0, Math.floor(seconds));
  return [Math.floor(whole / 3600), Math.floor((whole % 3600) / 60), whole % 60];
}

const pad = (n) => String(n).padStart(2, "0");

// "H:MM:SS", the form that chapter lists and cutting tools take.
export function clock(seconds) {
  const [h, m, s] = parts(seconds);
  return `${h}:${pad(m)}:${pad(s)}`;
}

// "M:SS" under an hour, else "H:MM:SS": progress and lengths in running text.
export function shortClock(seconds) {
  const [h, m, s] = parts(seconds);
  return h ? clock(seconds) : `${m}:${pad(s)}`;
}

// "2026-12-18 09:54" in this computer's time zone, the date in the form the pages give a VOD's
// date; null when `when` (a Date, or a text or number a Date takes) is no moment.
export function dateTime(when) {
  const time = new Date(when);
  if (Number.isNaN(time.getTime())) return null;
  return `${time.getFullYear()}-${pad(time.getMonth() + 1)}-${pad(time.getDate())} ` +
         `${pad(time.getHours())}:${pad(time.getMinutes())}`;
}

// "1h2m3s": the form of Twitch's time parameter (and of the stored offsets).
export function twitchTime(seconds) {
  const [h, m, s] = parts(seconds);
  return `${h}h${m}m${s}s`;
}

// Seconds of a Twitch length or offset text ("3h8m33s", "45m0s", "30s", "0h12m5s"), or null.
export function parseLength(text) {
  const trimmed = String(text ?? "").trim();
  const found = /^(?:(\d+)h)?(?:(\d+)m)?(?:(\d+)s)?$/.exec(trimmed);
  if (!found || !trimmed) return null;
  return Number(found[1] ?? 0) * 3600 + Number(found[2] ?? 0) * 60 + Number(found[3] ?? 0);
}

// Twitch's length text as a short clock ("3:08:33"); "" when it has none.
export function formatLength(text) {
  const seconds = parseLength(text);
  return seconds === null ? "" : shortClock(seconds);
}
