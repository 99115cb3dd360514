// The sandbox in a real browser, as a new user meets it: `velorin --sandbox`, started in a
// folder with its own config/ and data/, shows the start page with the sandbox badge and
// goes on to the channels; home lists the preloaded channel; its channel page shows its
// categories, emote pictures and VODs; the user analyses the newest VOD and opens its
// results, which hold every burst of that VOD's script within the detector's lead-in before
// it, and nothing over its near-misses. Afterwards the folder's own config/ and data/ are
// byte for byte as they were. Every page is scanned for accessibility and saved as a
// screenshot.
//
// Usage: node sandbox_journey.test.mjs PROGRAM SCRIPT_TOOL SCREENSHOT_FOLDER
import { execFileSync } from "node:child_process";
import { mkdir, readdir, readFile, stat, writeFile } from "node:fs/promises";
import {
  Session, assert, assertAccessible, freePort, join, picturesLoaded, screenshot, waitForConnection, withTimeout,
} from "./support.mjs";

const [program, scriptTool, screenshots] = process.argv.slice(2);
const BADGE = "sandbox: simulated Twitch data";
// The longest lead-in the detector puts before a burst.
const LONGEST_LEAD_IN = 20;

// Every file under `folder` (but for sandbox/) with its mode and bytes.
async function snapshot(folder, prefix = "") {
  const files = {};
  for (const entry of await readdir(join(folder, prefix), { withFileTypes: true })) {
    const name = join(prefix, entry.name);
    if (name === "sandbox") continue;
    const mode = (await stat(join(folder, name))).mode;
    if (entry.isDirectory()) {
      files[name] = `folder ${mode}`;
      Object.assign(files, await snapshot(folder, name));
    } else {
      files[name] = `${mode} ${(await readFile(join(folder, name))).toString("base64")}`;
    }
  }
  return files;
}

function seconds(clock) {
  const [, h, m, s] = clock.match(/^(\d+):(\d\d):(\d\d)$/);
  return Number(h) * 3600 + Number(m) * 60 + Number(s);
}

// The ranges a results page shows for one category (start and end as "H:MM:SS" each)
// against the VOD's script for the category's mood. Gives the number of bursts.
function checkAgainstScript(shown, moments, category) {
  const found = shown.map(([start, end]) => ({ start: seconds(start), end: seconds(end) }));
  let bursts = 0;
  for (const moment of moments.filter((m) => m.mood === category && m.kind !== "stray message")) {
    const from = moment.start;
    const to = moment.start + moment.length;
    if (!moment.highlight) {
      assert.ok(!found.some((r) => r.start <= to && r.end >= from),
                `${category}: the ${moment.kind} at ${from}s was found in ${JSON.stringify(shown)}`);
      continue;
    }
    bursts += 1;
    assert.ok(found.some((r) => r.start <= from && from - r.start <= LONGEST_LEAD_IN
                                && r.end >= from && r.end <= to),
              `${category}: the burst at ${from}s (${moment.length}s) is not in ${JSON.stringify(shown)}`);
  }
  assert.equal(found.length, bursts, `${category}: ${JSON.stringify(shown)}`);
  return bursts;
}

const world = JSON.parse(execFileSync(scriptTool, { encoding: "utf8" }));
const preloaded = world.channels.find((channel) => channel.id === world.preloaded);
const newest = preloaded.videos[0];
const session = new Session();

try {
  const folder = await session.folder();
  const port = await freePort();
  await writeFile(join(folder, "config", "services.ini"), `[ui]\nwindow = none\nport = ${port}\n`);
  await writeFile(join(folder, "config", "config.ini"), "[settings]\nclient_id = mine\nsecret = s\n");
  await mkdir(join(folder, "data", "channels", "Someone", "42", "laugh"), { recursive: true });
  await writeFile(join(folder, "data", "channels", "Someone", "42", "laugh", "timestamps.txt"),
                  "0h1m0s-0h1m20s\n");
  const before = await snapshot(folder);

  const velorin = session.start(program, ["--sandbox"], folder);
  const [, url] = await velorin.waitFor(/(http:\/\/127\.0\.0\.1:\d+\/\S+)/, "the start page address");
  assert.equal(url, `http://127.0.0.1:${port}/templates/index.html`);
  assert.match(velorin.output, new RegExp(`^${BADGE}`));
  const page = await session.page();

  // 1. The start page, with the badge, goes on by itself: the sandbox has its credentials.
  // The page's calls are held back until the start page has been looked at.
  const held = [];
  let release = null;
  await page.routeWebSocket(/\/bridge$/, (socket) => {
    const upstream = socket.connectToServer();
    socket.onMessage((message) => (release ? upstream.send(message) : held.push(() => upstream.send(message))));
  });
  await page.goto(url);
  const badge = page.locator("#nav-status #sandbox-badge");
  assert.equal(await badge.textContent(), BADGE);
  await waitForConnection(page);
  await screenshot(page, screenshots, "sandbox-start");
  release = true;
  for (const send of held.splice(0)) send();
  await page.waitForURL(/\/templates\/home\.html$/, { timeout: 30000 });

  // 2. Home shows the preloaded channel with its two categories, and the badge.
  const card = page.locator(".channel-card", { hasText: preloaded.name });
  await card.waitFor();
  assert.match(await card.textContent(), /2 categories/);
  assert.equal(await page.locator(".channel-card").count(), 1);
  assert.equal(await badge.textContent(), BADGE);
  await picturesLoaded(page, ".channel-card img");
  await assertAccessible(page, "the sandbox's home");
  await screenshot(page, screenshots, "sandbox-home");

  // 3. The channel page: its categories, the emote pictures and the VODs with thumbnails.
  await card.getByRole("link", { name: preloaded.name }).click();
  await page.waitForURL(new RegExp(`/templates/channel\\.html\\?id=${preloaded.id}$`));
  for (const [type, emotes] of Object.entries(world.categories)) {
    const category = page.locator(`.category[data-type="${type}"]`);
    await category.waitFor();
    assert.deepEqual((await category.locator(".chip").allTextContents()).sort(), [...emotes].sort());
  }
  const vods = page.locator(".vod");
  await vods.first().waitFor({ timeout: 30000 });
  assert.deepEqual(await vods.evaluateAll((cards) => cards.map((card) => card.dataset.videoId)),
                   preloaded.videos.map((video) => video.id));
  assert.equal(await picturesLoaded(page, ".vod img"), preloaded.videos.length);
  assert.ok(await picturesLoaded(page, "#catalogue img") >= 10, "the catalogue shows emote pictures");
  assert.equal(await badge.textContent(), BADGE);
  await assertAccessible(page, "the sandbox's channel page");
  await screenshot(page, screenshots, "sandbox-channel");

  // 4. Analyse the newest VOD; its card says when it is done.
  const vod = page.locator(`.vod[data-video-id="${newest.id}"]`);
  assert.match(await vod.textContent(), /Not analysed/);
  await vod.getByRole("button", { name: `Analyse: ${newest.title}`, exact: true }).click();
  await vod.locator(".badge.good", { hasText: /^Analysed/ }).waitFor({ timeout: 90000 });
  await screenshot(page, screenshots, "sandbox-channel-analysed");

  // 5. Its results, against the script.
  await vod.getByRole("link", { name: "See the results" }).click();
  await page.waitForURL(/\/templates\/results\.html\?/);
  await page.getByRole("heading", { name: newest.title, level: 1 }).waitFor();
  let bursts = 0;
  for (const category of Object.keys(world.categories)) {
    await page.locator(`#range-tables [data-category="${category}"]`).waitFor();
    const shown = await page.locator(`table.ranges[data-category="${category}"] tbody tr`)
      .evaluateAll((rows) => rows.map((row) => [row.cells[0].textContent, row.cells[1].textContent]));
    bursts += checkAgainstScript(shown, newest.moments, category);
  }
  assert.ok(bursts > 0, "the newest VOD's script has no burst in the preloaded categories");
  // The timeline shows the chat and a curve for each category.
  await page.locator("#activity-chart canvas").first().waitFor();
  const curves = await page.locator("#series-toggles label").allTextContents();
  assert.deepEqual(curves.map((text) => text.split(" (")[0]).sort(),
                   ["All chat", ...Object.keys(world.categories)].sort());
  assert.equal(await badge.textContent(), BADGE);
  await assertAccessible(page, "the sandbox's results page");
  await screenshot(page, screenshots, "sandbox-results");

  // Once its last page is closed the program keeps recording the sandbox's live stream, as the
  // welcome says; Ctrl-C ends it. The user's own folders are untouched.
  await page.close();
  await velorin.waitFor(/keeps running while it records live chat/, "the program recording on");
  velorin.process.kill("SIGINT");
  assert.equal(await withTimeout(velorin.exited, 30000, "end of the program at Ctrl-C"), 0);
  assert.deepEqual(await snapshot(folder), before);
  console.log(`sandbox journey passed: ${bursts} bursts found`);
} finally {
  await session.close();
}
