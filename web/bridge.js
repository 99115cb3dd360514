// The page side of the channel to the program: a WebSocket at /bridge carrying JSON-RPC 2.0.
//
//   call(name, ...args)  runs a command of the program; the promise gives its result, or
//                        fails with an Error whose `code` is the JSON-RPC error code.
//   expose(name, fn)     makes fn callable by the program (a page function).
//
// After a dropped connection the page connects again by itself; calls made meanwhile wait
// for the connection, and calls whose answer was lost with it fail.

const pending = new Map();
const pageFunctions = new Map();
const listeners = new Set();
const waiting = [];
let socket = null;
let nextId = 1;
let retryDelay = 250;

function channelUrl() {
  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  return `${scheme}//${location.host}/bridge`;
}

function setConnected(connected) {
  for (const listener of listeners) listener(connected);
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
    call.reject(error);
  } else {
    call.resolve(message.result ?? null);
  }
}

function connect() {
  socket = new WebSocket(channelUrl());
  socket.addEventListener("open", () => {
    retryDelay = 250;
    setConnected(true);
    while (waiting.length) socket.send(waiting.shift());
  });
  socket.addEventListener("message", receive);
  socket.addEventListener("close", () => {
    setConnected(false);
    for (const call of pending.values()) call.reject(new Error("The connection to Velorin was lost"));
    pending.clear();
    setTimeout(connect, retryDelay);
    retryDelay = Math.min(retryDelay * 2, 4000);
  });
}

export function call(name, ...args) {
  const id = nextId++;
  const text = JSON.stringify({ jsonrpc: "2.0", id, method: name, params: args });
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject });
    if (socket.readyState === WebSocket.OPEN) socket.send(text);
    else waiting.push(text);
  });
}

export function expose(name, fn) {
  pageFunctions.set(name, fn);
}

export function onConnectionChange(listener) {
  listeners.add(listener);
  if (socket.readyState === WebSocket.OPEN) listener(true);
}

connect();
