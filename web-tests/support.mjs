// What the browser tests share: starting programs on loopback, the browser, the fake Twitch
// world, screenshots and the accessibility scan.
import { chromium } from "playwright-core";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdir, mkdtemp, readFile, rm, stat, writeFile } from "node:fs/promises";
import { createRequire } from "node:module";
import net from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

const require = createRequire(import.meta.url);

// Debian's chromium, headless; every host name but loopback resolves to nothing, so no page
// can reach the internet.
const browserArgs = [
  "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
  "--disable-component-update", "--disable-sync", "--no-first-run",
  "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost",
];

export const LARGE = { width: 1920, height: 1080 };
export const SMALL = { width: 1024, height: 700 };

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: nothing within ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// A child process whose standard output is read line by line.
class Child {
  constructor(command, args, folder) {
    this.command = command;
    this.process = spawn(command, args, { cwd: folder, stdio: ["pipe", "pipe", "inherit"] });
    this.output = "";
    this.watchers = new Set();
    this.exited = new Promise((resolve) => this.process.once("exit", (code) => resolve(code)));
    this.process.stdout.on("data", (chunk) => {
      this.output += chunk;
      process.stdout.write(chunk);
      for (const watcher of this.watchers) watcher();
    });
  }

  // Waits until the output matches `pattern`; gives the match.
  waitFor(pattern, what = String(pattern), ms = 30000) {
    return withTimeout(new Promise((resolve, reject) => {
      const check = () => {
        const found = this.output.match(pattern);
        if (found) {
          this.watchers.delete(check);
          resolve(found);
        }
      };
      this.watchers.add(check);
      check();
      this.exited.then((code) => reject(new Error(`${this.command} ended with ${code}:\n${this.output}`)));
    }), ms, `${what} from ${this.command}`);
  }

  // Sends a command line and waits for its "ok".
  async tell(line) {
    const before = this.output.length;
    this.process.stdin.write(`${line}\n`);
    await withTimeout(new Promise((resolve) => {
      const check = () => {
        if (this.output.slice(before).includes(`ok ${line}\n`)) {
          this.watchers.delete(check);
          resolve();
        }
      };
      this.watchers.add(check);
      check();
    }), 10000, `answer to "${line}"`);
  }

  stop() {
    if (this.process.exitCode === null && this.process.signalCode === null) this.process.kill("SIGTERM");
  }
}

// Everything a test starts, ended by close().
export class Session {
  constructor() {
    this.children = [];
    this.folders = [];
    this.browser = null;
  }

  async folder() {
    const folder = await mkdtemp(join(tmpdir(), "velorin-browser-"));
    this.folders.push(folder);
    await mkdir(join(folder, "config"), { recursive: true });
    return folder;
  }

  start(command, args, folder) {
    const child = new Child(command, args, folder);
    this.children.push(child);
    return child;
  }

  // The fake Twitch world, with config/services.ini written into `folder`.
  async twitch(world, folder) {
    const child = this.start(world, [folder], folder);
    await child.waitFor(/Fake Twitch is ready/);
    return child;
  }

  // The program (or the test bridge) in `folder`; gives it and its start page's address.
  async program(command, folder) {
    const child = this.start(command, [], folder);
    const [, url] = await child.waitFor(/(http:\/\/127\.0\.0\.1:\d+\/\S+)/, "the start page address");
    return { child, url };
  }

  async page(viewport = SMALL) {
    this.browser ??= await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true,
                                             args: browserArgs });
    const context = await this.browser.newContext({ viewport });
    const page = await context.newPage();
    page.on("pageerror", (error) => console.error("page error:", error));
    return page;
  }

  async close() {
    await this.browser?.close();
    for (const child of this.children) {
      child.process.stdin.end();
      child.stop();
    }
    await Promise.all(this.children.map((child) => child.exited));
    for (const folder of this.folders) await rm(folder, { recursive: true, force: true });
  }
}

export async function writeServices(folder, text) {
  await writeFile(join(folder, "config", "services.ini"), text);
}

export async function waitForConnection(page) {
  await page.locator('#connection[data-state="connected"]').waitFor({ timeout: 15000 });
}

// Saves a screenshot of the whole page under `folder`.
export async function screenshot(page, folder, name) {
  await mkdir(folder, { recursive: true });
  await page.screenshot({ path: join(folder, `${name}.png`), fullPage: true });
}

// Scans the page with axe-core; fails on any serious or critical violation.
export async function assertAccessible(page, what) {
  const source = await readFile(require.resolve("axe-core/axe.min.js"), "utf8");
  await page.evaluate(source);
  const violations = await page.evaluate(async () => {
    const results = await window.axe.run(document, { resultTypes: ["violations"] });
    return results.violations
      .filter((violation) => violation.impact === "serious" || violation.impact === "critical")
      .map((violation) => ({ id: violation.id, help: violation.help,
                             nodes: violation.nodes.map((node) => node.target.join(" ")) }));
  });
  assert.deepEqual(violations, [], `accessibility of ${what}`);
}

// Waits until every picture the selector finds has loaded; gives how many there are.
export async function picturesLoaded(page, selector) {
  await page.waitForFunction((css) => {
    const images = [...document.querySelectorAll(css)];
    return images.length > 0 && images.every((img) => img.complete && img.naturalWidth > 0);
  }, selector, { timeout: 15000 });
  return page.locator(selector).count();
}

// A chat file as chat-downloader saves it (a JSON array of messages) for a VOD that began
// at `start` (a Date): at `second` a burst of `emote` that the detector takes for one range,
// from 10 seconds before the burst to 7 after its start (8 messages with the emote one
// second apart, then 7 others), then ordinary chat for ten minutes.
export function laughingChat(start, emote, second) {
  const messages = [];
  const say = (at, text) => {
    const n = messages.length;
    messages.push({
      message: text, message_id: `m-${n}`, action_type: "text_message",
      time_in_seconds: at, time_text: `${Math.floor(at / 60)}:${String(at % 60).padStart(2, "0")}`,
      timestamp: (start.getTime() + at * 1000) * 1000,
      author: { display_name: `Viewer${n % 7}`, name: `viewer${n % 7}`, id: String(51000100 + (n % 7)) },
    });
  };
  for (let i = 0; i < 8; i += 1) say(second + i, emote);
  for (let i = 8; i < 15; i += 1) say(second + i, "that was good");
  for (let at = second + 40; at < second + 600; at += 20) say(at, "hello chat");
  return JSON.stringify(messages);
}

// The space between the bottom of the element `above` finds and the top of the one `below`
// finds, in CSS pixels (negative when they overlap). Both are read in one layout: read one
// after the other, anything that the page adds above them in between moves the second.
export async function gapBetween(page, above, below) {
  await page.locator(above).waitFor({ state: "attached" });
  await page.locator(below).waitFor({ state: "attached" });
  return page.evaluate(([upper, lower]) =>
    document.querySelector(lower).getBoundingClientRect().top -
    document.querySelector(upper).getBoundingClientRect().bottom, [above, below]);
}

export async function fileMode(path) {
  return (await stat(path)).mode & 0o777;
}

export { assert, join };
