// A real MCP client against the built server: the official TypeScript SDK's Client over its stdio
// transport starts `ormolite --mcp --headless`, initialises, lists the tools and calls them.
// Usage: node client.mjs path/to/ormolite
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { inflateSync } from "node:zlib";
import { picturePng, solidPng } from "./pictures.mjs";
import { Client, StdioClientTransport } from "./sdk.mjs";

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

// ---- A poster built from layers ----

// The pixels of an 8-bit RGB or RGBA PNG without interlacing, as render answers it.
function readPng(png) {
  let offset = 8, width = 0, height = 0, channels = 4;
  const data = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.toString("ascii", offset + 4, offset + 8);
    const body = png.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8);
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === "IDAT") data.push(body);
    offset += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let i = 0; i < stride; i++) {
      const x = raw[y * (stride + 1) + 1 + i];
      const a = i >= channels ? pixels[y * stride + i - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const c = i >= channels && y > 0 ? pixels[(y - 1) * stride + i - channels] : 0;
      const p = a + b - c;
      const paeth = Math.abs(p - a) <= Math.abs(p - b) && Math.abs(p - a) <= Math.abs(p - c) ? a
        : Math.abs(p - b) <= Math.abs(p - c) ? b : c;
      const predicted = [0, a, b, (a + b) >> 1, paeth][filter];
      pixels[y * stride + i] = (x + predicted) & 255;
    }
  }
  return { width, height, at: (x, y) => [...pixels.subarray((y * width + x) * channels, (y * width + x + 1) * channels)] };
}

function near(actual, expected, tolerance, what) {
  assert.ok(actual.every((v, i) => Math.abs(v - expected[i]) <= tolerance), `${what}: ${actual} is not near ${expected}`);
}

// A small poster as an assistant would build it: a sky gradient, a picture, shapes, a shine clipped to
// the band, a group moved as one, a layer added and deleted, and a look at the result.
async function posterSession(client) {
  const id = "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}";
  const added = async (args, tool, pattern) => {
    const answer = await text(client, tool, args);
    assert.match(answer, new RegExp(`^${pattern.replace("ID", `(${id})`)}$`), answer);
    return answer.match(new RegExp(id))[0];
  };
  await documentAnswer(client, "new_document", { width: 120, height: 80, name: "Poster", background: "transparent" });
  await added({ start: [0, 0], end: { x: 0, y: 80 }, from: "#1e3a8a", to: "#93c5fd", name: "Sky" }, "add_gradient",
    "Added gradient 'Sky' ID at x 0, y 0, 120\u00D780\\.");
  const logo = solidPng(8, 8, [0, 160, 0, 255]);
  await added({ data: `data:image/png;base64,${logo.toString("base64")}`, x: 4, y: 4, width: 16, name: "Logo" },
    "add_image", "Added image 'Logo' ID at x 4, y 4, 16\u00D716\\.");
  const band = await added({ kind: "rectangle", x: 10, y: 50, width: 100, height: 20, fill: "#ff0000", name: "Band" },
    "add_shape", "Added shape 'Band' ID at x 8, y 48, 104\u00D724\\.");
  await added({ kind: "ellipse", x: 80, y: 8, width: 24, height: 24, fill: "#ffd700" }, "add_shape",
    "Added shape 'Ellipse' ID at x 78, y 6, 28\u00D728\\.");
  await added({ start: [0, 40], end: [0, 70], from: "white", to: "transparent", name: "Shine", above: "Band" },
    "add_gradient", "Added gradient 'Shine' ID at x 0, y 0, 120\u00D780\\.");
  assert.equal(await text(client, "set_clipping", { layer: "Shine" }), "'Shine' is clipped to 'Band'.");
  assert.match(await text(client, "update_layer", { layer: "Ellipse", name: "Sun", x: 90 }),
    new RegExp(`^Updated 'Sun' ${id} at x 90, y 6, 28\u00D728\\.$`));
  await refusal(client, "update_layer", { layer: "Sun", width: 1e300 }, "That placement is out of range.");
  await refusal(client, "add_image", { data: "not base64!" }, "'data' is not base64.");
  // Bytes that are no picture: the Linux services name the formats they read, the core's own PNG alone.
  const notPicture = await call(client, "add_image", { data: Buffer.from("not an image").toString("base64") });
  assert.equal(notPicture.isError, true);
  assert.match(notPicture.content[0].text, /^(The data is not an image this editor reads|The picture could not be read)/);
  await added({}, "add_layer", "Added empty layer 'Layer 2' ID\\.");  // the new document's own is Layer 1
  assert.equal(await text(client, "delete_layers", { layers: ["Layer 2"] }), "Deleted 1 layer.");
  const grouped = await documentAnswer(client, "group_layers", { layers: ["Band", "Shine"], name: "Banner" });
  assert.match(grouped.summary, new RegExp(`^Grouped into ${id}\\.$`));
  // The shine covers the canvas, so the group's contents start at the top: y 2 moves them 2 down.
  assert.match(await text(client, "update_layer", { layer: "Banner", y: 2 }), new RegExp(`^Updated 'Banner' ${id}\\.$`));

  const described = JSON.parse(await text(client, "get_document", {}));
  const byName = Object.fromEntries(described.layers.map((layer) => [layer.name, layer]));
  assert.deepEqual(Object.keys(byName).sort(), ["Band", "Banner", "Layer 1", "Logo", "Shine", "Sky", "Sun"]);
  assert.equal(byName.Band.id, band);
  assert.equal(byName.Band.parent, byName.Banner.id);
  assert.equal(byName.Banner.kind, "group");
  assert.deepEqual(byName.Band.bounds, { x: 8, y: 50, width: 104, height: 24 });
  assert.equal(byName.Shine.clipped_to, `Band (${band})`);
  assert.deepEqual(byName.Logo.bounds, { x: 4, y: 4, width: 16, height: 16 });

  const look = await call(client, "render", { zoom: 1 });
  assert.equal(look.isError, false);
  const picture = readPng(Buffer.from(look.content[1].data, "base64"));
  assert.deepEqual([picture.width, picture.height], [120, 80]);
  near(picture.at(60, 0).slice(0, 3), [0x1e, 0x3a, 0x8a], 4, "the top of the sky");
  near(picture.at(10, 10).slice(0, 3), [0, 160, 0], 0, "the logo");
  near(picture.at(104, 20).slice(0, 3), [255, 215, 0], 0, "the sun");
  near(picture.at(60, 71).slice(0, 3), [255, 0, 0], 24, "the band's foot, its shine almost gone");
  near(picture.at(60, 52).slice(0, 3), [255, 166, 166], 20, "the shine at the band's top edge");
  const sky = picture.at(5, 40).slice(0, 3);
  assert.ok(sky[2] > sky[0] + 60, `the shine stays inside the band: ${sky}`);

  assert.match((await documentAnswer(client, "undo", { steps: 2 })).summary, /^Undid 2 steps\.$/);
  assert.match(await text(client, "close_document", {}), /^Closed doc\d+\.$/);
}

// Retouching a photo as an assistant would: select, feather, fill, paint, clone, heal, liquify, distort
// and mask. Every step is one undo step: undoing it gives back the earlier render byte for byte, and
// redoing it the later one.
async function retouchSession(client) {
  const id = "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}";
  await documentAnswer(client, "new_document", { width: 64, height: 48, name: "Retouch", background: "transparent" });
  // Stripes four pixels wide over a vertical ramp, so every tool has something to move.
  const photo = picturePng(64, 48, (x, y) => (x >> 2) % 2 ? [200, 40 + 4 * y, 30, 255] : [20, 90, 220 - 3 * y, 255]);
  assert.match(await text(client, "add_image", { data: photo.toString("base64"), name: "Photo" }),
    new RegExp(`^Added image 'Photo' ${id} at x 0, y 0, 64\u00D748\\.$`));
  const look = async () => {
    const result = await call(client, "render", { zoom: 1 });
    assert.equal(result.isError, false);
    return result.content[1].data;
  };

  assert.equal(await text(client, "select", { shape: "rectangle", x: 8, y: 8, width: 20, height: 16 }),
    "Selected within x 8, y 8, 20\u00D716.");
  assert.equal(await text(client, "select", { shape: "ellipse", x: 40, y: 20, width: 16, height: 16, mode: "add" }),
    "Selected within x 8, y 8, 48\u00D728.");
  await refusal(client, "modify_selection", { scale: 0 }, "'scale' must be above 0.");
  assert.equal(await text(client, "modify_selection", { feather: 2 }), "Selected within x 8, y 8, 48\u00D728, feathered 2 px.");
  const described = JSON.parse(await text(client, "get_document", {}));
  assert.deepEqual(described.selection, { empty: false, x: 8, y: 8, width: 48, height: 28, feather: 2 });

  const steps = [
    ["fill_selection", { layer: "Photo", color: "#ffcc00", opacity: 0.5 }, `^Filled 'Photo' ${id} inside the selection\\.$`],
    ["select", { shape: "none" }, null],
    ["paint_stroke", { layer: "Photo", tool: "brush", color: "#00ff00", size: 6, points: [[4, 40], [30, 44], [60, 40]] },
      "^Painted 1 stroke \\(3 points\\) with brush on 'Photo'\\.$"],
    ["paint_stroke", { layer: "Photo", tool: "clone", source: [10, 10], size: 8, points: [[40, 30], [50, 30]] },
      "^Painted 1 stroke \\(2 points\\) with clone on 'Photo'\\.$"],
    ["paint_stroke", { layer: "Photo", tool: "heal", size: 6, strokes: [[[20, 41], [26, 43]]] },
      "^Painted 1 stroke \\(2 points\\) with heal on 'Photo'\\.$"],
    ["liquify", { layer: "Photo", tool: "twirl", points: [[32, 24]], size: 30, repeat: 4 }, "^Liquified 'Photo' with 1 stroke\\.$"],
    ["distort_layer", { layer: "Photo", moves: { top_right: { dx: -8, dy: 4 } } },
      `^Distorted 'Photo' ${id}; it now spans x 0, y 0, 64\u00D748\\.$`],
    ["set_mask", { layer: "Photo", shape: "linear_gradient", start: [0, 0], end: [64, 0] }, "^'Photo' mask set\\.$"],
    ["paint_stroke", { layer: "Photo", tool: "brush", color: "white", mask: true, size: 10, points: [[56, 24]] },
      "^Painted 1 stroke \\(1 points\\) with brush on 'Photo''s mask\\.$"],
  ];
  for (const [tool, args, answer] of steps) {
    if (!answer) {
      await text(client, tool, args);
      continue;
    }
    const before = await look();
    assert.match(await text(client, tool, args), new RegExp(answer), tool);
    const after = await look();
    assert.notEqual(after, before, `${tool} changed the picture`);
    assert.equal((await documentAnswer(client, "undo", {})).summary, "Undid 1 step.");
    assert.equal(await look(), before, `undoing ${tool} gives back the earlier picture`);
    assert.equal((await documentAnswer(client, "redo", {})).summary, "Redid 1 step.");
    assert.equal(await look(), after, `redoing ${tool} gives back its picture`);
  }
  const mask = JSON.parse(await text(client, "get_document", {})).layers.find((layer) => layer.name === "Photo");
  assert.ok(mask.mask, JSON.stringify(mask));
  assert.match(await text(client, "close_document", {}), /^Closed doc\d+\.$/);
}

// ---- The whole tool list, the reference tools and batch ----

const REGISTRY = [
  "new_document", "open_document", "save_document", "export_image", "list_documents", "select_document",
  "close_document", "get_document", "render", "undo", "redo", "resize_canvas", "list_fonts",
  "add_layer", "add_image", "add_text", "edit_text", "add_shape", "add_gradient", "update_layer", "arrange_layer",
  "delete_layers", "duplicate_layer", "group_layers", "ungroup", "merge_layers", "rasterize_layer", "set_clipping",
  "set_mask", "set_effects", "add_adjustment", "edit_adjustment", "apply_filter", "remove_background",
  "generate_image", "select", "modify_selection", "fill_selection", "copy_to_layer", "paint_stroke", "liquify",
  "warp_layer", "distort_layer", "batch", "guide", "put_pixels", "add_path", "compare_image",
];
function checkRegistry(names) {
  assert.equal(REGISTRY.length, 48);
  assert.deepEqual(names, REGISTRY);
}

// Material carried over exactly, a free shape, the comparison with the reference, and batches.
async function referenceSession(client) {
  const guide = await text(client, "guide", {});
  assert.ok(guide.startsWith("## How to work\n\n- Plan the layers before drawing"), guide.slice(0, 60));
  assert.ok((await text(client, "guide", { topic: "reproduce" })).startsWith("# Recreating a reference picture\n\n"));
  await refusal(client, "guide", { topic: "Design" }, "'Design' is not a topic: reproduce, design, retouch.");

  await text(client, "new_document", { width: 24, height: 16, background: "transparent" });
  const data = solidPng(24, 16, [200, 40, 10, 255]).toString("base64");
  assert.match(await text(client, "put_pixels", { data }), /^Added pixels 'Image' [0-9a-f-]{36} at x 0, y 0, 24\u00D716\.$/);
  const compared = await call(client, "compare_image", { data });
  assert.equal(compared.isError, false);
  assert.ok(compared.content[0].text.startsWith(
    "Similarity 100.0% (mean difference 0.0 of 255 per channel); 0.0% of pixels differ by more than 24.\r\n"),
    compared.content[0].text);
  assert.equal(compared.content[1].type, "image");
  assert.equal(compared.content[1].mimeType, "image/png");
  const shown = readPng(Buffer.from(compared.content[1].data, "base64"));
  assert.equal(shown.width, 24);

  assert.match(await text(client, "add_path", { d: "M 2 2 L 12 2 L 12 10 Z", fill: "#00FF00" }),
    /^Added path 'Path' [0-9a-f-]{36} at x 1, y 1, 12\u00D710\.$/);
  await refusal(client, "add_path", { d: "M 0 0 X 5 5" }, "'X' is not a path command (M L H V C S Q T A Z).");
  await refusal(client, "add_path", { d: "M 0 0 L 10" },
    'Path data has something that is not a number at character 10: "".');

  const batch = await call(client, "batch", { calls: [
    { tool: "add_path", arguments: { d: "M 0 0 H 5 V 5 Z", as: "selection" } }, { tool: "render" }] });
  assert.equal(batch.isError, false);
  assert.match(batch.content[0].text, /^Ran 2 calls as one step\.\n1\. add_path: Selected within x 0, y 0, 5\u00D75\.\r\n2\. render: /);
  assert.equal(batch.content[1].type, "image");
  const undone = await call(client, "batch", { calls: [{ tool: "add_layer" }, { tool: "undo" }] });
  assert.equal(undone.isError, true);
  assert.ok(undone.content[0].text.startsWith(
    "The batch was undone: call 2 (undo) failed: undo cannot be inside a batch.. Nothing it did was kept.\n"),
    undone.content[0].text);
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
  checkRegistry(tools.map((tool) => tool.name));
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

  await posterSession(client);
  await retouchSession(client);
  await referenceSession(client);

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
