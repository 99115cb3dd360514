// The sandbox as a new user first meets it, in a real browser: the first start welcomes the
// user on the channels page, names the three channels and what to try first, lists the live
// channel as recording from the start, as it says, and goes when closed; the next start has
// no welcome. The badge explains itself on hover and on focus, and keeps whole: on the top
// bar's one line at 1024 px while the live channel records, and on a 360 px screen, where
// nothing scrolls sideways.
// Screenshots of each state go to the folder given.
//
// Usage: node sandbox_welcome.test.mjs PROGRAM SCRIPT_TOOL SCREENSHOT_FOLDER
import { execFileSync } from "node:child_process";
import { writeFile } from "node:fs/promises";
import {
  Session, assert, assertAccessible, join, screenshot, waitForConnection, withTimeout,
} from "./support.mjs";

const [program, scriptTool, screenshots] = process.argv.slice(2);
const world = JSON.parse(execFileSync(scriptTool, { encoding: "utf8" }));
const preloaded = world.channels.find((channel) => channel.id === world.preloaded);
const others = world.channels.filter((channel) => channel.id !== world.preloaded).map((channel) => channel.name);
const session = new Session();

async function startSandbox(folder) {
  const velorin = session.start(program, ["--sandbox"], folder);
  const [, url] = await velorin.waitFor(/(http:\/\/127\.0\.0\.1:\d+\/\S+)/, "the start page address");
  return { velorin, home: new URL("/templates/home.html", url).href };
}

try {
  const folder = await session.folder();
  await writeFile(join(folder, "config", "services.ini"), "[ui]\nwindow = none\n");
  let { velorin, home } = await startSandbox(folder);
  const page = await session.page();
  await page.goto(home);
  await waitForConnection(page);

  // 1. The welcome names the three channels and what to try first.
  const welcome = page.getByRole("region", { name: "Welcome to the sandbox" });
  await welcome.waitFor();
  const words = await welcome.textContent();
  for (const name of [preloaded.name, ...others]) assert.ok(words.includes(name), `${name} in: ${words}`);
  assert.ok(words.includes(`Try first: open ${preloaded.name} and analyse its newest VOD`), words);
  assert.ok(words.includes(`“${preloaded.videos[0].title}”`), words);
  assert.match(words, new RegExp(`Live now: ${preloaded.name} is live for about five minutes`));
  const livePage = welcome.getByRole("link", { name: `the live page of ${preloaded.name}` });
  assert.equal(await livePage.getAttribute("href"), `/templates/live.html?channel=${preloaded.id}`);
  await page.locator(".channel-card").first().waitFor({ timeout: 30000 });
  // What it says holds from the start: the channel's live chat is recording, not offline.
  // (The watcher's next poll would be a minute later.)
  const watched = page.locator(`#watched .live-item[data-channel-id="${preloaded.id}"]`);
  await watched.getByText("recording", { exact: true }).waitFor({ timeout: 15000 });
  await assertAccessible(page, "the sandbox's home with the welcome");
  await screenshot(page, screenshots, "sandbox-welcome");

  // 2. The badge explains itself on hover and on focus.
  const explained = page.getByRole("tooltip");
  assert.equal(await explained.isVisible(), false);
  await page.locator("#sandbox-badge").hover();
  assert.match(await explained.textContent(), /simulated\s+Twitch services/);
  assert.equal(await explained.isVisible(), true);
  await page.mouse.move(5, 600);
  assert.equal(await explained.isVisible(), false);
  await page.locator("#sandbox-badge").focus();
  assert.equal(await explained.isVisible(), true);
  assert.equal(await page.locator("#sandbox-badge").getAttribute("aria-describedby"), "sandbox-explained");
  await screenshot(page, screenshots, "sandbox-badge-explained");

  // 3. At 1024 px, with the navigation naming the recording: the brand, the links, the badge
  // and the connection share one line.
  await page.locator("#sandbox-badge").blur();
  await page.setViewportSize({ width: 1024, height: 700 });
  await page.locator("#nav-live").filter({ hasText: `Recording ${preloaded.name}` }).waitFor({ timeout: 20000 });
  const bar = await page.evaluate(() => [".brand", ".nav-links a", "#sandbox-badge", "#connection"]
    .flatMap((css) => [...document.querySelectorAll(css)])
    .map((element) => ({ text: element.textContent.trim(), top: element.getBoundingClientRect().top,
                         bottom: element.getBoundingClientRect().bottom })));
  assert.ok(Math.max(...bar.map((box) => box.top)) < Math.min(...bar.map((box) => box.bottom)),
            `the top bar takes more than one line at 1024 px: ${JSON.stringify(bar)}`);
  await screenshot(page, screenshots, "sandbox-recording-1024");

  // At 360 px: no sideways scroll, the badge on one line and whole.
  await page.setViewportSize({ width: 360, height: 740 });
  const sizes = await page.evaluate(() => {
    const badge = document.getElementById("sandbox-badge");
    return { page: document.documentElement.scrollWidth, window: document.documentElement.clientWidth,
             badge: badge.getBoundingClientRect(), text: badge.scrollWidth,
             line: parseFloat(getComputedStyle(badge).lineHeight) || 20 };
  });
  assert.ok(sizes.page <= sizes.window, JSON.stringify(sizes));
  assert.ok(sizes.badge.right <= sizes.window && sizes.badge.width >= sizes.text, JSON.stringify(sizes));
  assert.ok(sizes.badge.height < 2 * sizes.line, `the badge wraps: ${JSON.stringify(sizes)}`);
  await screenshot(page, screenshots, "sandbox-narrow");
  await page.setViewportSize({ width: 1024, height: 700 });

  // 4. Closed, the welcome goes and stays gone on this page's next visit.
  await welcome.getByRole("button", { name: "Close the welcome" }).click();
  assert.equal(await welcome.count(), 0);
  await page.reload();
  await waitForConnection(page);
  await page.locator(".channel-card").first().waitFor({ timeout: 30000 });
  assert.equal(await welcome.count(), 0);

  // 5. The next start is no first start: no welcome, also in a fresh browser.
  // The live stream keeps the program recording once its page is closed; Ctrl-C ends it.
  await page.close();
  await velorin.waitFor(/keeps running while it records live chat/, "the program recording on");
  velorin.process.kill("SIGINT");
  assert.equal(await withTimeout(velorin.exited, 30000, "the end of the sandbox"), 0);
  ({ velorin, home } = await startSandbox(folder));
  const again = await session.page();
  await again.goto(home);
  await waitForConnection(again);
  await again.locator(".channel-card").first().waitFor({ timeout: 30000 });
  assert.equal(await again.getByRole("region", { name: "Welcome to the sandbox" }).count(), 0);
  console.log("sandbox welcome test passed");
} finally {
  await session.close();
}
