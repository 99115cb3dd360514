// Start page: on the first start asks for the Twitch application's credentials; then sets
// the clip bot up (initDavuDov), checks it (validBot) and goes on to the channels. Every
// failure says what went wrong and what to do.
import { call } from "/bridge.js";
import { busy, errorText, fieldError, pageUrl, queryParam, showError, working } from "/scripts/ui.js";

const status = document.getElementById("start-status");
const problem = document.getElementById("start-error");
const retryRow = document.getElementById("retry-row");
const form = document.getElementById("credentials-form");
const clientId = document.getElementById("client-id");
const clientSecret = document.getElementById("client-secret");
const saveButton = document.getElementById("save-credentials");

// Where to go once the clip bot is ready: the page that sent the user here, else home.
function nextPage() {
  const next = queryParam("next");
  return next && next.startsWith("/templates/") && !next.startsWith("/templates/index.html")
    ? next
    : pageUrl("home");
}

function showStatus(text) {
  status.replaceChildren(text ? working(text) : "");
}

function showProblem(words, { offerRetry = false, offerForm = false } = {}) {
  showStatus(null);
  showError(problem, words);
  retryRow.hidden = !offerRetry;
  form.hidden = !offerForm;
  if (offerForm) clientId.focus();
  else if (offerRetry) document.getElementById("retry").focus();
}

function startFailure(error) {
  const kind = error.data?.kind;
  if (kind === "unreachable")
    return "Twitch could not be reached, so Velorin cannot start. Check that this computer is " +
           `online, then try again. (${error.message})`;
  if (kind === "config-file")
    return `Velorin cannot read a file in its config folder: ${error.message}. Correct or delete ` +
           "that file, then try again.";
  if (kind === "twitch")
    return `Twitch answered with an error (${error.data.status}), so Velorin cannot start. ` +
           "Try again in a moment.";
  return `Velorin could not load your channels: ${errorText(error)} If you replaced or deleted ` +
         "your Twitch application, enter its client ID and secret again.";
}

// Sets the clip bot up; on success goes on.
async function connect() {
  showProblem(null);
  showStatus("Connecting to Twitch and loading your channels… Each channel takes a moment.");
  try {
    await call("initDavuDov");
  } catch (error) {
    return showProblem(startFailure(error), { offerRetry: true });
  }
  let valid = false;
  try {
    valid = await call("validBot");
  } catch (error) {
    return showProblem(startFailure(error), { offerRetry: true });
  }
  if (!valid)
    return showProblem("Twitch refused the client ID and secret. Check both in the Twitch developer " +
                       "console (a new secret replaces the old one), then enter them again.",
                       { offerForm: true });
  showStatus("Ready. Opening your channels…");
  location.assign(nextPage());
}

form.addEventListener("submit", async (event) => {
  event.preventDefault();
  const id = clientId.value.trim();
  const secret = clientSecret.value.trim();
  fieldError(clientId, id ? null : "Enter the client ID of your Twitch application.");
  fieldError(clientSecret, secret ? null : "Enter the client secret of your Twitch application.");
  if (!id || !secret) return (id ? clientSecret : clientId).focus();
  await busy(saveButton, async () => {
    try {
      await call("enterCredentials", id, secret);
    } catch (error) {
      return showProblem(`The credentials could not be stored: ${errorText(error)}`, { offerForm: true });
    }
    form.hidden = true;
    clientSecret.value = "";
    await connect();
  }, "Connecting…");
});

document.getElementById("retry").addEventListener("click", (event) =>
  busy(event.currentTarget, connect, "Trying…"));
document.getElementById("other-credentials").addEventListener("click", () =>
  showProblem(null, { offerForm: true }));

async function start() {
  // Back on the start page with the clip bot already set up: nothing to do here.
  try {
    if (await call("validBot")) return location.replace(nextPage());
  } catch (error) {
    if (error.ended) return;
  }
  showStatus("Checking for stored credentials…");
  let stored;
  try {
    stored = await call("checkCredentials");
  } catch (error) {
    if (error.ended) return showStatus(null);
    return showProblem(`Velorin cannot read its settings file: ${error.message}. Enter your client ID ` +
                       "and secret to write a new one.", { offerForm: true });
  }
  if (!stored) {
    showStatus(null);
    form.hidden = false;
    clientId.focus();
    return;
  }
  await connect();
}

start();
