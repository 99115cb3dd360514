// The results pages in a real browser, against the real program and the fake Twitch world:
// a VOD with known bursts is analysed, then
//   - its results page shows the expected ranges, draws the curves and the bands (inside
//     the plot, also after zoom and pan), opens the VOD at the right moment from a band, a
//     point of the chart, the keyboard's cursor and an "open" link (the navigation is
//     caught, never followed), copies a range from a "Copy" button, and saves the exact CSV,
//     chapter list and download commands (overlapping sections merged; a bad padding
//     refused);
//   - on a long VOD seen whole, a short range's band is still a few pixels wide;
//   - a VOD without an activity file shows its bands alone;
//   - the channel's list of analysed VODs counts the ranges and deletes a VOD's results only
//     after the user confirms.
// Screenshots of each page go to the folder given.
//
// Usage: node results_pages.test.mjs PROGRAM FAKE_TWITCH_WORLD SCREENSHOT_FOLDER
import { readFile, rm, stat, writeFile } from "node:fs/promises";

import {
  LARGE, SMALL, Session, assert, assertAccessible, join, screenshot, waitForConnection, withTimeout,
} from "./support.mjs";

const [program, world, screenshots] = process.argv.slice(2);

const VIDEO = "1004";
const CHANNEL = 333;
const NAME = "HighlightReel";
const RESULTS = `/templates/results.html?channel=${CHANNEL}&name=${NAME}&video=${VIDEO}`;
const ANALYSED = `/templates/analysed.html?channel=${CHANNEL}&name=${NAME}`;
// The category colours of the chart, in category order (hype, laugh), as RGB.
const COLOURS = { hype: [155, 108, 255], laugh: [95, 211, 141] };

const EXPECTED_CSV = [
  "category,start,end,start_seconds,end_seconds,length_seconds,url",
  "hype,0h19m50s,0h20m29s,1190,1229,39,https://www.twitch.tv/videos/1004?t=0h19m50s",
  "laugh,0h9m50s,0h10m7s,590,607,17,https://www.twitch.tv/videos/1004?t=0h9m50s",
  "laugh,0h29m50s,0h30m7s,1790,1807,17,https://www.twitch.tv/videos/1004?t=0h29m50s",
  "",
].join("\n");
const EXPECTED_CHAPTERS = "0:00:00 Start\n0:09:50 laugh\n0:19:50 hype\n0:29:50 laugh\n";
const URL_1004 = "https://www.twitch.tv/videos/1004";
const EXPECTED_COMMANDS = [
  `yt-dlp --download-sections "*0:09:35-0:10:22" -o "vod-1004-0h9m35s-0h10m22s.%(ext)s" ${URL_1004}`,
  `yt-dlp --download-sections "*0:19:35-0:20:44" -o "vod-1004-0h19m35s-0h20m44s.%(ext)s" ${URL_1004}`,
  `yt-dlp --download-sections "*0:29:35-0:30:22" -o "vod-1004-0h29m35s-0h30m22s.%(ext)s" ${URL_1004}`,
  "",
].join("\n");
// Padded by 290 seconds the hype and the second laugh overlap: one section.
const MERGED_COMMANDS = [
  `yt-dlp --download-sections "*0:05:00-0:14:57" -o "vod-1004-0h5m0s-0h14m57s.%(ext)s" ${URL_1004}`,
  `yt-dlp --download-sections "*0:15:00-0:34:57" -o "vod-1004-0h15m0s-0h34m57s.%(ext)s" ${URL_1004}`,
  "",
].join("\n");

// Counts the chart's pixels of a colour: drawn solid (curves) or see-through (bands).
async function pixelsOf(page, rgb) {
  return page.evaluate(([r, g, b]) => {
    const canvas = document.querySelector("#activity-chart canvas");
    const { data, width } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
    const near = (i, slack) => Math.abs(data[i] - r) < slack && Math.abs(data[i + 1] - g) < slack &&
                               Math.abs(data[i + 2] - b) < slack;
    let solid = 0;
    let bands = 0;
    const bandColumns = new Set();
    for (let i = 0; i < data.length; i += 4) {
      if (data[i + 3] > 240 && near(i, 12)) solid += 1;
      // A band is see-through, also where the all-chat curve's light fill lies over it.
      else if (data[i + 3] > 40 && data[i + 3] < 120 && near(i, 40)) {
        bands += 1;
        bandColumns.add((i / 4) % width);
      }
    }
    return { solid, bands, columns: [...bandColumns].sort((a, b) => a - b) };
  }, rgb);
}

// Runs `action` and gives the Twitch address that it opened (caught, never loaded).
async function opened(context, action) {
  let listener;
  const caught = new Promise((resolve) => {
    listener = (request) => {
      if (request.url().startsWith("https://www.twitch.tv/")) resolve(request.url());
    };
    context.on("request", listener);
  });
  await action();
  try {
    return await withTimeout(caught, 10000, "the Twitch address");
  } finally {
    context.off("request", listener);
  }
}

async function savedText(page, button) {
  const [download] = await Promise.all([page.waitForEvent("download"), button.click()]);
  return readFile(await download.path(), "utf8");
}

const session = new Session();
try {
  const folder = await session.folder();
  const twitch = await session.twitch(world, folder);
  await writeFile(join(folder, "config", "config.ini"), "[settings]\nclient_id = fakeclientid\nsecret = fakesecret\n");
  await writeFile(join(folder, "config", "channels.ini"), "[333]\nhype = reelHype\nlaugh = KEKW\n[111]\nlaugh = KEKW\n");
  const velorin = await session.program(program, folder);
  const origin = new URL(velorin.url).origin;

  const page = await session.page(LARGE);
  const context = page.context();
  await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin });
  await context.route("https://www.twitch.tv/**",
                      (route) => route.fulfill({ status: 200, contentType: "text/html", body: "<title>Twitch</title>" }));

  // Analyse the VOD (and a second one whose activity file is then removed).
  await page.goto(velorin.url);
  await page.waitForURL(/home\.html/, { timeout: 30000 });
  await waitForConnection(page);
  for (const [channel, video] of [[CHANNEL, VIDEO], [CHANNEL, "1005"], [111, "1003"]]) {
    await twitch.tell(`pages ${video} 100`);
    await page.evaluate(([id, vod]) => import("/bridge.js").then(({ call }) => call("clipVideo", id, vod)),
                        [channel, video]);
  }
  await withTimeout((async () => {
    for (;;) {
      const listed = await page.evaluate(([name]) => import("/bridge.js").then(async ({ call }) =>
        (await call("getProcessingVideos")).length === 0
          ? [...await call("getUserVideos", name), ...await call("getUserVideos", "VeloStreamer")] : []), [NAME]);
      if (listed.length === 3) return;
      await page.waitForTimeout(200);
    }
  })(), 60000, "the end of the analyses");
  await rm(join(folder, "data", "channels", NAME, "1005", "activity.json"));

  // One VOD's results.
  await page.goto(origin + RESULTS);
  await page.locator("table.ranges").first().waitFor();
  assert.equal(await page.locator("#results-heading").textContent(), "Speedrun highlights");
  assert.equal(await page.locator("#vod-length").textContent(), "0:45:00");
  assert.equal(await page.locator("#vod-link").getAttribute("href"), "https://www.twitch.tv/videos/1004");
  const rows = async (category) => page.locator(`table.ranges[data-category="${category}"] tbody tr`)
    .evaluateAll((trs) => trs.map((tr) => [...tr.querySelectorAll("td")].slice(0, 3).map((td) => td.textContent)));
  assert.deepEqual(await rows("laugh"), [["0:09:50", "0:10:07", "17 s"], ["0:29:50", "0:30:07", "17 s"]]);
  assert.deepEqual(await rows("hype"), [["0:19:50", "0:20:29", "39 s"]]);

  // The chart has drawn a curve and bands of each category; a hidden category loses both.
  for (const [category, rgb] of Object.entries(COLOURS)) {
    const drawn = await pixelsOf(page, rgb);
    assert.ok(drawn.solid > 20 && drawn.bands > 300, `${category} drawn: ${JSON.stringify({ ...drawn, columns: drawn.columns.length })}`);
  }
  await screenshot(page, screenshots, "results-vod");
  await page.getByLabel(/^laugh/).uncheck();
  const hidden = await pixelsOf(page, COLOURS.laugh);
  assert.equal(hidden.solid + hidden.bands, 0, "laugh hidden");
  assert.ok((await pixelsOf(page, COLOURS.hype)).bands > 300, "hype still shown");
  await page.getByLabel(/^laugh/).check();

  // A click on a band opens the VOD at the band's start.
  const canvasBox = await page.locator("#activity-chart canvas").boundingBox();
  const overBox = await page.locator("#activity-chart .u-over").boundingBox();
  const hypeColumns = (await pixelsOf(page, COLOURS.hype)).columns;
  const bandX = canvasBox.x + hypeColumns[Math.floor(hypeColumns.length / 2)];
  const middleY = overBox.y + overBox.height / 2;
  assert.equal(await opened(context, () => page.mouse.click(bandX, middleY)),
               "https://www.twitch.tv/videos/1004?t=0h19m50s");
  // A click elsewhere opens it at the moment under the pointer, as the hover shows it.
  const pointX = overBox.x + overBox.width * 0.85;
  await page.mouse.move(pointX, middleY);
  const hoverTime = await page.locator("#activity-chart .u-legend .u-series").first().locator(".u-value").textContent();
  assert.match(hoverTime, /^0:3\d:\d0$/);
  const [h, m, s] = hoverTime.split(":").map(Number);
  assert.equal(await opened(context, () => page.mouse.click(pointX, middleY)),
               `https://www.twitch.tv/videos/1004?t=${h}h${m}m${s}s`);
  // Zooming in widens the bands; the whole VOD brings them back.
  const before = (await pixelsOf(page, COLOURS.hype)).columns.length;
  await page.getByRole("button", { name: "Zoom in" }).click();
  await page.getByRole("button", { name: "Zoom in" }).click();
  const zoomed = (await pixelsOf(page, COLOURS.hype)).columns.length;
  assert.ok(zoomed > before * 2, `zoomed band ${zoomed} columns, before ${before}`);
  await page.getByRole("button", { name: "Whole VOD" }).click();
  assert.equal((await pixelsOf(page, COLOURS.hype)).columns.length, before);
  // A band panned out of the view is not drawn over the axis.
  await page.getByRole("button", { name: "Zoom in" }).click();
  await page.getByRole("button", { name: "Zoom in" }).click();
  await page.getByRole("button", { name: "Later →" }).click();
  const plotLeft = overBox.x - canvasBox.x;
  for (const [category, rgb] of Object.entries(COLOURS)) {
    const { columns } = await pixelsOf(page, rgb);
    assert.ok(columns.every((column) => column >= plotLeft), `${category} drawn left of the plot: ${columns[0]} < ${plotLeft}`);
  }
  await screenshot(page, screenshots, "results-vod-panned");
  await page.getByRole("button", { name: "Whole VOD" }).click();

  // The keyboard's cursor: the arrow keys move it a bucket, its time and counts are read out,
  // Enter opens the VOD there.
  const chart = page.getByRole("application", { name: /Chat activity over the VOD/ });
  const cursor = page.locator("#chart-cursor");
  await page.getByRole("button", { name: "Whole VOD" }).focus();
  await page.keyboard.press("Tab");
  assert.equal(await chart.evaluate((element) => element === document.activeElement), true);
  assert.equal(await cursor.textContent(), "0:00:00: all chat 0, hype 0, laugh 0");
  await page.keyboard.press("End");
  await page.keyboard.press("ArrowLeft");
  assert.match(await cursor.textContent(), /^0:44:\d0: all chat \d+, hype 0, laugh 0$/);
  await page.keyboard.press("Home");
  for (let i = 0; i < 10; ++i) await page.keyboard.press("PageDown");
  assert.match(await cursor.textContent(), /^0:45:00|^0:4\d:\d0/);
  await page.keyboard.press("Home");
  for (let i = 0; i < 60; ++i) await page.keyboard.press("ArrowRight");
  assert.equal(await cursor.textContent(), "0:10:00: all chat 9, hype 0, laugh 8");
  assert.equal(await opened(context, () => page.keyboard.press("Enter")), "https://www.twitch.tv/videos/1004?t=0h9m50s");

  // The table's links and copy buttons.
  assert.equal(await opened(context, () => page.getByRole("link", { name: "Open the VOD at 0:29:50" }).click()),
               "https://www.twitch.tv/videos/1004?t=0h29m50s");
  await page.getByRole("button", { name: "Copy 0:19:50-0:20:29" }).click();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "0:19:50-0:20:29");
  // Each copy button reads "Copy", as a button does on every page.
  assert.deepEqual([...new Set(await page.locator("table.ranges button").allTextContents())], ["Copy"]);

  // Exports.
  assert.equal(await savedText(page, page.getByRole("button", { name: "Save CSV" })), EXPECTED_CSV);
  assert.equal(await savedText(page, page.getByRole("button", { name: "Save chapter list" })), EXPECTED_CHAPTERS);
  const padding = page.getByLabel("Padding (seconds)");
  const saveCommands = page.getByRole("button", { name: "Save download commands" });
  await padding.fill("15");
  assert.equal(await savedText(page, saveCommands), EXPECTED_COMMANDS);
  await padding.fill("290");
  assert.equal(await savedText(page, saveCommands), MERGED_COMMANDS);
  // A padding that is not 0 to 3600 whole seconds is refused, with the rule, and nothing saved.
  let downloads = 0;
  page.on("download", () => ++downloads);
  for (const typed of ["-3", "2.5", "100000"]) {
    await padding.fill(typed);
    await saveCommands.click();
    assert.equal(await page.locator("#padding-error").textContent(),
                 `The padding is a whole number of seconds from 0 to 3600; "${typed}" is not.`);
    assert.equal(await padding.getAttribute("aria-invalid"), "true");
  }
  await screenshot(page, screenshots, "results-padding-refused");
  await padding.fill("3600");
  assert.equal(await page.locator("#padding-error").isVisible(), false);
  await savedText(page, saveCommands);
  assert.equal(downloads, 1, "only the good padding saved a file");
  await assertAccessible(page, "the results page");

  // A long VOD seen whole: a range of 17 s in 3 hours is still a band a few pixels wide.
  await page.goto(`${origin}/templates/results.html?channel=111&name=VeloStreamer&video=1003`);
  await page.locator("table.ranges").first().waitFor();
  const thin = await pixelsOf(page, [155, 108, 255]);
  const widths = [];
  for (const column of thin.columns) {
    // The band's solid left edge and the curves over it break its see-through columns.
    if (widths.length && column - widths[widths.length - 1].end <= 4) widths[widths.length - 1].end = column;
    else widths.push({ start: column, end: column });
  }
  assert.equal(widths.length, 3, JSON.stringify(widths));
  assert.ok(widths.every(({ start, end }) => end - start + 1 >= 6), JSON.stringify(widths));
  await screenshot(page, screenshots, "results-long-vod");

  // A VOD analysed without activity counting: bands alone.
  await page.setViewportSize(SMALL);
  await page.goto(`${origin}/templates/results.html?channel=${CHANNEL}&name=${NAME}&video=1005`);
  await page.locator("table.ranges").first().waitFor();
  assert.match(await page.locator("#timeline-hint").textContent(), /only the ranges are shown/);
  const laughOnly = await pixelsOf(page, COLOURS.laugh);
  assert.ok(laughOnly.bands > 500 && laughOnly.solid === 0, JSON.stringify({ ...laughOnly, columns: 0 }));
  await screenshot(page, screenshots, "results-vod-without-activity");

  // The channel's analysed VODs: ranges per category, and deletion after a confirmation.
  await page.setViewportSize(LARGE);
  await page.goto(origin + ANALYSED);
  const vod = page.locator(`li.analysed-vod[data-video="${VIDEO}"]`);
  await vod.waitFor();
  assert.deepEqual(await page.locator("li.analysed-vod").evaluateAll((items) => items.map((item) => item.dataset.video)),
                   ["1005", VIDEO]);  // newest first
  assert.deepEqual(await vod.locator(".range-counts li").allTextContents(), ["hype: 1 range", "laugh: 2 ranges"]);
  assert.equal(await vod.getByRole("link").getAttribute("href"), RESULTS);
  await assertAccessible(page, "the analysed VODs page");
  await screenshot(page, screenshots, "results-analysed-vods");
  await vod.getByRole("button", { name: /Delete/ }).click();
  const dialog = page.getByRole("dialog");
  assert.match(await dialog.textContent(), /Delete the results of "Speedrun highlights"\?/);
  await screenshot(page, screenshots, "results-delete-confirmation");
  await dialog.getByRole("button", { name: "Keep" }).click();
  assert.equal(await vod.count(), 1);
  await stat(join(folder, "data", "channels", NAME, VIDEO));
  await vod.getByRole("button", { name: /Delete/ }).click();
  await dialog.getByRole("button", { name: "Delete results" }).click();
  await vod.waitFor({ state: "detached" });
  await assert.rejects(stat(join(folder, "data", "channels", NAME, VIDEO)));
  await page.reload();
  await page.locator("li.analysed-vod").first().waitFor();
  assert.deepEqual(await page.locator("li.analysed-vod").evaluateAll((items) => items.map((item) => item.dataset.video)),
                   ["1005"]);
  console.log("results pages test passed");
} finally {
  await session.close();
}
