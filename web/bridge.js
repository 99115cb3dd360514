// The page side of the channel to the program: a WebSocket at /bridge carrying JSON-RPC 2.0.
//
//   call(name, ...args)         runs a command of the program; the promise gives its result,
//                               or fails with an Error whose `code` is the JSON-RPC error
//                               code and whose `data` is the error's data, if any.
//   expose(name, fn)            makes fn callable by the program (a page function).
//   onConnectionChange(fn)      fn(state) with "connecting", "connected", "reconnecting" or
//                               "ended", now and at every change.
//
// After a dropped connection the page connects again by itself. A call is sent exactly
// once: a call made while disconnected waits until the page is connected again and is sent
// then; it fails only when the program has ended, and is then never sent. A call already
// sent fails when the connection drops before its answer came, since the page cannot know
// whether it ran. When several tries in a row cannot connect at all, the program has
// ended: waiting calls fail, later calls fail at once, and the page stops trying.

// With the waits between tries this gives a restarted program about 20 seconds to come back.
const FAILED_TRIES_BEFORE_ENDED = 8;

const pending = new Map(); // id -> {resolve, reject}: sent, waiting for the answer
const waiting = []; // {id, text, resolve, reject}: not sent yet
const pageFunctions = new Map();
const listeners = new Set();
let socket = null;
let state = "connecting";
let failedTries = 0;
let nextId = 1;
let retryDelay = 250;

function channelUrl() {
  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  return `${scheme}//${location.host}/bridge`;
}

function setState(next) {
  if (state === next) return;
  state = next;
  for (const listener of listeners) listener(state);
}

function receive(event) {
  let message;
  try {
    message = JSON.parse(event.data);
  } catch {
    console.error("bridge: a message that is not JSON", event.data);
    return;
  }
  if (message.method !== undefined) {
    const fn = pageFunctions.get(message.method);
    if (fn) fn(...(message.params ?? []));
    else console.warn(`bridge: no page function "${message.method}"`);
    return;
  }
  const call = pending.get(message.id);
  if (!call) return;
  pending.delete(message.id);
  if (message.error) {
    const error = new Error(message.error.message);
    error.code = message.error.code;
    if (message.error.data !== undefined) error.data = message.error.data;
    call.reject(error);
  } else {
    call.resolve(message.result ?? null);
  }
}

function send(call) {
  pending.set(call.id, call);
  socket.send(call.text);
}

function end() {
  setState("ended");
  const error = new Error("Velorin has ended. Start it again to go on.");
  error.ended = true;
  for (const call of waiting.splice(0)) call.reject(error);
}

function connect() {
  let opened = false;
  socket = new WebSocket(channelUrl());
  socket.addEventListener("open", () => {
    opened = true;
    failedTries = 0;
    retryDelay = 250;
    setState("connected");
    for (const call of waiting.splice(0)) send(call);
  });
  socket.addEventListener("message", receive);
  socket.addEventListener("close", () => {
    for (const call of pending.values())
      call.reject(new Error("The connection to Velorin was lost before the answer came"));
    pending.clear();
    if (!opened && ++failedTries >= FAILED_TRIES_BEFORE_ENDED) return end();
    setState("reconnecting");
    setTimeout(connect, retryDelay);
    retryDelay = Math.min(retryDelay * 2, 4000);
  });
}

export function call(name, ...args) {
  return new Promise((resolve, reject) => {
    if (state === "ended") {
      const error = new Error("Velorin has ended. Start it again to go on.");
      error.ended = true;
      reject(error);
      return;
    }
    const id = nextId++;
    const entry = { id, text: JSON.stringify({ jsonrpc: "2.0", id, method: name, params: args }),
                    resolve, reject };
    if (socket.readyState === WebSocket.OPEN) send(entry);
    else waiting.push(entry);
  });
}

export function expose(name, fn) {
  pageFunctions.set(name, fn);
}

export function onConnectionChange(listener) {
  listeners.add(listener);
  listener(state);
}

export function connectionState() {
  return state;
}

connect();
