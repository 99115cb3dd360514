// A refused chat replay and a deleted VOD in a real browser, in the sandbox, where the
// preloaded channel has one VOD of each: Twitch lists both, but refuses the first one's chat
// replay as it refuses every replay to applications today, and no longer has the second.
// Each analysis ends with its own words on the channel page, no smaller than the way forward
// below them, and in its notice; a command copied keeps its place as the page says so; the
// refused VOD's card breaks no word of its commands and stretches no other card; the running
// analyses page keeps both failures listed (clear of the hint above them) with title, time
// and reason, the refused one with the downloaders' commands for that VOD and a drop zone; a
// chat file dropped there is analysed as that VOD: its failure then shows as solved, with the
// way to the results in place of the commands, and the notice that says so leaves the list
// clear in a 1024 px window; the VOD's card on the channel page shows its range.
//
// Usage: node refused_replay.test.mjs PROGRAM SCRIPT_TOOL SCREENSHOT_FOLDER
import { execFileSync } from "node:child_process";
import { writeFile } from "node:fs/promises";
import {
  LARGE, SMALL, Session, assert, assertAccessible, freePort, gapBetween, join, laughingChat, screenshot,
  waitForConnection,
} from "./support.mjs";

const [program, scriptTool, screenshots] = process.argv.slice(2);

const world = JSON.parse(execFileSync(scriptTool, { encoding: "utf8" }));
const channel = world.channels.find((candidate) => candidate.id === world.preloaded);
const refused = channel.videos.find((video) => video.refused);
const deleted = channel.videos.find((video) => video.deleted);
assert.ok(refused && deleted, "the sandbox's preloaded channel has a refused replay and a deleted VOD");
const REFUSED_WORDS = "Twitch no longer gives this VOD's chat to applications.";
const GONE_WORDS = "This VOD no longer exists on Twitch";
const commands = [
  `chatdownload --id ${refused.id} -o ${refused.id}.json`,
  `chat_downloader https://www.twitch.tv/videos/${refused.id} --output ${refused.id}.json`,
];

// Drops a file with this content on the element, as a file dragged from the desktop.
async function dropFile(page, selector, name, content) {
  await page.locator(selector).evaluate((zone, [fileName, text]) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([text], fileName, { type: "application/json" }));
    for (const type of ["dragover", "drop"])
      zone.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
  }, [name, content]);
}

const session = new Session();
try {
  const folder = await session.folder();
  const port = await freePort();
  await writeFile(join(folder, "config", "services.ini"), `[ui]\nwindow = none\nport = ${port}\n`);
  const velorin = session.start(program, ["--sandbox"], folder);
  await velorin.waitFor(/http:\/\/127\.0\.0\.1:\d+\//, "the start page address");
  const origin = `http://127.0.0.1:${port}`;
  const page = await session.page();
  await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin });

  // 1. The channel page: each analysis ends with its own words on its VOD's card.
  await page.goto(`${origin}/templates/channel.html?id=${channel.id}`);
  await waitForConnection(page);
  const refusedCard = page.locator(`.vod[data-video-id="${refused.id}"]`);
  const deletedCard = page.locator(`.vod[data-video-id="${deleted.id}"]`);
  await refusedCard.waitFor({ timeout: 30000 });

  await refusedCard.getByRole("button", { name: `Analyse: ${refused.title}`, exact: true }).click();
  await refusedCard.locator(".badge.bad", { hasText: "Failed" }).waitFor({ timeout: 30000 });
  assert.equal(await refusedCard.locator(".failure-words").textContent(), REFUSED_WORDS);
  assert.deepEqual(await refusedCard.locator(".command code").allTextContents(), commands);
  await refusedCard.locator(".vod-drop").waitFor();
  assert.match(await refusedCard.textContent(), /For future streams: record the chat live/);
  // The reason reads first: the way forward's words are no larger than it in the card.
  const sizes = await refusedCard.evaluate((card) => [".failure-words", ".chat-file-way > p"].map((css) =>
    parseFloat(getComputedStyle(card.querySelector(css)).fontSize)));
  assert.ok(sizes[1] <= sizes[0], `the reason at ${sizes[0]} px, the way forward at ${sizes[1]} px`);
  const notice = page.locator('#notices .notice[data-kind="bad"]', { hasText: refused.title });
  assert.equal(await notice.locator("p").first().textContent(),
               `Twitch no longer gives the chat of "${refused.title}" of ${channel.name} to applications.`);
  // No id in the notice: it names the VOD and the channel.
  assert.ok(!(await notice.textContent()).includes(refused.id));
  assert.match(velorin.output, new RegExp(`Analysis of video ${refused.id} "${refused.title}" failed with status 404`));

  // The commands copy at a click; the command keeps its place and size as "Copied" shows.
  const copied = refusedCard.locator(".command code").nth(1);
  // Its box in the page (the click may scroll the window).
  const place = () => copied.evaluate((code) => {
    const box = code.getBoundingClientRect();
    return { left: box.left + scrollX, top: box.top + scrollY, width: box.width, height: box.height };
  });
  const before = await place();
  await refusedCard.getByRole("button", { name: `Copy the chat-downloader command for ${refused.title}` }).click();
  await refusedCard.locator(".copy-status", { hasText: "Copied" }).waitFor();
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), commands[1]);
  assert.deepEqual(await place(), before, "the copied command's box");
  await screenshot(page, screenshots, "refused-replay-channel");

  // At every window width no word of a command is broken across lines, and the other cards
  // keep to their own content: no empty space between a card's date and its state.
  for (const size of [LARGE, { width: 1280, height: 800 }, SMALL]) {
    await page.setViewportSize(size);
    const layout = await page.locator("#vods").evaluate((list) => ({
      // The words of the commands that a line break cuts in two.
      brokenWords: [...list.querySelectorAll(".command code")].flatMap((code) => {
        // The text node and offset of a place in the command's text; an end lies at the end
        // of a node, a start at the beginning of the next one.
        const place = (offset, end) => {
          const walker = document.createTreeWalker(code, NodeFilter.SHOW_TEXT);
          let seen = 0;
          for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            if (end ? offset <= seen + node.length : offset < seen + node.length) return [node, offset - seen];
            seen += node.length;
          }
          return null;
        };
        const broken = [];
        let at = 0;
        for (const word of code.textContent.split(" ")) {
          const range = document.createRange();
          range.setStart(...place(at, false));
          range.setEnd(...place(at + word.length, true));
          if (new Set([...range.getClientRects()].map((rect) => Math.round(rect.top))).size > 1) broken.push(word);
          at += word.length + 1;
        }
        return broken;
      }),
      emptySpace: Object.fromEntries([...list.querySelectorAll(".vod")].map((card) => [
        card.dataset.videoId,
        Math.round(card.querySelector(".state").getBoundingClientRect().top -
                   card.querySelector(".meta").getBoundingClientRect().bottom)])),
    }));
    await screenshot(page, screenshots, `refused-replay-channel-${size.width}`);
    const what = `the channel page at ${size.width} px`;
    assert.deepEqual(layout.brokenWords, [], `${what}: words of the commands broken across lines`);
    assert.ok(Object.values(layout.emptySpace).every((space) => space < 40), `${what}: ${JSON.stringify(layout.emptySpace)}`);
  }

  await deletedCard.getByRole("button", { name: `Analyse: ${deleted.title}`, exact: true }).click();
  await deletedCard.locator(".badge.bad", { hasText: "Failed" }).waitFor({ timeout: 30000 });
  assert.match(await deletedCard.locator(".failure-words").textContent(), new RegExp(`^${GONE_WORDS}`));
  assert.equal(await deletedCard.locator(".command, .vod-drop, button").count(), 0,
               "a deleted VOD offers neither a retry nor a chat download");
  await page.locator('#notices .notice[data-kind="bad"]', { hasText: `${GONE_WORDS}.` }).waitFor();
  await assertAccessible(page, "the channel page with failed analyses");

  // 2. The running analyses page keeps both failures, with title, time and reason, and the
  // way forward of the refused one.
  await page.goto(`${origin}/templates/processing.html`);
  const refusedItem = page.locator(`.failure[data-video-id="${refused.id}"]`);
  const deletedItem = page.locator(`.failure[data-video-id="${deleted.id}"]`);
  await refusedItem.waitFor({ timeout: 15000 });
  assert.equal(await refusedItem.locator("h3").textContent(), refused.title);
  assert.equal(await refusedItem.locator(".reason").textContent(), REFUSED_WORDS);
  assert.match(await refusedItem.locator(".meta").textContent(), new RegExp(`^${channel.name} · \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d$`));
  assert.deepEqual(await refusedItem.locator(".command code").allTextContents(), commands);
  assert.equal(await deletedItem.locator("h3").textContent(), deleted.title);
  assert.match(await deletedItem.locator(".reason").textContent(), new RegExp(`^${GONE_WORDS}`));
  assert.equal(await deletedItem.getByRole("button").count(), 0);
  const hintGap = await gapBetween(page, "#failures-section > .hint", "#failures");
  assert.ok(hintGap >= 8, `the failures are ${hintGap} px below their hint`);
  await assertAccessible(page, "the running analyses page with failures");
  await screenshot(page, screenshots, "refused-replay-analyses");

  // 3. A chat file dropped there is analysed as the refused VOD.
  const emote = world.categories.laughter[0];
  await refusedItem.locator(".vod-drop").scrollIntoViewIfNeeded();
  await dropFile(page, `.failure[data-video-id="${refused.id}"] .vod-drop`, "chat.json",
                 laughingChat(new Date("2026-12-01T18:00:00Z"), emote, 600));
  const row = page.locator(`.job[data-video-id="${refused.id}"]`);
  await row.locator(".badge.good", { hasText: "Analysed" }).waitFor({ timeout: 30000 });
  await row.getByRole("link", { name: "See the results" }).waitFor();
  // The pointer on the notice keeps it open while the user reads the page.
  const analysed = page.locator('#notices .notice[data-kind="good"]', { hasText: "Analysed" });
  await analysed.hover();
  // The refused VOD's failure stays listed as solved, with the way to its results instead of
  // the downloaders' commands; the deleted one stays as it was.
  await refusedItem.locator(".badge.good", { hasText: "Solved" }).waitFor({ timeout: 15000 });
  assert.equal(await refusedItem.locator(".reason").textContent(), "Analysed from the chat file chat.json.");
  assert.equal(await refusedItem.locator(".command, .vod-drop").count(), 0);
  const solvedResults = refusedItem.getByRole("link", { name: `See the results of ${refused.title}` });
  assert.match(await solvedResults.getAttribute("href"), new RegExp(`^/templates/results\\.html\\?.*video=${refused.id}`));
  assert.equal(await page.locator(".failure").count(), 2);
  assert.match(await deletedItem.locator(".reason").textContent(), new RegExp(`^${GONE_WORDS}`));
  // Scrolled to its end, the list lies clear of the notice in a 1024 px window.
  await page.keyboard.press("End");
  await page.waitForFunction(() => scrollY + innerHeight >= document.documentElement.scrollHeight - 1);
  const overlaps = await page.evaluate(() => {
    const notice = document.querySelector('#notices .notice[data-kind="good"]').getBoundingClientRect();
    return [...document.querySelectorAll(".failure, .failure a, .failure button")].filter((element) => {
      const box = element.getBoundingClientRect();
      return box.left < notice.right && notice.left < box.right && box.top < notice.bottom && notice.top < box.bottom;
    }).map((element) => element.textContent.slice(0, 60));
  });
  assert.deepEqual(overlaps, [], "what the notice covers");
  await analysed.waitFor();
  await assertAccessible(page, "the running analyses page with a solved failure");
  await screenshot(page, screenshots, "refused-replay-dropped");
  await page.mouse.move(0, 0);
  await solvedResults.click();
  await page.locator("#ranges-panel table.ranges").first().waitFor({ timeout: 30000 });

  // 4. The channel page shows the VOD analysed, with its one range.
  await page.goto(`${origin}/templates/channel.html?id=${channel.id}`);
  await refusedCard.locator(".badge.good", { hasText: "Analysed: 1 range" }).waitFor({ timeout: 30000 });
  assert.match(await deletedCard.locator(".failure-words").textContent(), new RegExp(`^${GONE_WORDS}`));
} finally {
  await session.close();
}
