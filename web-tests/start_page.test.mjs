// The start page in a real browser (Debian chromium, headless):
//   1. the real program, started in a temporary folder with window = none and a fixed
//      port, serves the start page; without stored credentials it shows the form; a failing
//      call reaches the page as an error; after the page closes the program ends;
//   2. the test bridge (the program's bridge plus a test-only command) calls the page
//      function videoHandler, which every page shows as a notice.
//
// Usage: node start_page.test.mjs PROGRAM HARNESS SCREENSHOT_FOLDER
import { Session, assert, freePort, screenshot, waitForConnection, withTimeout, writeServices } from "./support.mjs";

const [program, harness, screenshots] = process.argv.slice(2);
const session = new Session();
try {
  const folder = await session.folder();
  const port = await freePort();
  await writeServices(folder, `[ui]\nwindow = none\nport = ${port}\n`);

  const velorin = await session.program(program, folder);
  assert.equal(velorin.url, `http://127.0.0.1:${port}/templates/index.html`);
  const page = await session.page();
  await page.goto(velorin.url);
  assert.equal(await page.title(), "Velorin");
  assert.equal(await page.locator("h1").textContent(), "Velorin");
  await page.getByLabel("Client ID").waitFor();
  await waitForConnection(page);
  const failure = await page.evaluate(async () => {
    const { call } = await import("/bridge.js");
    try {
      await call("noSuchCommand", 1);
      return null;
    } catch (error) {
      return { code: error.code, message: error.message };
    }
  });
  assert.deepEqual(failure, { code: -32601, message: 'Unknown command "noSuchCommand"' });
  await page.close();
  assert.equal(await withTimeout(velorin.child.exited, 30000, "end of the program after the UI closed"), 0);

  const bridge = await session.program(harness, folder);
  const second = await session.page();
  await second.goto(bridge.url);
  await waitForConnection(second);
  await second.evaluate(async () => {
    const { call } = await import("/bridge.js");
    await call("callPageFunction", "videoHandler",
               [{ status: 200, msg: "Successfully clipped the video: Great stream recorded on 2026-12-14",
                  id: "1234567890", channelId: 111 }]);
  });
  const notice = second.locator('.notice[data-kind="good"]');
  await notice.waitFor({ timeout: 15000 });
  await notice.hover(); // information closes by itself, but not under the pointer
  assert.match(await notice.textContent(), /^Analysed a VOD\.Successfully clipped the video: Great stream/);
  assert.equal(await notice.getByRole("link", { name: "See the results" }).getAttribute("href"),
               "/templates/results.html?channel=111&name=&video=1234567890");
  await screenshot(second, screenshots, "page-function-notice");
  console.log("browser test passed");
} finally {
  await session.close();
}
