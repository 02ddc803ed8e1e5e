// A real MCP client against the built server: the official TypeScript SDK's Client over its stdio
// transport starts `ormolite --mcp --headless`, initialises, lists the tools and calls them.
// Usage: node client.mjs path/to/ormolite
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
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

  const listed = await client.callTool({ name: "list_fonts", arguments: { query: "Gothic" } });
  assert.deepEqual(listed, { content: [{ type: "text", text: "No fonts found." }], isError: false });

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
