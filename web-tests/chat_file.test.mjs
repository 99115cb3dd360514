// Analysing a chat file from the channel page, in a real browser, against the real program
// pointed at the fake Twitch world: a file picked with the file chooser runs as an analysis
// and its results open from its row; a broken file dropped on the page is named with its
// fault; two files dropped at once are refused. Twitch knows nothing of the file's video. Pages are scanned for accessibility and
// saved as screenshots.
//
// Usage: node chat_file.test.mjs PROGRAM FAKE_TWITCH_WORLD SCREENSHOT_FOLDER
import { appendFile, writeFile } from "node:fs/promises";
import {
  LARGE, Session, assert, assertAccessible, join, screenshot, waitForConnection,
} from "./support.mjs";

const [program, world, screenshots] = process.argv.slice(2);
const session = new Session();

// A comment of channel 111's video 4242, `second` seconds in.
function comment(n, second, body) {
  const time = new Date(Date.UTC(2026, 11, 14, 18, 0, second)).toISOString();
  return { _id: `c${n}`, created_at: time, channel_id: "111", content_type: "video", content_id: "4242",
           content_offset_seconds: second + 0.5, commenter: { display_name: `viewer${n % 7}`, _id: String(n) },
           message: { body } };
}

// Chat that laughs at 2:00 and is calm after, saved as a chat downloader saves it, with the
// video's details after the comments.
function chatFile() {
  const comments = [];
  for (let i = 0; i < 8; ++i) comments.push(comment(comments.length, 120 + i, "KEKW"));
  for (let i = 0; i < 7; ++i) comments.push(comment(comments.length, 128 + i * 5, i % 2 ? "nice" : "what a run"));
  for (let i = 0; i < 5; ++i) comments.push(comment(comments.length, 180 + i * 20, "hello chat"));
  return JSON.stringify({
    comments,
    video: { id: "4242", title: "Saved speedrun night", created_at: "2026-12-14T18:00:00Z", length: 300 },
    streamer: { name: "VeloStreamer", id: 111 },
  });
}

try {
  const folder = await session.folder();
  await session.twitch(world, folder);
  await writeFile(join(folder, "config", "config.ini"), "[settings]\nclient_id = fakeclientid\nsecret = fakesecret\n");
  await writeFile(join(folder, "config", "channels.ini"), "[111]\nlaugh = KEKW\n");
  // The fake world's settings end in [ui]: a small upload limit joins them.
  await appendFile(join(folder, "config", "services.ini"), "upload_limit_mb = 1\n");
  const velorin = await session.program(program, folder);
  const page = await session.page();
  await page.goto(new URL("/templates/channel.html?id=111", velorin.url).href);
  await waitForConnection(page);
  await page.getByRole("heading", { name: "VeloStreamer" }).waitFor({ timeout: 30000 });

  // 1. A file picked with the file chooser.
  const picked = join(folder, "saved speedrun chat.json");
  await writeFile(picked, chatFile());
  const section = page.locator("section.chat-file");
  await section.getByRole("heading", { name: "Analyse a chat file" }).waitFor();
  await screenshot(page, screenshots, "channel-chat-file");
  const [chooser] = await Promise.all([
    page.waitForEvent("filechooser"),
    section.getByRole("button", { name: "Choose a chat file…" }).click(),
  ]);
  await chooser.setFiles(picked);
  const row = section.locator(".file-job").filter({ hasText: "saved speedrun chat.json" });
  await row.locator('[data-state="done"], .badge.good').first().waitFor({ timeout: 30000 });
  assert.match(await row.textContent(), /Successfully clipped the video: Saved speedrun night recorded on 2026-12-14/);
  await assertAccessible(page, "the channel page after a chat file's analysis");
  await screenshot(page, screenshots, "channel-chat-file-analysed");

  // 2. A broken file dropped on the page: its name and its fault, nothing else.
  const dropped = await page.evaluateHandle(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File(["{\"comments\": [tru"], "broken chat.json", { type: "application/json" }));
    return transfer;
  });
  await section.locator("#chat-file-drop").dispatchEvent("dragover", { dataTransfer: dropped });
  await section.locator("#chat-file-drop").dispatchEvent("drop", { dataTransfer: dropped });
  const broken = section.locator(".file-job").filter({ hasText: "broken chat.json" });
  await broken.locator(".badge.bad").waitFor({ timeout: 30000 });
  assert.match(await broken.textContent(), /broken chat\.json: line 1, column \d+: /);
  await screenshot(page, screenshots, "channel-chat-file-broken");

  // 3. A file over the upload limit is refused before it is read.
  const large = await page.evaluateHandle(() => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(1024 * 1024 + 1)], "huge.json"));
    return transfer;
  });
  await section.locator("#chat-file-drop").dispatchEvent("drop", { dataTransfer: large });
  const huge = section.locator(".file-job").filter({ hasText: "huge.json" });
  await huge.locator(".badge.bad").waitFor({ timeout: 30000 });
  assert.match(await huge.textContent(), /The file is larger than the limit of 1 MB/);

  // 4. Two files dropped at once: refused with what to do instead, and neither is sent.
  const rows = await section.locator(".file-job").count();
  const two = await page.evaluateHandle(() => {
    const transfer = new DataTransfer();
    for (const name of ["first chat.json", "second chat.json"])
      transfer.items.add(new File(["{\"comments\": []}"], name, { type: "application/json" }));
    return transfer;
  });
  const zone = section.locator("#chat-file-drop");
  await zone.dispatchEvent("dragover", { dataTransfer: two });
  assert.equal(await zone.getAttribute("data-dragging"), "true");
  await zone.dispatchEvent("drop", { dataTransfer: two });
  await section.getByRole("alert").filter({ hasText: "Drop one chat file at a time." }).waitFor();
  assert.equal(await zone.getAttribute("data-dragging"), null);
  assert.equal(await section.locator(".file-job").count(), rows);
  await screenshot(page, screenshots, "channel-chat-file-two-dropped");

  // 5. The results of the file, with the title, date and length it gave, without Twitch.
  await row.getByRole("link", { name: "See the results" }).click();
  await page.waitForURL(/results\.html/);
  await page.locator("table.ranges").first().waitFor({ timeout: 30000 });
  assert.equal(await page.locator("#results-heading").textContent(), "Saved speedrun night");
  assert.equal(await page.locator("#vod-length").textContent(), "0:05:00");
  assert.match(await page.locator("#vod-date").textContent(), /^2026-12-1[45]$/);
  const ranges = page.locator('table.ranges[data-category="laugh"] tbody tr');
  assert.equal(await ranges.count(), 1);
  assert.deepEqual((await ranges.first().locator("td").allTextContents()).slice(0, 2), ["0:01:50", "0:02:07"]);
  await assertAccessible(page, "the results of a chat file");
  await screenshot(page, screenshots, "results-chat-file");
  await page.setViewportSize(LARGE);
  await screenshot(page, screenshots, "results-chat-file-1920x1080");
  console.log("chat file passed");
} finally {
  await session.close();
}
