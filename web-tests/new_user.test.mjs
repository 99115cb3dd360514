// The journey of a new user, in a real browser, against the real program pointed at the
// fake Twitch world: the start page's form, home, searching and adding a channel, its
// channel page, a category made from the catalogue, analysing a VOD, its progress moving on
// the running analyses page, the result, the link to the results; removing a channel; and
// coming back after a restart. Every page is scanned
// for accessibility and saved as screenshots at 1024x700 and 1920x1080.
//
// Usage: node new_user.test.mjs PROGRAM FAKE_TWITCH_WORLD SCREENSHOT_FOLDER
import { readFile } from "node:fs/promises";
import {
  LARGE, Session, assert, assertAccessible, fileMode, join, screenshot, waitForConnection,
} from "./support.mjs";

const [program, world, screenshots] = process.argv.slice(2);
const session = new Session();

// The text of one figure of an analysis's row on the running analyses page.
async function figure(row, term) {
  return row.locator(".progress-figures div", { hasText: term }).locator("dd").textContent();
}

async function waitForFigure(page, videoId, term, value) {
  await page.waitForFunction(([id, wanted, name]) => {
    const row = document.querySelector(`.job[data-video-id="${id}"]`);
    const item = [...(row?.querySelectorAll(".progress-figures div") ?? [])]
      .find((div) => div.querySelector("dt").textContent === name);
    return item?.querySelector("dd").textContent === wanted;
  }, [videoId, value, term], { timeout: 30000 });
}

try {
  const folder = await session.folder();
  const twitch = await session.twitch(world, folder);
  const velorin = await session.program(program, folder);
  const page = await session.page();

  // 1. The start page's form; the credentials are stored for their owner alone.
  await page.goto(velorin.url);
  await waitForConnection(page);
  await page.getByLabel("Client ID").fill("fakeclientid");
  await page.getByLabel("Client secret").fill("fakesecret");
  assert.equal(await page.getByLabel("Client secret").getAttribute("type"), "password");
  await assertAccessible(page, "the start page");
  await screenshot(page, screenshots, "start-first-start");
  await page.getByRole("button", { name: "Save and connect" }).click();

  // 2. Home.
  await page.waitForURL(/\/templates\/home\.html$/);
  assert.equal(await fileMode(join(folder, "config", "config.ini")), 0o600);
  await page.getByText("No channels yet").waitFor();
  await assertAccessible(page, "home without channels");

  // 3. Search a channel and add it.
  await page.getByLabel("Twitch login name").fill("velostreamer");
  await page.getByLabel("Twitch login name").press("Enter");
  await page.getByText("Speedruns, marathons and a chat that laughs a lot.").waitFor();
  await screenshot(page, screenshots, "home-search-result");
  await page.getByRole("button", { name: "Add channel" }).click();
  const card = page.locator(".channel-card", { hasText: "VeloStreamer" });
  await card.waitFor();
  assert.match(await card.textContent(), /0 categories/);
  await assertAccessible(page, "home with a channel");
  await screenshot(page, screenshots, "home");

  // 4. Its channel page.
  await card.getByRole("link", { name: "VeloStreamer" }).click();
  await page.waitForURL(/\/templates\/channel\.html\?id=111$/);
  await page.locator('.vod[data-video-id="1003"]').waitFor();
  const kekw = page.getByRole("button", { name: "KEKW", exact: true });
  await kekw.waitFor();

  // 5. A category made from the catalogue.
  await page.getByLabel("Name", { exact: true }).fill("Laugh");
  await kekw.click();
  await page.getByLabel("Filter").fill("lul");
  await page.getByRole("button", { name: "OMEGALUL", exact: true }).click();
  await page.getByRole("button", { name: "LULW", exact: true }).click();
  assert.equal(await page.getByRole("button", { name: "KEKW", exact: true }).count(), 0);
  await page.getByLabel("Filter").fill("");
  assert.equal(await kekw.getAttribute("aria-pressed"), "true");
  await page.getByRole("button", { name: "Create the category" }).click();
  const category = page.locator('.category[data-type="laugh"]');
  await category.waitFor();
  assert.deepEqual(await category.locator(".chip").allTextContents(), ["KEKW", "LULW", "OMEGALUL"]);
  await assertAccessible(page, "the channel page");
  await screenshot(page, screenshots, "channel");

  // 6. Analyse a VOD.
  const vod = page.locator('.vod[data-video-id="1003"]');
  await vod.getByRole("button", { name: /^Analyse/ }).click();
  await vod.locator(".badge.running").waitFor();

  // 7. The running analyses page: progress that moves, then the result.
  await page.getByRole("link", { name: "Running analyses", exact: true }).click();
  await page.waitForURL(/processing\.html$/);
  const row = page.locator('.job[data-video-id="1003"]');
  await waitForFigure(page, "1003", "Comments read", "15");
  assert.equal(await figure(row, "Into the VOD"), "1:38 of 3:08:33");
  await assertAccessible(page, "the running analyses page");
  await screenshot(page, screenshots, "processing-running");
  await twitch.tell("pages 1003 1");
  await waitForFigure(page, "1003", "Comments read", "25");
  assert.equal(await figure(row, "Into the VOD"), "9:30 of 3:08:33");
  await twitch.tell("pages 1003 4");
  await row.locator(".badge.good").waitFor({ timeout: 30000 });
  assert.match(await row.textContent(), /Successfully clipped the video: Any% world record attempts/);
  await page.locator('.notice[data-kind="good"]').waitFor();
  await assertAccessible(page, "the running analyses page with a finished analysis");
  await screenshot(page, screenshots, "processing-finished");

  // 8. The link to the results.
  await row.getByRole("link", { name: "See the results" }).click();
  await page.waitForURL(/results\.html\?channel=111&name=VeloStreamer&video=1003$/);
  await page.getByRole("heading", { name: "Any% world record attempts" }).waitFor();
  const ranges = page.locator('table.ranges[data-category="laugh"] tbody tr');
  await ranges.first().waitFor();
  assert.deepEqual(await ranges.evaluateAll((rows) => rows.map((row) => `${row.cells[0].textContent} – ${row.cells[1].textContent}`)),
                   ["0:00:50 – 0:01:07", "0:09:50 – 0:10:07", "1:59:50 – 2:00:07"]);
  await assertAccessible(page, "the results page");
  await screenshot(page, screenshots, "results");

  // Back on the channel page the VOD counts as analysed.
  await page.goto(new URL("/templates/channel.html?id=111", velorin.url).href);
  await page.locator('.vod[data-video-id="1003"] .badge.good', { hasText: "Analysed: 3 ranges" }).waitFor();
  await screenshot(page, screenshots, "channel-analysed");

  // Removing a channel, after a confirmation that can be declined with the keyboard.
  await page.getByRole("link", { name: "Channels", exact: true }).click();
  await page.getByLabel("Twitch login name").fill("quietgarden");
  await page.getByLabel("Twitch login name").press("Enter");
  await page.getByRole("button", { name: "Add channel" }).click();
  await page.getByLabel("Select QuietGarden").check();
  await page.getByRole("button", { name: "Remove selected" }).click();
  await page.keyboard.press("Escape");
  assert.equal(await page.locator(".channel-card").count(), 2);
  await page.getByRole("button", { name: "Remove selected" }).click();
  await screenshot(page, screenshots, "home-remove-confirmation");
  await page.getByRole("dialog").getByRole("button", { name: "Remove the channel" }).click();
  await page.waitForFunction(() => document.querySelectorAll(".channel-card").length === 1);
  assert.doesNotMatch(await readFile(join(folder, "config", "channels.ini"), "utf8"), /\[222\]/);

  // Every page at the large size.
  const large = await session.page(LARGE);
  for (const [name, path, ready] of [
    ["home", "/templates/home.html", ".channel-card"],
    ["channel", "/templates/channel.html?id=111", ".vod .badge.good"],
    ["processing", "/templates/processing.html", "#jobs .empty"],
    ["results", "/templates/results.html?channel=111&name=VeloStreamer&video=1003", "table.ranges"],
  ]) {
    await large.goto(new URL(path, velorin.url).href);
    await large.locator(ready).first().waitFor();
    await screenshot(large, screenshots, `${name}-1920x1080`);
  }

  // Started again, the program lets the returning user straight through to the channels.
  velorin.child.stop();
  await velorin.child.exited;
  const again = await session.program(program, folder);
  const returning = await session.page();
  await returning.goto(again.url);
  await returning.waitForURL(/home\.html$/, { timeout: 30000 });
  await returning.locator(".channel-card", { hasText: "1 category" }).waitFor();
  console.log("new user journey passed");
} finally {
  await session.close();
}
