// The page channel in a real browser, against the test bridge (the program's bridge and
// commands). The test stands between page and program (playwright's WebSocket routing), so
// it decides which connection attempts fail:
//   1. a call made while the page is disconnected, with a failed reconnect before a good
//      one, is sent exactly once and answered;
//   2. a call made while disconnected, when no attempt connects any more, fails in words
//      and is never sent; the page says that Velorin has ended;
//   3. when the program really ends, an open page says so.
//
// Usage: node bridge_channel.test.mjs HARNESS SCREENSHOT_FOLDER
import { Session, assert, screenshot, waitForConnection, withTimeout, writeServices } from "./support.mjs";

const [harness, screenshots] = process.argv.slice(2);
const session = new Session();

// Connection attempts are handled by the functions in `plans`, in turn; the last repeats.
function router(plans) {
  const sent = [];
  const waiters = [];
  let attempts = 0;
  const handler = async (ws) => {
    const index = attempts++;
    for (const waiter of waiters.filter((w) => w.index <= index)) waiter.resolve();
    await plans[Math.min(index, plans.length - 1)](ws, sent);
  };
  // Settles when attempt `index` (from 0) has reached the router.
  const attempt = (index) => index < attempts
    ? Promise.resolve()
    : new Promise((resolve) => waiters.push({ index, resolve }));
  return { handler, sent, attempt };
}

// Connects the page to the program, noting every method the page sends.
function pass(ws, sent) {
  const server = ws.connectToServer();
  ws.onMessage((message) => {
    sent.push(JSON.parse(message).method);
    server.send(message);
  });
  server.onMessage((message) => ws.send(message));
  ws.onClose(() => server.close());
  server.onClose(() => ws.close());
}

function gate() {
  let open;
  const opened = new Promise((resolve) => { open = resolve; });
  return { open, opened };
}

// Starts a call of a harmless command in the page, kept in window.outcome.
async function callInPage(page) {
  await page.evaluate(() => {
    window.outcome = import("/bridge.js").then(({ call }) => call("getUserVideos", "marker"))
      .then((result) => ({ result }), (error) => ({ failed: error.message }));
  });
}

try {
  const folder = await session.folder();
  await writeServices(folder, "[ui]\nwindow = none\n");
  const bridge = await session.program(harness, folder);
  // A page that stays connected throughout, so the test bridge never counts the UI as
  // closed while the routed pages are disconnected; it also sees the program end (3).
  const keeper = await session.page();
  await keeper.goto(bridge.url);
  await waitForConnection(keeper);

  // 1. Sent once.
  const failSecond = gate();
  let first;
  const once = router([
    (ws, sent) => { first = ws; pass(ws, sent); },
    async (ws) => { await failSecond.opened; ws.close({ code: 1011 }); },
    pass,
  ]);
  const page = await session.page();
  await page.routeWebSocket(/\/bridge$/, once.handler);
  await page.goto(bridge.url);
  await waitForConnection(page);
  first.close();
  await withTimeout(once.attempt(1), 10000, "second connection attempt");
  await callInPage(page);
  failSecond.open();
  const outcome = await withTimeout(page.evaluate(() => window.outcome), 15000, "the call's outcome");
  assert.deepEqual(outcome, { result: [] });
  assert.equal(once.sent.filter((method) => method === "getUserVideos").length, 1);
  assert.equal(await page.locator("#connection").getAttribute("data-state"), "connected");

  // 2. Never sent when no connection comes back.
  const failLater = gate();
  let third;
  const never = router([
    (ws, sent) => { third = ws; pass(ws, sent); },
    async (ws) => { await failLater.opened; ws.close({ code: 1011 }); },
  ]);
  const second = await session.page();
  await second.routeWebSocket(/\/bridge$/, never.handler);
  await second.goto(bridge.url);
  await waitForConnection(second);
  third.close();
  await withTimeout(never.attempt(1), 10000, "second connection attempt");
  await second.locator('#connection[data-state="reconnecting"]').waitFor();
  await callInPage(second);
  failLater.open();
  assert.deepEqual(await withTimeout(second.evaluate(() => window.outcome), 60000, "the call's outcome"),
                   { failed: "Velorin has ended. Start it again to go on." });
  assert.equal(never.sent.filter((method) => method === "getUserVideos").length, 0);
  await second.locator("#ended-banner").waitFor({ state: "visible" });
  assert.equal(await second.locator("#connection").textContent(), "Velorin has ended");
  await callInPage(second);
  assert.deepEqual(await second.evaluate(() => window.outcome),
                   { failed: "Velorin has ended. Start it again to go on." });

  // 3. The program ends while a page is open.
  bridge.child.stop();
  assert.equal(await withTimeout(bridge.child.exited, 30000, "end of the test bridge"), 0);
  await keeper.locator("#ended-banner").waitFor({ state: "visible", timeout: 60000 });
  assert.equal(await keeper.locator("#connection").textContent(), "Velorin has ended");
  await screenshot(keeper, screenshots, "program-ended");
  console.log("bridge channel test passed");
} finally {
  await session.close();
}
