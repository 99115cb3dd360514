// Running analyses as a person follows them, in a real browser, against the real program and
// the fake Twitch world: the figures say what they count, a replay whose connection breaks
// says that it is read again and which attempt this is, a finished analysis reads
// "Analysed" beside the program's own message, and notices name the VOD and the channel;
// information closes by itself, errors stay, at most three of them, with "Dismiss all".
// Screenshots of each state go to the folder given.
//
// Usage: node analyses_page.test.mjs PROGRAM FAKE_TWITCH_WORLD SCREENSHOT_FOLDER
import { writeFile } from "node:fs/promises";
import {
  LARGE, Session, assert, assertAccessible, join, screenshot, waitForConnection,
} from "./support.mjs";

const [program, world, screenshots] = process.argv.slice(2);
const session = new Session();

const VODS = { 1001: "Marathon day 1", 1002: "Chill chat Sunday", 1003: "Any% world record attempts" };

try {
  const folder = await session.folder();
  const twitch = await session.twitch(world, folder);
  await writeFile(join(folder, "config", "config.ini"), "[settings]\nclient_id = fakeclientid\nsecret = fakesecret\n");
  await writeFile(join(folder, "config", "channels.ini"), "[111]\nlaugh = KEKW\n");
  const velorin = await session.program(program, folder);
  const page = await session.page(LARGE);
  await page.goto(new URL("/templates/channel.html?id=111", velorin.url).href);
  await waitForConnection(page);
  await page.locator('.vod[data-video-id="1001"]').waitFor({ timeout: 30000 });

  // 1. Information closes by itself: the notice of a new category goes after a few seconds.
  await page.getByLabel("Name", { exact: true }).fill("hype");
  await page.getByRole("button", { name: "Create the category" }).click();
  const created = page.locator(".notice", { hasText: "Created the category hype." });
  await created.waitFor();
  await created.waitFor({ state: "detached", timeout: 30000 });

  // 2. Errors stay, three at most, with "Dismiss all".
  const errors = page.locator('.notice[data-kind="bad"]');
  // A VOD whose analysis failed in a way that a retry may mend offers "Retry" instead.
  const analyse = (id, again) => page.locator(`.vod[data-video-id="${id}"]`)
    .getByRole("button", { name: again ? `Retry the analysis of ${VODS[id]}` : `Analyse: ${VODS[id]}`, exact: true })
    .click();
  for (const [round, id] of ["1001", "1002", "1003", "1001"].entries()) {
    await twitch.tell(`fail ${id} 500`);
    await analyse(id, round === 3);
    await page.locator(`.vod[data-video-id="${id}"] .badge`, { hasText: "Failed" })
      .waitFor({ timeout: 30000 });
    await page.waitForFunction((count) => document.querySelectorAll('.notice[data-kind="bad"]').length === count,
                               Math.min(round + 1, 3), { timeout: 30000 });
  }
  assert.equal(await errors.count(), 3);
  await assertAccessible(page, "the channel page with three errors");
  await screenshot(page, screenshots, "notices-errors");
  await page.getByRole("button", { name: "Dismiss all" }).click();
  assert.equal(await errors.count(), 0);
  assert.equal(await page.getByRole("button", { name: "Dismiss all" }).count(), 0);

  // 3. The running analyses page: what each figure counts, and a broken connection said.
  await page.getByRole("link", { name: "Running analyses", exact: true }).click();
  await page.waitForURL(/processing\.html$/);
  await page.getByText("No analysis is running.").waitFor();
  await page.evaluate(() => import("/bridge.js").then(({ call }) => call("clipVideo", 111, "1003")));
  const row = page.locator('.job[data-video-id="1003"]');
  await row.locator(".progress-figures").waitFor({ timeout: 30000 });
  assert.deepEqual(await row.locator(".progress-figures dt").allTextContents(),
                   ["Into the VOD", "Comments read", "Comments per second", "Time left"]);
  await twitch.tell("drop 1003");
  await row.getByText("connection lost; reading again from the start, attempt 2 of 4").waitFor({ timeout: 30000 });
  await assertAccessible(page, "the running analyses page after a broken connection");
  await screenshot(page, screenshots, "processing-connection-lost");

  // 4. The analysis goes on and ends: "Analysed", the program's message, a notice naming the
  // VOD and its channel, which closes by itself.
  await twitch.tell("pages 1003 100");
  await row.locator(".badge.good", { hasText: "Analysed" }).waitFor({ timeout: 30000 });
  assert.match(await row.textContent(), /Successfully clipped the video: Any% world record attempts/);
  assert.equal(await row.getByText("connection lost").count(), 0);
  const done = page.locator('.notice[data-kind="good"]');
  await done.waitFor();
  assert.match(await done.locator("p").first().textContent(), /^Analysed "Any% world record attempts" of VeloStreamer\.$/);
  await screenshot(page, screenshots, "processing-analysed");
  await done.waitFor({ state: "detached", timeout: 30000 });
  console.log("analyses page test passed");
} finally {
  await session.close();
}
