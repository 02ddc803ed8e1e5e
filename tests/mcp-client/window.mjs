// The relay into an open window, end to end: the window runs on a picture, and the official TypeScript
// SDK's Client starts `ormolite --mcp`, which finds the window's pipe and passes every request to it. The
// client edits the window's document, each call is one step of the window's history (the automation's
// undo takes it back), a sheet the person opens from the keyboard holds requests until it closes, damaged
// pictures are refused in a sentence, two clients are served side by side and no more than eight at once
// (a ninth waits for a place, never serving by itself),
// clients killed mid-request stop nobody, a line that is not JSON gets the server's parse error, the
// window closing ends the relay with exit code 0 (also when another window has opened since: the relay
// never reaches it), and with no window `--mcp` serves headless.
// Usage: node window.mjs path/to/ormolite   (the Windows program's launcher, under Wine)
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { solidPng } from "./pictures.mjs";
import { Client, StdioClientTransport } from "./sdk.mjs";

const program = process.argv[2];
assert.ok(program, "the path of the ormolite program's launcher is required");

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function until(condition, ms, what) {
  const end = Date.now() + ms;
  while (!condition()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}
// The promise, or a failure after `ms`: no step of the test waits forever.
function within(promise, ms, what) {
  let timer;
  const limit = new Promise((_, reject) => (timer = setTimeout(() => reject(new Error(`timed out: ${what}`)), ms)));
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// ---- Processes ----

// The process that runs the Windows program: the launcher execs the run script, which execs `timeout`,
// whose one child is Wine running the program.
function programPid(launcherPid) {
  const children = readFileSync(`/proc/${launcherPid}/task/${launcherPid}/children`, "utf8").trim().split(/\s+/);
  assert.equal(children.length, 1, `one program under ${launcherPid}: ${children}`);
  return Number(children[0]);
}

// The window, started on the picture; its exit code (or signal) when it ends.
function startWindow(picture) {
  const child = spawn(program, ["--image", picture], { stdio: ["ignore", "ignore", "pipe"] });
  const window = { child, stderr: "" };
  child.stderr.on("data", (chunk) => (window.stderr += chunk));
  window.exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve(code ?? signal)));
  return window;
}

let clients = 0;
// An SDK client on `ormolite --mcp`, started: `connecting` settles once the server answered initialize.
// `stderr` holds what the relay wrote there; `exited` its exit code, once connected.
function launchClient(args = ["--mcp"]) {
  // The whole environment: under Wine it names the prefix and the display the window runs in.
  const transport = new StdioClientTransport({ command: program, args, env: process.env, stderr: "pipe" });
  const started = { transport, stderr: "" };
  transport.stderr.on("data", (chunk) => (started.stderr += chunk));
  started.client = new Client({ name: `ormolite-window-test-${++clients}`, version: "1.0.0" });
  started.connecting = within(started.client.connect(transport), 90000, "initialize").then(() => {
    // The SDK keeps the child process here; its exit code is what the relay's contract names.
    const child = transport._process;
    started.exited = new Promise((resolve) => {
      if (child.exitCode !== null) resolve(child.exitCode);
      else child.once("exit", (code, signal) => resolve(code ?? signal));
    });
    started.launcherPid = child.pid;
  });
  started.connecting.catch(() => {});  // awaited by whoever launched it
  return started;
}
async function startClient(args = ["--mcp"]) {
  const started = launchClient(args);
  await started.connecting;
  await until(() => started.stderr.includes("\n"), 10000, "the ready line");
  return started;
}

// A relay into the window, once the window owns its pipe: until then `--mcp` serves headless, and that
// client is let go (so is one whose launcher lost a race with the window's over the rules folder).
async function relayClient() {
  const end = Date.now() + 90000;
  for (;;) {
    let started, failure;
    try {
      started = await startClient();
      if (started.stderr.includes("ready, working in the open window")) return started;
      failure = started.stderr;
      await started.client.close();
    } catch (error) {
      failure = `${error}: ${started?.stderr ?? ""}`;
    }
    if (Date.now() > end) throw new Error(`no window answered: ${failure}`);
    await sleep(500);
  }
}

// ---- The person's keys ----

// Keys pressed on the display the window runs on (xdotool's names, such as "ctrl+alt+i"), as a person
// would press them; false when xdotool is not installed (scripts/setup.sh installs it).
function press(keys) {
  const run = spawnSync("xdotool", ["key", "--delay", "80", keys], { env: process.env, encoding: "utf8" });
  if (run.error?.code === "ENOENT") return false;
  assert.equal(run.status, 0, `xdotool key ${keys}: ${run.stderr}`);
  return true;
}

// ---- Calls ----

async function text(client, name, args = {}) {
  const result = await within(client.callTool({ name, arguments: args }), 60000, name);
  assert.equal(result.isError, false, `${name}: ${JSON.stringify(result.content)}`);
  assert.equal(result.content[0].type, "text");
  return result.content[0].text;
}
async function described(client) {
  return JSON.parse(await text(client, "get_document", {}));
}
const layerNames = async (client) => (await described(client)).layers.map((layer) => layer.name);

// ---- The run ----

const work = mkdtempSync(join(tmpdir(), "ormolite-window-relay-"));
const picture = join(work, "harbour.png");
writeFileSync(picture, solidPng(64, 48, [30, 90, 160, 255]));
const started = [];
let window = startWindow(picture);
try {
  await sleep(2000);  // the window's start, before any relay looks for it
  const a = await relayClient();
  started.push(a);
  assert.match(a.stderr, /^ormolite MCP server \S+ ready, working in the open window\r\n$/);
  assert.equal(a.client.getServerVersion().name, "ormolite");
  await a.client.ping();
  const { tools } = await a.client.listTools();
  assert.equal(tools.length, 48);
  assert.equal(tools[0].name, "new_document");

  // The window's own document, as the person sees it, with no history of its own yet.
  const first = await described(a.client);
  assert.equal(first.document, "doc1");
  assert.deepEqual([first.width, first.height], [64, 48]);
  const original = first.layers.map((layer) => layer.name);
  assert.equal(await text(a.client, "undo", {}), "Nothing to undo.");

  // Each call is one step of the window's history, which the automation's undo and redo walk.
  assert.match(await text(a.client, "add_layer", { name: "Sky" }), /^Added empty layer 'Sky' [0-9a-f-]{36}\.$/);
  assert.match(await text(a.client, "update_layer", { layer: "Sky", opacity: 0.5, name: "Haze" }), /^Updated 'Haze' /);
  assert.deepEqual(await layerNames(a.client), ["Haze", ...original]);  // top first
  assert.equal(await text(a.client, "undo", { steps: 5 }), "Undid 2 step(s).");
  assert.deepEqual(await layerNames(a.client), original);
  assert.equal(await text(a.client, "redo", {}), "Redid 1 step(s).");
  assert.deepEqual(await layerNames(a.client), ["Sky", ...original]);
  // A batch of calls is one step too.
  const batch = await a.client.callTool({ name: "batch", arguments: {
    calls: [{ tool: "add_layer", arguments: { name: "Boat" } }, { tool: "add_layer", arguments: { name: "Gull" } }] } });
  assert.equal(batch.isError, false, JSON.stringify(batch.content));
  assert.deepEqual(await layerNames(a.client), ["Gull", "Boat", "Sky", ...original]);
  assert.equal(await text(a.client, "undo", {}), "Undid 1 step(s).");
  assert.deepEqual(await layerNames(a.client), ["Sky", ...original]);
  // A failed call records nothing.
  const refused = await a.client.callTool({ name: "update_layer", arguments: { layer: "No such layer", opacity: 1 } });
  assert.equal(refused.isError, true);
  assert.equal(await text(a.client, "undo", { steps: 1000 }), "Undid 1 step(s).");
  assert.deepEqual(await layerNames(a.client), original);

  // A damaged picture and a file of no image kind are said so, not as the system's raw failure.
  const damaged = join(work, "damaged.png");
  const whole = solidPng(64, 48, [200, 40, 40, 255]);
  writeFileSync(damaged, whole.subarray(0, Math.floor(whole.length / 2)));
  const notes = join(work, "notes.png");
  writeFileSync(notes, "not an image at all");
  for (const [path, said] of [[damaged, /The PNG image could not be read: it is damaged or incomplete/],
    [notes, /not an image/]]) {
    for (const name of ["open_document", "add_image"]) {
      const refused = await within(a.client.callTool({ name, arguments: { path } }), 60000, name);
      assert.equal(refused.isError, true, `${name} ${path}`);
      assert.match(refused.content[0].text, said);
      assert.doesNotMatch(refused.content[0].text, /COMException|failed: 0x/);
    }
  }
  assert.equal((await text(a.client, "list_documents", {})).split("\r\n").length, 1);

  // A new document opens a tab of its own beside the picture's; closing it closes the tab.
  assert.match(await text(a.client, "new_document", { width: 10, height: 10, name: "Scratch" }), /^Created doc2, 10\u00D710\.\n/);
  const listed = (await text(a.client, "list_documents", {})).split("\r\n");
  assert.equal(listed.length, 2, `${listed}`);
  assert.match(listed[0], /^doc1: .+, 64\u00D748, \d+ layers(, .+)?$/);
  assert.equal(listed[1], "doc2: Scratch, 10\u00D710, 1 layers (current)");
  assert.equal(await text(a.client, "close_document", { document: "doc2" }), "Closed doc2.");
  assert.equal((await text(a.client, "list_documents", {})).split("\r\n").length, 1);

  // A sheet the person opened holds requests back: with Image Size open, a request waits (run now, it
  // could switch tabs under the sheet, whose OK resamples the tab shown); after Escape closes the sheet it
  // runs, as one step of the window's history.
  if (press("ctrl+alt+i")) {
    await sleep(1000);  // the key's way through Wine to the window
    let answered = false;
    const held = a.client.callTool({ name: "add_layer", arguments: { name: "Under the sheet" } });
    held.then(() => (answered = true), () => (answered = true));
    await sleep(2000);
    assert.equal(answered, false, "a request ran while the Image Size sheet was open (or the keys never reached it)");
    assert.ok(press("Escape"));
    const result = await within(held, 60000, "the request held by the sheet");
    assert.equal(result.isError, false, JSON.stringify(result.content));
    assert.deepEqual(await layerNames(a.client), ["Under the sheet", ...original]);
    assert.equal(await text(a.client, "undo", {}), "Undid 1 step(s).");
    assert.deepEqual(await layerNames(a.client), original);
  } else {
    console.log("note: xdotool is not installed; the request held by an open sheet is not tried");
  }

  // Two clients at once, each through its own relay: every answer is the answer to its own request.
  const b = await relayClient();
  started.push(b);
  const adds = async (client, prefix) => {
    for (let i = 1; i <= 8; i++)
      assert.match(await text(client, "add_layer", { name: `${prefix}${i}` }),
        new RegExp(`^Added empty layer '${prefix}${i}' [0-9a-f-]{36}\\.$`));
  };
  await Promise.all([adds(a.client, "A"), adds(b.client, "B")]);
  const both = await layerNames(b.client);
  assert.equal(both.length, original.length + 16);
  for (const prefix of ["A", "B"]) // each client's layers in the order it asked for them
    assert.deepEqual(both.filter((name) => /^[AB]\d$/.test(name) && name[0] === prefix),
      [8, 7, 6, 5, 4, 3, 2, 1].map((i) => `${prefix}${i}`));
  assert.equal(await text(b.client, "undo", { steps: 16 }), "Undid 16 step(s).");

  // The window serves eight clients at once: with eight relays connected, the next `--mcp` waits for a
  // place and says so, never serving by itself; once one relay leaves, it works in the window.
  const more = [];
  for (let i = 2; i < 8; i++) {
    more.push(await relayClient());
    started.push(more.at(-1));
  }
  // Every one of the eight has just sent a line, so none is let go for idleness while the ninth waits.
  for (const relay of [a, b, ...more]) await within(relay.client.ping(), 60000, "ping");
  const ninth = launchClient();
  started.push(ninth);
  await until(() => ninth.stderr.includes("waiting for one"), 30000, "the ninth relay to wait for a place");
  await sleep(1000);
  assert.equal(ninth.stderr, "every place in the open window is taken; waiting for one\r\n", "the ninth relay did not wait");
  await more.shift().client.close();
  await ninth.connecting;
  assert.match(ninth.stderr, /^every place in the open window is taken; waiting for one\r\normolite MCP server \S+ ready, working in the open window\r\n$/);
  assert.equal(JSON.parse(await text(ninth.client, "get_document", {})).document, "doc1");
  for (const relay of [...more, ninth]) await relay.client.close();

  // Clients killed mid-line and mid-request: the window keeps serving the others and the next one.
  for (const line of ['{"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"add_la',
    '{"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"add_layer","arguments":{"name":"Gone"}}}\n']) {
    const raw = spawn(program, ["--mcp"], { stdio: ["pipe", "pipe", "pipe"] });
    let said = "", heard = "";
    raw.stderr.on("data", (chunk) => (said += chunk));
    raw.stdout.on("data", (chunk) => (heard += chunk));
    const gone = new Promise((resolve) => raw.once("exit", resolve));
    await until(() => said.includes("\n"), 30000, "the relay to be ready");
    assert.match(said, /working in the open window/);
    // A line that is not JSON gets the headless server's parse error (the client reads JSON-RPC only),
    // and the client goes on.
    raw.stdin.write("hello\n");
    await until(() => heard.includes("\n"), 30000, "the answer to a malformed line");
    assert.match(heard, /^\{"jsonrpc":"2\.0","id":null,"error":\{"code":-32700,"message":"Parse error: .+"\}\}\n$/);
    raw.stdin.write(line);
    await sleep(100);
    process.kill(programPid(raw.pid), "SIGKILL");
    await within(gone, 20000, "the killed relay to end");
  }
  const c = await relayClient();
  started.push(c);
  assert.equal(JSON.parse(await text(c.client, "get_document", {})).document, "doc1");
  const left = await layerNames(a.client);
  assert.ok(left.length === original.length || (left.length === original.length + 1 && left[0] === "Gone"), `${left}`);
  await text(c.client, "undo", { steps: left.length - original.length || 1 });
  assert.deepEqual(await layerNames(b.client), original);
  await c.client.close();
  assert.equal(await within(c.exited, 20000, "a relay whose input ended"), 0);
  assert.match(c.stderr, /^ormolite MCP server \S+ ready, working in the open window\r\n$/);

  // The window closes while the relays wait for their input: the next request ends each relay cleanly.
  await within(new Promise((resolve) => {
    const killer = spawn("wine", ["taskkill", "/im", "ormolite.exe"], { stdio: "ignore" });
    killer.once("exit", resolve);
  }), 60000, "taskkill");
  let closed = await within(window.exited, 20000, "the window to close").catch(() => "open");
  if (closed === "open") {
    // The window asked about its document instead of closing: the relays' side is what is tested here.
    console.log("note: the window did not close on its close message; it is ended instead");
    process.kill(programPid(window.child.pid), "SIGKILL");
    closed = await window.exited;
  } else {
    assert.equal(closed, 0, `the window's exit code; its standard error: ${window.stderr}`);
  }
  assert.doesNotMatch(window.stderr, /live request failed/);

  // With no window, `--mcp` serves headless, as ever: its documents are its own.
  const alone = await startClient();
  started.push(alone);
  assert.match(alone.stderr, /^ormolite MCP server \S+ ready\r\n$/);
  assert.match(await text(alone.client, "new_document", { width: 8, height: 8 }), /^Created doc1, 8\u00D78\.\n/);
  await alone.client.close();
  assert.equal(await within(alone.exited, 20000, "the headless server to end"), 0);

  // The person starts the program again: a new window serves the pipe's name, and its doc1 is another
  // document. The relays of the window that closed never reach it: the next request ends each of them
  // as its window closing does, and the new window gets no document of theirs.
  window = startWindow(picture);
  const d = await relayClient();
  started.push(d);
  for (const relay of [a, b]) {
    const call = relay.client.callTool({ name: "new_document", arguments: { width: 8, height: 8, name: "Stray" } });
    await assert.rejects(within(call, 30000, "the call"));
    assert.equal(await within(relay.exited, 30000, "the relay to end"), 0);
    assert.match(relay.stderr, /ready, working in the open window\r\nthe window closed\r\n$/);
  }
  const listedNow = (await text(d.client, "list_documents", {})).split("\r\n");
  assert.equal(listedNow.length, 1, `the new window got a relay's document: ${listedNow}`);
  assert.equal(JSON.parse(await text(d.client, "get_document", {})).layers.length, original.length);

  // The window closes while the relay waits for an answer: the request never runs, the client sees its
  // connection end, and the relay ends with exit code 0.
  const windowProcess = programPid(window.child.pid);
  process.kill(windowProcess, "SIGSTOP");
  const waiting = d.client.callTool({ name: "add_layer", arguments: { name: "Never" } });
  waiting.catch(() => {});
  await sleep(1000);
  process.kill(windowProcess, "SIGKILL");
  await assert.rejects(within(waiting, 30000, "the waiting call"));
  assert.equal(await within(d.exited, 30000, "the relay to end"), 0);
  assert.match(d.stderr, /ready, working in the open window\r\nthe window closed\r\n$/);
  await window.exited;
  console.log(`ok: ${tools.length} tools through the window's pipe`);
} finally {
  for (const { client } of started) await client.close().catch(() => {});
  if (window.child.exitCode === null && window.child.signalCode === null) {
    try {
      process.kill(programPid(window.child.pid), "SIGKILL");
    } catch {}
  }
  rmSync(work, { recursive: true, force: true });
}
