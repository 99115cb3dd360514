// The start page in a real browser (Debian chromium, headless):
//   1. the real program, started in a temporary folder with window = none and a fixed
//      port, serves the start page; the page calls checkCredentials and shows the answer;
//      a failing call reaches the page as an error; after the page closes the program ends;
//   2. the test bridge (the program's bridge plus a test-only command) calls the page
//      function videoHandler, which the page shows.
// Screenshots go to the build folder.
//
// Usage: node start_page.test.mjs PROGRAM HARNESS OUTPUT_FOLDER
import { chromium } from "playwright-core";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import net from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

const [program, harness, outputFolder] = process.argv.slice(2);
const browserArgs = [
  "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--no-first-run",
];

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no result within ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// Starts a program in `folder` and waits for the line that gives the start page address.
async function start(command, folder) {
  const child = spawn(command, [], { cwd: folder, stdio: ["ignore", "pipe", "inherit"] });
  const exited = new Promise((resolve) => child.once("exit", (code) => resolve(code)));
  let output = "";
  const url = await withTimeout(new Promise((resolve, reject) => {
    child.stdout.on("data", (chunk) => {
      output += chunk;
      process.stdout.write(chunk);
      const found = output.match(/(http:\/\/\S+)/);
      if (found) resolve(found[1]);
    });
    exited.then((code) => reject(new Error(`${command} ended with ${code}:\n${output}`)));
  }), 30000, `start of ${command}`);
  return { child, url, exited };
}

async function waitForConnection(page) {
  await page.waitForFunction(() => document.getElementById("connection")?.dataset.state === "connected");
}

const folder = await mkdtemp(join(tmpdir(), "velorin-browser-"));
const children = [];
let browser;
try {
  await mkdir(join(folder, "config"));
  const port = await freePort();
  await writeFile(join(folder, "config", "services.ini"), `[ui]\nwindow = none\nport = ${port}\n`);
  await writeFile(join(folder, "config", "config.ini"), "[settings]\nclient_id = id\nsecret = s\n");

  const velorin = await start(program, folder);
  children.push(velorin.child);
  assert.equal(velorin.url, `http://127.0.0.1:${port}/templates/index.html`);

  browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true, args: browserArgs });
  const page = await browser.newPage({ viewport: { width: 960, height: 600 } });
  await page.goto(velorin.url);
  assert.equal(await page.title(), "Velorin");
  assert.equal(await page.locator("h1").textContent(), "Velorin");
  await page.locator('#credentials[data-state="stored"]').waitFor({ timeout: 15000 });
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
  await page.screenshot({ path: join(outputFolder, "browser-start-page.png") });
  await page.close();
  assert.equal(await withTimeout(velorin.exited, 30000, "end of the program after the UI closed"), 0);

  const bridge = await start(harness, folder);
  children.push(bridge.child);
  const second = await browser.newPage({ viewport: { width: 960, height: 600 } });
  await second.goto(bridge.url);
  await waitForConnection(second);
  await second.evaluate(async () => {
    const { call } = await import("/bridge.js");
    await call("callPageFunction", "videoHandler", [{ status: 200, video_id: "1234567890" }]);
  });
  await second.locator('#last-result[data-state="received"]').waitFor({ timeout: 15000 });
  assert.equal(await second.locator("#last-result").textContent(),
               '{"status":200,"video_id":"1234567890"}');
  await second.screenshot({ path: join(outputFolder, "browser-page-function.png") });
  console.log("browser test passed");
} finally {
  await browser?.close();
  for (const child of children) if (child.exitCode === null) child.kill("SIGTERM");
  await rm(folder, { recursive: true, force: true });
}
