// What goes wrong, as a user meets it in a real browser, against the real program:
//   1. Twitch refuses the credentials (the fake token service answers 400);
//   2. a category name that the program refuses, shown beside its field;
//   3. cancelling a running analysis; a failed one, with its message and a retry;
//   4. Twitch unreachable, and a settings file that cannot be read (returning users).
// Each page is scanned for accessibility and saved as a screenshot.
//
// Usage: node error_paths.test.mjs PROGRAM FAKE_TWITCH_WORLD SCREENSHOT_FOLDER
import {
  LARGE, Session, assert, assertAccessible, freePort, join, screenshot, waitForConnection,
  writeServices,
} from "./support.mjs";
import { writeFile } from "node:fs/promises";

const [program, world, screenshots] = process.argv.slice(2);
const session = new Session();

async function enterCredentials(page, id, secret) {
  await page.getByLabel("Client ID").fill(id);
  await page.getByLabel("Client secret").fill(secret);
  await page.getByRole("button", { name: "Save and connect" }).click();
}

// The start page of a program in a folder of its own, for a returning user whose settings
// file holds `settings`.
async function returningUser(settings, services) {
  const folder = await session.folder();
  await writeFile(join(folder, "config", "config.ini"), settings);
  await writeServices(folder, services);
  const velorin = await session.program(program, folder);
  const page = await session.page();
  await page.goto(velorin.url);
  await waitForConnection(page);
  return page;
}

try {
  const folder = await session.folder();
  const twitch = await session.twitch(world, folder);
  const velorin = await session.program(program, folder);
  const page = await session.page();

  // 1. Credentials refused.
  await twitch.tell("token 400");
  await page.goto(velorin.url);
  await waitForConnection(page);
  await enterCredentials(page, "fakeclientid", "wrongsecret");
  const problem = page.getByRole("alert").filter({ hasText: "Twitch refused the client ID and secret" });
  await problem.waitFor();
  assert.equal(await page.getByLabel("Client ID").isVisible(), true);
  await assertAccessible(page, "the start page after refused credentials");
  await screenshot(page, screenshots, "start-credentials-refused");
  await twitch.tell("token 0");
  await enterCredentials(page, "fakeclientid", "fakesecret");
  await page.waitForURL(/home\.html$/);

  // 2. A refused category name, in words beside its field.
  await page.getByLabel("Twitch login name").fill("velostreamer");
  await page.getByRole("button", { name: "Search" }).click();
  await page.getByRole("button", { name: "Add channel" }).click();
  await page.getByRole("link", { name: "VeloStreamer" }).click();
  await page.waitForURL(/channel\.html\?id=111$/);
  const name = page.getByLabel("Name", { exact: true });
  for (const [typed, words] of [
    ["laugh/cry", 'The category name "laugh/cry" can\'t be used: it holds the character /.'],
    ["", "Give the category a name, such as laugh."],
  ]) {
    await name.fill(typed);
    await page.getByRole("button", { name: "Create the category" }).click();
    await page.locator("#category-name-error", { hasText: words }).waitFor();
    assert.equal(await name.getAttribute("aria-invalid"), "true");
  }
  await name.fill("hype");
  // A typed name is told known or unknown by the emote catalogue, which the page reads
  // beside the categories: the user types once it shows.
  await page.getByRole("button", { name: "veloHype", exact: true }).waitFor();
  await page.getByLabel("Add emotes by name").fill("veloHype PogChamp");
  await page.getByLabel("Add emotes by name").press("Enter");
  await page.locator("#typed-emotes-unknown").getByRole("button", { name: "Keep it" }).click();
  await page.getByRole("button", { name: "Create the category" }).click();
  await page.locator('.category[data-type="hype"]').waitFor();
  await name.fill("Hype");
  await page.getByRole("button", { name: "Create the category" }).click();
  await page.locator("#category-name-error", { hasText: "A category with this name exists already." }).waitFor();
  await assertAccessible(page, "the channel page with a refused name");
  await screenshot(page, screenshots, "channel-refused-name");

  // Editing the category, then deleting it after a confirmation.
  const hype = page.locator('.category[data-type="hype"]');
  await hype.getByRole("button", { name: "Edit hype" }).click();
  await page.getByRole("button", { name: "Remove PogChamp" }).click();
  await page.getByRole("button", { name: "KEKW", exact: true }).click();
  await screenshot(page, screenshots, "channel-editing");
  await page.getByRole("button", { name: "Save the changes" }).click();
  await page.waitForFunction(() => [...document.querySelectorAll('.category[data-type="hype"] .chip')]
    .map((chip) => chip.textContent).join(",") === "KEKW,veloHype");
  await page.getByLabel("Select the category hype").check();
  await page.getByRole("button", { name: "Delete selected" }).click();
  await page.getByRole("dialog").getByRole("button", { name: "Keep" }).click();
  assert.equal(await hype.count(), 1);
  await page.getByRole("button", { name: "Delete selected" }).click();
  await page.getByRole("dialog").getByRole("button", { name: "Delete" }).click();
  await page.getByText("No categories yet").waitFor();

  // 3. Cancelling a running analysis, reached through the strip of running analyses on home.
  await page.locator('.vod[data-video-id="1002"]').getByRole("button", { name: /^Analyse/ }).click();
  await page.locator('.vod[data-video-id="1002"] .badge.running').waitFor();
  await page.getByRole("link", { name: "Channels", exact: true }).click();
  const strip = page.locator("#running");
  await strip.getByText("1 analysis running:").waitFor({ timeout: 15000 });
  assert.match(await strip.textContent(), /Chill chat Sunday \(VeloStreamer\)/);
  await screenshot(page, screenshots, "home-running-strip");
  await strip.getByRole("link", { name: "See the progress" }).click();
  const row = page.locator('.job[data-video-id="1002"]');
  await row.locator(".progress-figures").waitFor({ timeout: 30000 });
  // The job gives up the page request it waits on within about a second of the cancel, so
  // the cancelling words may show only briefly: note whether the row ever shows them. The
  // next page is let through only once they showed, when the job is sure to stop: let
  // through before, it could ask for the page after it, whose wait would hold up the fake
  // replay server for the rest of the test.
  await page.evaluate(() => {
    window.sawCancelling = false;
    new MutationObserver(() => {
      const job = document.querySelector('.job[data-video-id="1002"]');
      if (job?.textContent.includes("Cancelling at the next comment…")) window.sawCancelling = true;
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  await row.getByRole("button", { name: /^Cancel/ }).click();
  // The job's end may reach the page before the answer to the cancel does; then the row goes
  // straight to "Cancelled". Either shows that the job has taken the cancel.
  await page.waitForFunction(() => window.sawCancelling ||
    document.querySelector('.job[data-video-id="1002"] .badge')?.textContent === "Cancelled");
  await twitch.tell("pages 1002 1");
  await row.locator(".badge", { hasText: "Cancelled" }).waitFor({ timeout: 30000 });
  assert.match(await row.textContent(), /Cancelled video processing for: Chill chat Sunday/);
  await assertAccessible(page, "the running analyses page with a cancelled analysis");
  await screenshot(page, screenshots, "processing-cancelled");

  // A failed analysis: its message and a retry.
  await page.goto(new URL("/templates/channel.html?id=111", velorin.url).href);
  await page.locator('.vod[data-video-id="1001"]').getByRole("button", { name: /^Analyse/ }).click();
  await page.getByRole("link", { name: "Running analyses", exact: true }).click();
  const failing = page.locator('.job[data-video-id="1001"]');
  await failing.locator(".progress-figures").waitFor({ timeout: 30000 });
  await twitch.tell("fail 1001 500");
  // It leaves the running analyses for the list of failures, which keeps it with a retry.
  const failed = page.locator('.failure[data-video-id="1001"]');
  await failed.locator(".badge", { hasText: "Failed" }).waitFor({ timeout: 30000 });
  assert.match(await failed.textContent(), /Error when processing the video, please try again\./);
  assert.match(await failed.locator(".reason").textContent(), /trying again may help/);
  await assertAccessible(page, "the running analyses page with a failed analysis");
  await screenshot(page, screenshots, "processing-failed");
  await failed.getByRole("button", { name: "Retry the analysis of Marathon day 1" }).click();
  await failing.locator(".progress-figures").waitFor({ timeout: 30000 });

  // 4. Twitch unreachable; a settings file that cannot be read.
  const closed = `http://127.0.0.1:${await freePort()}/`;
  const unreachable = await returningUser(
    "[settings]\nclient_id = fakeclientid\nsecret = fakesecret\n",
    `[services]\noauth_url = ${closed}\nhelix_url = ${closed}\n[ui]\nwindow = none\n`);
  await unreachable.getByRole("alert").filter({ hasText: "Twitch could not be reached" }).waitFor();
  await unreachable.getByRole("button", { name: "Try again" }).click();
  await unreachable.getByRole("alert").filter({ hasText: "Twitch could not be reached" }).waitFor();
  await assertAccessible(unreachable, "the start page when Twitch cannot be reached");
  await screenshot(unreachable, screenshots, "start-twitch-unreachable");

  const unreadable = await returningUser("client_id = before any section\n", "[ui]\nwindow = none\n");
  await unreadable.getByRole("alert").filter({ hasText: "Velorin cannot read its settings file" }).waitFor();
  assert.equal(await unreadable.getByLabel("Client ID").isVisible(), true);
  await screenshot(unreadable, screenshots, "start-settings-unreadable");
  await unreadable.setViewportSize(LARGE);
  await screenshot(unreadable, screenshots, "start-1920x1080");
  console.log("error paths passed");
} finally {
  await session.close();
}
