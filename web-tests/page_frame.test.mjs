// What every page shares, in a real browser, against the real program and the fake Twitch
// world: on a narrow screen (360 and 400 px) no page scrolls sideways and the navigation
// wraps; a missing address shows a page in the same frame that says so, with the status 404
// and a way home; a restarted program serves at the same address, so an open page connects
// again by itself; once the program has ended, the banner stays and every control is disabled.
// Screenshots of each state go to the folder given.
//
// Usage: node page_frame.test.mjs PROGRAM FAKE_TWITCH_WORLD SCREENSHOT_FOLDER
import { writeFile } from "node:fs/promises";
import {
  Session, assert, assertAccessible, join, screenshot, waitForConnection, withTimeout,
} from "./support.mjs";

const [program, world, screenshots] = process.argv.slice(2);
const session = new Session();

const PAGES = {
  home: "/templates/home.html",
  channel: "/templates/channel.html?id=111",
  processing: "/templates/processing.html",
  analysed: "/templates/analysed.html?channel=111",
  live: "/templates/live.html?channel=111",
};

try {
  const folder = await session.folder();
  await session.twitch(world, folder);
  await writeFile(join(folder, "config", "config.ini"), "[settings]\nclient_id = fakeclientid\nsecret = fakesecret\n");
  await writeFile(join(folder, "config", "channels.ini"), "[111]\nlaugh = KEKW\n");
  let velorin = await session.program(program, folder);
  const origin = new URL(velorin.url).origin;

  // 1. Narrow screens: nothing wider than the window, the navigation on its own lines.
  for (const width of [360, 400]) {
    const narrow = await session.page({ width, height: 760 });
    for (const [name, path] of Object.entries(PAGES)) {
      await narrow.goto(origin + path);
      await waitForConnection(narrow);
      await narrow.locator("main h1").first().waitFor();
      await narrow.locator(".working").first().waitFor({ state: "detached", timeout: 30000 });
      const sizes = await narrow.evaluate(() => ({
        page: document.documentElement.scrollWidth,
        window: document.documentElement.clientWidth,
        links: [...document.querySelectorAll(".nav-links a, #connection")]
          .map((element) => element.getBoundingClientRect().right),
      }));
      assert.ok(sizes.page <= sizes.window, `${name} at ${width} px scrolls sideways: ${JSON.stringify(sizes)}`);
      assert.ok(sizes.links.every((right) => right <= sizes.window), `${name} at ${width} px: ${JSON.stringify(sizes)}`);
      if (width === 360) {
        await assertAccessible(narrow, `${name} at 360 px`);
        await screenshot(narrow, screenshots, `narrow-${name}`);
      }
    }
    await narrow.context().close();
  }

  // 2. A missing address: its own page in the frame of every page, and a way home from it.
  const lost = await session.page();
  const answer = await lost.goto(origin + "/templates/channels-old.html?id=111");
  assert.equal(answer.status(), 404);
  await waitForConnection(lost);
  await lost.getByRole("heading", { level: 1, name: "This page does not exist" }).waitFor();
  await assertAccessible(lost, "the page of a missing address");
  await screenshot(lost, screenshots, "not-found");
  await lost.getByRole("link", { name: "Go to your channels" }).click();
  await lost.waitForURL(/\/templates\/home\.html$/);
  await lost.getByRole("heading", { level: 1, name: "Your channels" }).waitFor();
  await lost.context().close();

  // 3. A restart: the program serves at the same address and the open page connects again.
  const page = await session.page();
  await page.goto(origin + PAGES.home);
  await waitForConnection(page);
  await page.locator(".channel-card").first().waitFor({ timeout: 30000 });
  velorin.child.stop();
  await withTimeout(velorin.child.exited, 30000, "the end of the program");
  await page.locator('#connection[data-state="reconnecting"]').waitFor();
  velorin = await session.program(program, folder);
  assert.equal(new URL(velorin.url).origin, origin);
  await waitForConnection(page);
  await page.getByLabel("Select VeloStreamer").check();
  assert.equal(await page.getByRole("button", { name: "Remove selected" }).isDisabled(), false);

  // 4. A second program started meanwhile hands over to this one and ends.
  const second = session.start(program, [], folder);
  await second.waitFor(new RegExp(`Velorin is already running at ${origin}/templates/index\\.html`));
  assert.equal(await withTimeout(second.exited, 30000, "the end of the second program"), 0);

  // 5. The program ends: the banner stays and no control can be used.
  velorin.child.stop();
  await page.locator("#ended-banner").waitFor({ state: "visible", timeout: 60000 });
  assert.equal(await page.locator("#connection").textContent(), "Velorin has ended");
  const enabled = await page.evaluate(() => [...document.querySelectorAll("main button, main input")]
    .filter((control) => !control.disabled).map((control) => control.outerHTML));
  assert.deepEqual(enabled, []);
  assert.equal(await page.getByRole("button", { name: "Search" }).isDisabled(), true);
  await assertAccessible(page, "home after the program ended");
  await screenshot(page, screenshots, "home-ended");
  console.log("page frame test passed");
} finally {
  await session.close();
}
