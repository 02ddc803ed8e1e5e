// A real MCP client against the built server: the official TypeScript SDK's Client over its stdio
// transport starts `ormolite --mcp --headless`, initialises, lists the tools and calls them.
// Usage: node client.mjs path/to/ormolite
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
if (!existsSync(join(here, "node_modules", "@modelcontextprotocol", "sdk"))) {
  console.error("the MCP SDK is not installed: run `npm ci` in tests/mcp-client");
  process.exit(77);
}
const { Client } = await import("@modelcontextprotocol/sdk/client/index.js");
const { StdioClientTransport } = await import("@modelcontextprotocol/sdk/client/stdio.js");

const program = process.argv[2];
assert.ok(program, "the path of the ormolite program is required");

// The person's rules come from the XDG configuration folder and reach the instructions.
const config = mkdtempSync(join(tmpdir(), "ormolite-mcp-client-"));
mkdirSync(join(config, "Ormolite_rodedi_rov"));
writeFileSync(join(config, "Ormolite_rodedi_rov", "ai-rules.md"), "\r\n# House rules\r\n\r\nName every layer \"by role\".\r\n");

const call = (client, name, args = {}) => client.callTool({ name, arguments: args });

// The one text of a successful answer.
async function text(client, name, args) {
  const result = await call(client, name, args);
  assert.equal(result.isError, false, `${name}: ${JSON.stringify(result.content)}`);
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, "text");
  return result.content[0].text;
}

// A document answer: its summary line, and the description parsed.
async function documentAnswer(client, name, args) {
  const answer = await text(client, name, args);
  const newline = answer.indexOf("\n");
  assert.ok(newline > 0, answer);
  const description = answer.slice(newline + 1);
  assert.ok(description.startsWith('{\r\n  "document": "'), description.slice(0, 40));
  return { summary: answer.slice(0, newline), description, parsed: JSON.parse(description) };
}

async function refusal(client, name, args, message) {
  const result = await call(client, name, args);
  assert.deepEqual(result, { content: [{ type: "text", text: message }], isError: true }, name);
}

// A scripted session over whole documents, as an assistant would run it.
async function documentSession(client) {
  const work = mkdtempSync(join(tmpdir(), "ormolite-mcp-documents-"));
  try {
    await refusal(client, "get_document", {}, "No document is open. Call new_document or open_document first.");
    await refusal(client, "new_document", { width: 30000, height: 3334 },
      "30000\u00D73334 is not a canvas size this editor allows (up to 30000 a side).");
    await refusal(client, "new_document", { height: 5 }, "'width' is required.");

    const created = await documentAnswer(client, "new_document", { width: 64, height: 48, name: "Poster" });
    assert.equal(created.summary, "Created doc1, 64\u00D748.");
    const described = await text(client, "get_document", {});
    assert.equal(described, created.description);
    assert.equal(created.parsed.document, "doc1");
    assert.equal(created.parsed.title, "Poster");
    assert.equal(created.parsed.unsaved_changes, false);
    assert.deepEqual(Object.keys(created.parsed),
      ["document", "title", "width", "height", "resolution", "unsaved_changes", "layer_order", "layers"]);
    assert.equal(created.parsed.layers.length, 1);
    assert.equal(created.parsed.layers[0].kind, "pixels");

    // A look at it: the summary line, then a PNG of the whole canvas.
    const look = await call(client, "render", { zoom: 2, region: { x: 4, y: 4, width: 8, height: 4 } });
    assert.equal(look.isError, false);
    assert.equal(look.content.length, 2);
    assert.equal(look.content[0].text,
      "doc1, canvas region 4,4 8\u00D74, shown at 200% as 16\u00D78; image pixel (px, py) is canvas (4 + px/2, 4 + py/2).");
    assert.equal(look.content[1].type, "image");
    assert.equal(look.content[1].mimeType, "image/png");
    const png = Buffer.from(look.content[1].data, "base64");
    assert.deepEqual([...png.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10]);
    assert.equal(png.readUInt32BE(16), 16);
    assert.equal(png.readUInt32BE(20), 8);

    // The canvas grows as one step; undo and redo walk it.
    await refusal(client, "resize_canvas", { width: 80, height: 60, anchor: "Center" },
      "'anchor' is not one of top_left, top, top_right, left, center, right, bottom_left, bottom, bottom_right.");
    await refusal(client, "resize_canvas", { width: 0, height: 60 }, "0\u00D760 is not a canvas size this editor allows.");
    const resized = await documentAnswer(client, "resize_canvas", { width: 80, height: 60, anchor: "top_left" });
    assert.equal(resized.summary, "Canvas is now 80\u00D760.");
    assert.equal(resized.parsed.unsaved_changes, true);
    assert.equal((await documentAnswer(client, "undo", {})).summary, "Undid 1 step.");
    assert.equal(await text(client, "undo", {}), "Nothing to undo.");
    assert.equal((await documentAnswer(client, "redo", { steps: 3 })).summary, "Redid 1 step.");
    assert.equal(await text(client, "redo", {}), "Nothing to redo.");

    const picture = join(work, "exports", "picture.png");
    await refusal(client, "export_image", { path: join(work, "exports", "picture.gif") },
      "export_image writes .png, .jpg or .jpeg.");
    assert.equal(existsSync(join(work, "exports")), false);
    const exported = await text(client, "export_image", { path: picture });
    assert.match(exported, new RegExp(`^Exported 80\u00D760 to .*picture\\.png \\(\\d+ KB\\)\\.$`));
    assert.deepEqual([...readFileSync(picture).subarray(0, 4)], [137, 80, 78, 71]);

    await refusal(client, "save_document", { path: join(work, "saved", "Poster.png") },
      "save_document writes .psd or .orml; use export_image for PNG or JPEG.");
    assert.equal(existsSync(join(work, "saved")), false);
    const project = join(work, "saved", "Poster.orml");
    assert.equal(await text(client, "save_document", { path: project }), `Saved doc1 to ${project}.`);
    const savedDescription = await text(client, "get_document", {});
    assert.equal(JSON.parse(savedDescription).unsaved_changes, false);
    assert.equal(JSON.parse(savedDescription).path, project);

    // A second document; listing, choosing and closing.
    assert.equal((await documentAnswer(client, "new_document", { width: 10, height: 10, background: "transparent" })).summary,
      "Created doc2, 10\u00D710.");
    assert.equal(await text(client, "list_documents", {}),
      `doc1: Poster, 80\u00D760, 1 layers, ${project}\r\ndoc2: Untitled, 10\u00D710, 1 layers (current)`);
    await refusal(client, "select_document", { document: "doc9" }, "No open document is called 'doc9'. Open ones: doc1, doc2.");
    assert.equal((await documentAnswer(client, "select_document", { document: "poster" })).summary, "doc1 is current.");
    assert.equal(await text(client, "close_document", { document: "doc2" }), "Closed doc2.");
    await refusal(client, "get_document", { document: "doc2" }, "No open document is called 'doc2'. Open ones: doc1.");
    assert.equal(await text(client, "close_document", {}), "Closed doc1.");
    assert.equal(await text(client, "list_documents", {}), "No documents are open.");

    // Opened again, the project describes itself as it was saved, under its new id.
    await refusal(client, "open_document", { path: join(work, "saved", "missing.orml") },
      `No file at ${join(work, "saved", "missing.orml")}.`);
    const reopened = await documentAnswer(client, "open_document", { path: project });
    assert.equal(reopened.summary, `Opened ${project} as doc3.`);
    assert.equal(reopened.description, savedDescription.replace('"document": "doc1"', '"document": "doc3"'));
    assert.equal(await text(client, "get_document", { document: "doc3" }), reopened.description);
  } finally {
    rmSync(work, { recursive: true, force: true });
  }
}

const transport = new StdioClientTransport({
  command: program,
  args: ["--mcp", "--headless"],
  env: { ...process.env, XDG_CONFIG_HOME: config },
  stderr: "pipe",
});
let stderr = "";
transport.stderr?.on("data", (chunk) => (stderr += chunk));

const client = new Client({ name: "ormolite-test-client", version: "1.0.0" });
try {
  await client.connect(transport);

  const info = client.getServerVersion();
  assert.equal(info.name, "ormolite");
  assert.equal(info.title, "Ormolite image editor");
  assert.equal(typeof info.version, "string");
  assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });
  const instructions = client.getInstructions();
  assert.ok(instructions.startsWith("Ormolite is a layered image editor."), instructions.slice(0, 80));
  assert.ok(
    instructions.endsWith('Follow these rules, set by the person who uses this editor:\n\n# House rules\r\n\r\nName every layer "by role".'),
    JSON.stringify(instructions.slice(-160)),
  );

  await client.ping();

  const { tools } = await client.listTools();
  assert.ok(tools.length >= 1);
  const fonts = tools.find((tool) => tool.name === "list_fonts");
  assert.ok(fonts, "list_fonts is listed");
  assert.equal(fonts.description, "List installed font families, optionally only those containing 'query'.");
  assert.deepEqual(fonts.inputSchema, {
    type: "object",
    properties: { query: { type: "string", description: 'Part of a family name, e.g. "Gothic" or "Serif".' } },
  });

  // The document tools lead the list, in their fixed order.
  assert.deepEqual(
    tools.slice(0, 13).map((tool) => tool.name),
    ["new_document", "open_document", "save_document", "export_image", "list_documents", "select_document",
      "close_document", "get_document", "render", "undo", "redo", "resize_canvas", "list_fonts"],
  );
  await documentSession(client);

  // The installed fonts (setup installs fonts-nanum) are listed by their English family names.
  const listed = await client.callTool({ name: "list_fonts", arguments: { query: "NanumGothic" } });
  assert.deepEqual(listed, { content: [{ type: "text", text: "NanumGothic\nNanumGothicCoding" }], isError: false });

  // Live text in Korean and Latin (fallback fonts draw what the default face lacks), then a JPEG export
  // of it, which the Linux server writes through libjpeg-turbo and the Windows program through WIC.
  const textWork = mkdtempSync(join(tmpdir(), "ormolite-mcp-text-"));
  try {
    await client.callTool({ name: "new_document", arguments: { width: 200, height: 80 } });
    const added = await client.callTool({
      name: "add_text", arguments: { text: "\uC548\uB155 Hello", x: 10, y: 50, size: 30 } });
    assert.match(added.content[0].text, /^Added text '\uC548\uB155 Hello' [0-9a-f-]{36} at x -?\d+, y -?\d+, \d+\u00D7\d+\.$/);
    const id = added.content[0].text.split(" ")[4];
    const edited = await client.callTool({
      name: "edit_text", arguments: { layer: id, start: 0, end: 2, color: "#ff0000" } });
    assert.match(edited.content[0].text, /^Set '\uC548\uB155 Hello' [0-9a-f-]{36} at /);
    const jpeg = join(textWork, "text.jpg");
    const exported = await client.callTool({ name: "export_image", arguments: { path: jpeg, quality: 80 } });
    assert.equal(exported.isError, false, exported.content[0].text);
    const bytes = readFileSync(jpeg);
    assert.deepEqual([...bytes.subarray(0, 3)], [0xff, 0xd8, 0xff]);
  } finally {
    rmSync(textWork, { recursive: true, force: true });
  }

  const unknown = await client.callTool({ name: "no_such_tool", arguments: {} });
  assert.deepEqual(unknown, { content: [{ type: "text", text: "No tool 'no_such_tool'." }], isError: true });

  const { resources } = await client.listResources();
  assert.deepEqual(resources, []);
  const { prompts } = await client.listPrompts();
  assert.deepEqual(prompts, []);

  assert.match(stderr, /^ormolite MCP server \S+ ready\r?\n$/);
  console.log(`ok: ${tools.length} tool(s), server ${info.version}`);
} finally {
  await client.close();
  rmSync(config, { recursive: true, force: true });
}
