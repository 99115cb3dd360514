// A channel's page as a person works it, in a real browser, against the real program and the
// fake Twitch world: buttons that have nothing to act on are disabled, an error goes once its
// cause is gone, an emote outside the catalogue is asked about, a category's name is shown as
// fixed while it is edited and the form's button names what it does; every emote and VOD has
// a picture (a placeholder where the service has none); the keyboard reaches the recent VODs
// by a skip link and crosses the catalogue in one Tab; each "See the results" link names its
// VOD; a VOD analysed from a chat file shows a placeholder thumbnail; the categories keep a
// gap to the hint above them. Screenshots of each
// state go to the folder given.
//
// Usage: node channel_page.test.mjs PROGRAM FAKE_TWITCH_WORLD SCREENSHOT_FOLDER
import { writeFile } from "node:fs/promises";
import {
  Session, assert, assertAccessible, gapBetween, join, picturesLoaded, screenshot, waitForConnection,
} from "./support.mjs";

const [program, world, screenshots] = process.argv.slice(2);
const session = new Session();

const focusedText = (page) => page.evaluate(() => document.activeElement?.textContent.trim() ?? "");

// Presses Tab until `wanted` (a text) has the focus; gives the number of presses.
async function tabTo(page, wanted, most = 40) {
  for (let presses = 1; presses <= most; ++presses) {
    await page.keyboard.press("Tab");
    if ((await focusedText(page)) === wanted) return presses;
  }
  throw new Error(`"${wanted}" not reached within ${most} Tab presses`);
}

try {
  const folder = await session.folder();
  const twitch = await session.twitch(world, folder);
  await writeFile(join(folder, "config", "config.ini"), "[settings]\nclient_id = fakeclientid\nsecret = fakesecret\n");
  await writeFile(join(folder, "config", "channels.ini"), "[111]\nlaugh = KEKW\nold = LULW\n");
  const velorin = await session.program(program, folder);
  const page = await session.page();
  await page.goto(new URL("/templates/channel.html?id=111", velorin.url).href);
  await waitForConnection(page);
  await page.getByRole("heading", { name: "VeloStreamer" }).waitFor({ timeout: 30000 });
  await page.locator('.category[data-type="old"]').waitFor();
  const hintGap = await gapBetween(page, '[aria-labelledby="categories-heading"] > .hint', ".category-list");
  assert.ok(hintGap >= 8, `the categories are ${hintGap} px below their hint`);

  // 1. Deleting a category leaves "Delete selected" disabled: nothing is ticked any more.
  const deleteSelected = page.getByRole("button", { name: "Delete selected" });
  assert.equal(await deleteSelected.isDisabled(), true);
  await page.getByLabel("Select the category old").check();
  await deleteSelected.click();
  await page.getByRole("dialog").getByText("Delete the category old?").waitFor();
  await page.getByRole("dialog").getByRole("button", { name: "Delete" }).click();
  await page.locator('.category[data-type="old"]').waitFor({ state: "detached" });
  assert.equal(await deleteSelected.isDisabled(), true);

  // 2. A missing or taken name is said, and unsaid as soon as the name typed is fine.
  const name = page.getByLabel("Name", { exact: true });
  const create = page.getByRole("button", { name: "Create the category" });
  const nameError = page.locator("#category-name-error");
  for (const [typedName, words] of [["", "Give the category a name, such as laugh."],
                                    ["Laugh", "A category with this name exists already."]]) {
    await name.fill(typedName);
    await create.click();
    assert.equal(await nameError.textContent(), words);
    assert.equal(await name.getAttribute("aria-invalid"), "true");
    await name.fill("");
    await name.pressSequentially("cheer");
    assert.equal(await nameError.isVisible(), false);
    assert.equal(await name.getAttribute("aria-invalid"), null);
  }

  // 3. A typed emote that the catalogue does not offer is asked about; known ones go in.
  // The page reads the catalogue beside the categories: the user types once it shows.
  await page.getByRole("button", { name: "KEKW", exact: true }).waitFor();
  const typed = page.getByLabel("Add emotes by name");
  await typed.fill("KEKW NotAnEmote");
  await typed.press("Enter");
  const question = page.locator("#typed-emotes-unknown");
  assert.match(await question.textContent(), /"NotAnEmote" is not in VeloStreamer's emote catalogue\. Keep it anyway\?/);
  assert.deepEqual(await page.locator("#chosen .chip").evaluateAll((chips) => chips.map((chip) => chip.firstChild.textContent)),
                   ["KEKW"]);
  await assertAccessible(page, "the channel page asking about an unknown emote");
  await screenshot(page, screenshots, "channel-unknown-emote");
  await question.getByRole("button", { name: "Keep it" }).click();
  await typed.fill("AlsoUnknown");
  await page.getByRole("button", { name: "Create the category" }).click();
  assert.match(await question.textContent(), /"AlsoUnknown" is not in/);
  await question.getByRole("button", { name: "Leave it out" }).click();
  assert.equal(await question.isVisible(), false);
  await page.getByRole("button", { name: "Create the category" }).click();
  const cheer = page.locator('.category[data-type="cheer"]');
  await cheer.waitFor();
  assert.deepEqual(await cheer.locator(".chip").allTextContents(), ["KEKW", "NotAnEmote"]);

  // 4. Editing: the name is shown as fixed, with the reason; after saving, the form is for a
  // new category again and its button says so.
  await page.getByRole("button", { name: "Edit cheer" }).click();
  assert.equal(await name.getAttribute("readonly"), "");
  assert.equal(await page.getByText("A category's name cannot change: its results are stored under it.").isVisible(), true);
  assert.equal(await name.evaluate((input) => getComputedStyle(input).borderTopStyle), "dashed");
  await screenshot(page, screenshots, "channel-editing");
  await page.getByRole("button", { name: "Remove NotAnEmote" }).click();
  await page.getByRole("button", { name: "Save the changes" }).click();
  await page.getByRole("heading", { name: "New category" }).waitFor();
  assert.equal(await page.locator("#save-category").textContent(), "Create the category");
  assert.equal(await name.getAttribute("readonly"), null);
  assert.equal(await page.getByText("A category's name cannot change").isVisible(), false);
  assert.deepEqual(await cheer.locator(".chip").allTextContents(), ["KEKW"]);

  // 5. Every emote has a picture: a subscriber emote shows its picture from Twitch's emote
  // CDN; one whose picture is missing shows the placeholder, not two letters or a broken
  // image.
  await picturesLoaded(page, "#catalogue img");
  const subPicture = page.getByRole("button", { name: "veloLove", exact: true }).locator("img");
  assert.match(await subPicture.getAttribute("src"), /\/twitch-cdn\/emoticons\/v2\/302\/default\/dark\/1\.0$/);
  assert.equal(await subPicture.evaluate((image) => image.naturalWidth), 28);
  const sub = page.getByRole("button", { name: "veloHype", exact: true });
  assert.equal(await sub.locator("img").getAttribute("src"), "/emote-placeholder.svg");
  assert.equal(await sub.textContent(), "veloHype");

  // 6. The keyboard: the catalogue is one Tab stop with the arrow keys inside it; a skip
  // link leads past it to the recent VODs.
  await page.getByLabel("Filter").focus();
  await page.keyboard.press("Tab");
  const first = await focusedText(page);
  await page.keyboard.press("ArrowRight");
  const second = await focusedText(page);
  assert.notEqual(second, first);
  await page.keyboard.press("End");
  assert.equal(await focusedText(page), "veloLove");
  await page.keyboard.press("Tab");
  assert.equal(await focusedText(page), "Choose a chat file…");
  await page.keyboard.press("Shift+Tab");
  assert.equal(await focusedText(page), "veloLove");

  await page.reload();
  await page.locator(".vod").first().waitFor({ timeout: 30000 });
  assert.equal(await tabTo(page, "Skip to the recent VODs"), 6); // after the page's own skip link and the bar
  await page.keyboard.press("Enter");
  assert.equal(await page.evaluate(() => document.activeElement.id), "vods-section");
  assert.equal(await tabTo(page, "All analysed VODs", 1), 1);

  // 7. An analysed VOD's link to its results names the VOD.
  await twitch.tell("pages 1003 100");
  const vod = page.locator('.vod[data-video-id="1003"]');
  await vod.getByRole("button", { name: "Analyse: Any% world record attempts" }).click();
  await vod.getByRole("link", { name: "See the results of Any% world record attempts" }).waitFor({ timeout: 30000 });
  await picturesLoaded(page, ".vod img");
  await assertAccessible(page, "the channel page after its changes");
  await screenshot(page, screenshots, "channel-keyboard-and-pictures");

  // 8. A VOD analysed from a chat file: its pages show a placeholder thumbnail.
  const file = join(folder, "speedrun chat.json");
  const comments = [...Array(8).keys()].map((i) => ({
    _id: `c${i}`, created_at: "2026-12-14T18:02:00Z", channel_id: "111", content_type: "video", content_id: "4242",
    content_offset_seconds: 120 + i, commenter: { display_name: "viewer", _id: String(i) }, message: { body: "KEKW" },
  }));
  await writeFile(file, JSON.stringify({ comments, video: { id: "4242", title: "Saved night", length: 300 },
                                         streamer: { name: "VeloStreamer", id: 111 } }));
  const [chooser] = await Promise.all([page.waitForEvent("filechooser"),
                                       page.getByRole("button", { name: "Choose a chat file…" }).click()]);
  await chooser.setFiles(file);
  const fileJob = page.locator(".file-job", { hasText: "speedrun chat.json" });
  await fileJob.getByRole("link", { name: "See the results of speedrun chat.json" }).click();
  await page.getByRole("heading", { name: "Saved night", level: 1 }).waitFor();
  await picturesLoaded(page, "#vod-thumbnail");
  await page.getByRole("link", { name: "All analysed VODs of VeloStreamer" }).click();
  await page.locator('.analysed-vod[data-video="4242"]').waitFor();
  await picturesLoaded(page, ".analysed-vod img");
  await assertAccessible(page, "the analysed VODs with one from a chat file");
  await screenshot(page, screenshots, "analysed-with-chat-file");
  console.log("channel page test passed");
} finally {
  await session.close();
}
