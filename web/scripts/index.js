// Start page: proves the channel to the program by asking whether credentials are stored,
// and shows the outcome of an analysis when the program reports one.
import { call, expose, onConnectionChange } from "/bridge.js";

const credentials = document.getElementById("credentials");
const lastResult = document.getElementById("last-result");
const connection = document.getElementById("connection");

onConnectionChange((connected) => {
  connection.dataset.state = connected ? "connected" : "disconnected";
  connection.textContent = connected ? "connected" : "reconnecting…";
});

expose("videoHandler", (record) => {
  lastResult.dataset.state = record ? "received" : "none";
  lastResult.textContent = record ? JSON.stringify(record) : "no analysis could be started";
});

try {
  const stored = await call("checkCredentials");
  credentials.dataset.state = stored ? "stored" : "missing";
  credentials.textContent = stored ? "stored" : "not stored yet";
} catch (error) {
  credentials.dataset.state = "error";
  credentials.textContent = `cannot be read: ${error.message}`;
}
