// The official TypeScript SDK's client pieces, loaded from this folder's node_modules; where the SDK is
// not installed the test exits with 77, which ctest reads as skipped.
import { existsSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
if (!existsSync(join(here, "node_modules", "@modelcontextprotocol", "sdk"))) {
  console.error("the MCP SDK is not installed: run `npm ci` in tests/mcp-client");
  process.exit(77);
}
export const { Client } = await import("@modelcontextprotocol/sdk/client/index.js");
export const { StdioClientTransport } = await import("@modelcontextprotocol/sdk/client/stdio.js");
