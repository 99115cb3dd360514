// The live chat in a real browser, as a user meets it in the sandbox (its live stream run
// five times faster): the home page lists MossyKettle as recorded and the navigation says
// that it records; on the channel page the user turns "Record live chat" off and on again;
// on the live page a range appears in stream time (clear of the hint above the ranges), the
// user copies it and allows notifications from the button; the stream ends, its VOD is found
// and the page links to its results, saying when the stream started in the form of the
// VOD's date. The chart's curves, as drawn, stay inside the plot, and its counts, read with
// its keyboard cursor, are those of the VOD's results page. Each page is scanned for
// accessibility and saved as a screenshot.
//
// Usage: node live_page.test.mjs PROGRAM SCRIPT_TOOL SCREENSHOT_FOLDER
import { execFileSync } from "node:child_process";
import { writeFile } from "node:fs/promises";
import {
  Session, assert, assertAccessible, gapBetween, join, screenshot, waitForConnection,
} from "./support.mjs";

const [program, scriptTool, screenshots] = process.argv.slice(2);
const world = JSON.parse(execFileSync(scriptTool, { encoding: "utf8" }));
const live = world.channels.find((channel) => channel.id === world.preloaded);
const RANGE = /^(\d+):(\d\d):(\d\d)-(\d+):(\d\d):(\d\d) (laughter|hype)$/;
const session = new Session();

// How far below the plot's top each curve of the chart is drawn, in canvas pixels: for each
// series of the legend, the first row of the plot area with a pixel of the curve's colour as
// it shows over the page (null when the curve shows nowhere).
async function curveTops(chart) {
  return chart.evaluate((container) => {
    const canvas = container.querySelector("canvas");
    const plot = container.querySelector(".u-over");
    const scale = canvas.width / canvas.getBoundingClientRect().width;
    const [left, top, width, height] = [plot.offsetLeft, plot.offsetTop, plot.offsetWidth, plot.offsetHeight]
      .map((value) => Math.round(value * scale));
    const pixels = canvas.getContext("2d").getImageData(left, top, width, height).data;
    // The canvas is transparent: what shows is its pixels over the card's background.
    const colour = (element) => getComputedStyle(element).backgroundColor.match(/[\d.]+/g).map(Number);
    let behind = container;
    while ((colour(behind)[3] ?? 1) === 0) behind = behind.parentElement;
    const background = colour(behind);
    for (let index = 0; index < pixels.length; index += 4) {
      const alpha = pixels[index + 3] / 255;
      for (let channel = 0; channel < 3; ++channel)
        pixels[index + channel] = pixels[index + channel] * alpha + background[channel] * (1 - alpha);
    }
    const tops = {};
    for (const row of container.querySelectorAll(".u-legend .u-series")) {
      const marker = row.querySelector(".u-marker");
      if (!marker) continue;
      const [r, g, b] = getComputedStyle(marker).borderColor.match(/\d+/g).map(Number);
      let first = null;
      for (let index = 0; index < pixels.length && first === null; index += 4) {
        if (Math.hypot(pixels[index] - r, pixels[index + 1] - g, pixels[index + 2] - b) < 40)
          first = Math.floor(index / 4 / width);
      }
      tops[row.querySelector(".u-label").textContent] = first;
    }
    return tops;
  });
}

// Every curve shows, and none reaches the plot's top: nothing is cut off there.
async function assertCurvesInside(chart, what) {
  const tops = await curveTops(chart);
  for (const name of ["All chat", "laughter", "hype"])
    assert.ok(tops[name] !== null && tops[name] > 2, `${what}: ${name} is drawn from row ${tops[name]} of the plot`);
}

// The chart's counts as its keyboard cursor tells them, bucket by bucket from its start:
// {time: {series: count}}.
async function countsByKeyboard(page, chart, cursor) {
  await chart.focus();
  await page.keyboard.press("Home");
  const counts = {};
  for (;;) {
    const [time, words] = (await cursor.textContent()).split(/: (.*)/);
    if (time in counts) return counts;
    counts[time] = Object.fromEntries(words.split(", ").map((part) => {
      const [, name, count] = part.match(/^(.*) (\d+)$/);
      return [name, Number(count)];
    }));
    await page.keyboard.press("ArrowRight");
  }
}

try {
  const folder = await session.folder();
  await writeFile(join(folder, "config", "services.ini"), "[ui]\nwindow = none\n[sandbox]\nlive_speed = 5\n");
  const velorin = session.start(program, ["--sandbox"], folder);
  const [, url] = await velorin.waitFor(/(http:\/\/127\.0\.0\.1:\d+\/\S+)/, "the start page address");
  const origin = new URL(url).origin;
  const page = await session.page();
  await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin });
  const notifications = [];
  await page.exposeFunction("sawNotification", (title, body) => notifications.push({ title, body }));
  await page.addInitScript(() => {
    // Headless chromium neither asks nor shows: until the page asks, the user has not
    // answered; the answer is the one the test gives the browser; the test reads what the
    // page asks to show.
    const Real = window.Notification;
    let answer = "default";
    window.Notification = class extends EventTarget {
      static get permission() { return answer; }
      static async requestPermission() {
        answer = await Real.requestPermission();
        return answer;
      }
      constructor(title, options) {
        super();
        window.sawNotification(title, options?.body ?? "");
      }
      close() {}
    };
  });

  // 1. Home: the recorded channel, and the navigation says what records.
  await page.goto(new URL("/templates/home.html", url).href);
  await waitForConnection(page);
  const watched = page.locator(`#watched .live-item[data-channel-id="${live.id}"]`);
  await watched.getByText("recording", { exact: true }).waitFor({ timeout: 30000 });
  await page.locator("#nav-live", { hasText: `Recording ${live.name}` }).waitFor({ timeout: 30000 });
  await page.locator(".channel-card").first().waitFor({ timeout: 30000 });
  await assertAccessible(page, "home with the recorded channel");
  await screenshot(page, screenshots, "live-home");

  // 2. The channel page: "Record live chat" is on; off, then on again.
  await page.goto(new URL(`/templates/channel.html?id=${live.id}`, url).href);
  await waitForConnection(page);
  const toggle = page.getByRole("switch", { name: "Record live chat" });
  await page.locator("#live-switch").waitFor({ timeout: 30000 });
  assert.equal(await toggle.isChecked(), true);
  await toggle.uncheck();
  await page.locator(".notice", { hasText: `no longer records the live chat of ${live.name}` }).waitFor();
  await page.locator("#record-live-state", { hasText: "Off" }).waitFor({ timeout: 15000 });
  assert.equal(await toggle.isChecked(), false);
  await toggle.check();
  await page.locator(".notice", { hasText: `records the live chat of ${live.name} whenever it is live` }).waitFor();
  assert.equal(await toggle.isChecked(), true);
  await page.getByRole("link", { name: "Open the live page" }).waitFor({ timeout: 30000 });
  await assertAccessible(page, "the channel page with Record live chat");
  await screenshot(page, screenshots, "live-channel-switch");

  // 3. The live page: notifications from the button, a range in stream time, copied.
  await page.getByRole("link", { name: "Open the live page" }).click();
  await waitForConnection(page);
  await page.getByRole("heading", { name: `${live.name}: live chat` }).waitFor();
  const allow = page.getByRole("button", { name: "Notify me when a range closes" });
  await allow.waitFor();
  // The user answers the browser's question with "Allow".
  await page.context().grantPermissions(["clipboard-read", "clipboard-write", "notifications"], { origin });
  await allow.click();
  await page.getByText("You get a notification when a range closes.").waitFor();
  const range = page.locator("#live-ranges .live-range").first();
  await range.waitFor({ timeout: 60000 });
  const hintGap = await gapBetween(page, "#live-ranges-heading + .hint", "#live-ranges");
  assert.ok(hintGap >= 8, `the ranges are ${hintGap} px below their hint`);
  const text = await range.locator(".range-text").textContent();
  const found = text.match(RANGE);
  assert.ok(found, text);
  assert.ok(Number(found[4]) * 3600 + Number(found[5]) * 60 + Number(found[6]) <= 300, text);
  assert.equal(await range.getByRole("link").getAttribute("href"), `https://www.twitch.tv/${live.name.toLowerCase()}`);
  assert.equal(await range.getByRole("button", { name: `Copy ${text}` }).textContent(), "Copy");
  await range.getByRole("button", { name: `Copy ${text}` }).click();
  await page.locator(".notice", { hasText: `Copied ${text}` }).waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), text);
  assert.match(await page.locator("#live-messages").textContent(), /^\d[\d,]*$/);
  const liveChart = page.locator("#live-chart");
  await liveChart.locator("canvas").first().waitFor();
  await assertCurvesInside(liveChart, "while recording");
  await assertAccessible(page, "the live page while recording");
  await screenshot(page, screenshots, "live-page-recording");

  // 4. The stream ends (five minutes of its time); its VOD is found and its results open.
  const results = page.getByRole("link", { name: "see the VOD's results" });
  await results.waitFor({ timeout: 90000 });
  assert.ok(notifications.some((shown) => shown.title.startsWith(`${live.name}: `) && RANGE.test(shown.body.replace("A range closed: ", ""))),
            JSON.stringify(notifications));
  assert.match(await page.locator("#stream-state").textContent(), /done/);
  // When the stream started, written as the pages write a VOD's date, with the time of day.
  assert.equal(await page.locator("#live-time-label").textContent(), "Started");
  assert.match(await page.locator("#live-time").textContent(), /^\d{4}-\d\d-\d\d \d\d:\d\d$/);
  await assertAccessible(page, "the live page after the stream");
  await assertCurvesInside(liveChart, "after the stream");
  await screenshot(page, screenshots, "live-page-vod-found");
  const liveCounts = await countsByKeyboard(page, liveChart, page.locator("#live-chart-cursor"));
  await results.click();
  await page.locator("#ranges-panel table.ranges").first().waitFor({ timeout: 30000 });
  await screenshot(page, screenshots, "live-vod-results");
  assert.match(await page.locator("#vod-date").textContent(), /^\d{4}-\d\d-\d\d$/);
  // The live chart counted what the VOD's results count, bucket by bucket.
  const vodCounts = await countsByKeyboard(page, page.locator("#activity-chart"), page.locator("#chart-cursor"));
  const times = Object.keys(vodCounts).filter((time) => time in liveCounts);
  assert.ok(times.length >= 25, `${times.length} buckets on both charts`);
  for (const time of times) assert.deepEqual(liveCounts[time], vodCounts[time], `the counts at ${time}`);
  assert.ok(Math.max(...times.map((time) => vodCounts[time].hype)) > 0);
  console.log("live page test passed");
} finally {
  await session.close();
}
