// The channels page as a person works it, in a real browser, against the real program and
// the fake Twitch world: its blocks stand equally far apart; the question before a removal
// sits no lower in its dialog than a card's text in the card; "Remove selected" is disabled
// once nothing is ticked, the search shows one message at a time and checks a login name's
// form before asking Twitch; the channel found is shown whole at every window width, its
// description never squeezed into a column of words nor run under the add button.
// Screenshots of each state go to the folder given.
//
// Usage: node home_page.test.mjs PROGRAM FAKE_TWITCH_WORLD SCREENSHOT_FOLDER
import { writeFile } from "node:fs/promises";
import {
  LARGE, SMALL, Session, assert, assertAccessible, gapBetween, join, screenshot, waitForConnection,
} from "./support.mjs";

const [program, world, screenshots] = process.argv.slice(2);
const session = new Session();

try {
  const folder = await session.folder();
  await session.twitch(world, folder);
  await writeFile(join(folder, "config", "config.ini"), "[settings]\nclient_id = fakeclientid\nsecret = fakesecret\n");
  await writeFile(join(folder, "config", "channels.ini"), "[111]\n[222]\n");
  const velorin = await session.program(program, folder);
  const page = await session.page();
  await page.goto(new URL("/templates/home.html", velorin.url).href);
  await waitForConnection(page);
  await page.locator(".channel-card").nth(1).waitFor({ timeout: 30000 });

  // 0. The page's blocks stand equally far apart.
  await page.locator("#live-card").waitFor();
  const gaps = [await gapBetween(page, ".page-head", "#live-card"), await gapBetween(page, "#live-card", ".columns")];
  assert.equal(gaps[1], gaps[0], `the gaps between the blocks: ${gaps}`);

  // 1. After a removal nothing is ticked, so "Remove selected" is disabled.
  const remove = page.getByRole("button", { name: "Remove selected" });
  assert.equal(await remove.isDisabled(), true);
  await page.getByLabel("Select QuietGarden").check();
  assert.equal(await remove.isDisabled(), false);
  await remove.click();
  // The question sits no further from the dialog's top than from its sides, as in a card.
  const margins = await page.getByRole("dialog").evaluate((dialog) => {
    const [outer, question] = [dialog, dialog.querySelector("p")].map((element) => element.getBoundingClientRect());
    return [Math.round(question.top - outer.top), Math.round(question.left - outer.left)];
  });
  assert.ok(margins[0] <= margins[1], `the question's top and left margins: ${margins}`);
  await screenshot(page, screenshots, "home-remove-question");
  await page.getByRole("dialog").getByRole("button", { name: "Remove the channel" }).click();
  await page.locator(".channel-card", { hasText: "QuietGarden" }).waitFor({ state: "detached" });
  assert.equal(await remove.isDisabled(), true);

  // 2. A name that cannot be a login is refused in the page, with the rule; a failed search
  // and an empty one each show their own message alone.
  const login = page.getByLabel("Twitch login name");
  const fieldWords = page.locator("#search-name-error");
  const searchWords = page.locator("#search-result .error");
  for (const name of ["quiet garden", "garden!", "abc"]) {
    await login.fill(name);
    await login.press("Enter");
    assert.equal(await fieldWords.textContent(),
                 "A Twitch login name has 4 to 25 letters, digits or underscores: no spaces and no other signs.", name);
    assert.equal(await searchWords.count(), 0, name);
  }
  await assertAccessible(page, "home with a refused login name");
  await screenshot(page, screenshots, "home-login-refused");
  await login.fill("nosuchchannel");
  assert.equal(await fieldWords.isVisible(), false, "the rule goes once the name keeps it");
  await login.press("Enter");
  await searchWords.waitFor();
  assert.match(await searchWords.textContent(), /No Twitch channel is called "nosuchchannel"/);
  await login.fill("");
  await login.press("Enter");
  assert.equal(await fieldWords.textContent(), "Enter the channel's Twitch login name.");
  assert.equal(await searchWords.count(), 0);
  assert.equal(await page.locator("#search-result").textContent(), "");

  // 3. The channel found, at each window width: its picture, name, description and button
  // each in a box of their own, the description in lines of several words.
  await login.fill("velostreamer");
  await login.press("Enter");
  const found = page.locator("#search-result .search-result");
  await found.getByRole("button", { name: "Already added" }).waitFor();
  for (const size of [LARGE, { width: 1280, height: 800 }, SMALL]) {
    await page.setViewportSize(size);
    const layout = await found.evaluate((card) => {
      const box = (element) => element.getBoundingClientRect();
      const parts = [card.querySelector("img"), card.querySelector("strong"), card.querySelector("p"),
                     card.querySelector("button")];
      const overlaps = [];
      for (const [i, a] of parts.entries()) {
        for (const b of parts.slice(i + 1)) {
          const [p, q] = [box(a), box(b)];
          if (p.left < q.right && q.left < p.right && p.top < q.bottom && q.top < p.bottom)
            overlaps.push(`${a.tagName} ${b.tagName}`);
        }
      }
      const text = card.querySelector("p");
      const lineHeight = parseFloat(getComputedStyle(text).lineHeight);
      return { overlaps, lines: Math.round(box(text).height / lineHeight),
               words: text.textContent.split(" ").length, overflow: text.scrollWidth > text.clientWidth,
               inside: parts.every((part) => box(part).right <= box(card).right) };
    });
    const what = `the channel found at ${size.width} px`;
    assert.deepEqual(layout.overlaps, [], what);
    assert.ok(layout.lines <= Math.ceil(layout.words / 3), `${what}: ${layout.lines} lines of ${layout.words} words`);
    assert.equal(layout.overflow, false, what);
    assert.equal(layout.inside, true, what);
    await screenshot(page, screenshots, `home-search-result-${size.width}`);
  }
  console.log("home page test passed");
} finally {
  await session.close();
}
