// Test client: connects to a coordination server through the MCP SDK's stdio
// transport, lists its tools and calls the ones asked for.
// Input on stdin: {"script": path, "env": {...}, "calls": [{"name", "arguments"}]}.
// Output on stdout: {"tools": [descriptors], "results": [texts]}.
import { readFileSync } from 'node:fs';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const request = JSON.parse(readFileSync(0, 'utf8'));
const transport = new StdioClientTransport({
  command: process.execPath,
  args: [request.script],
  env: { ...request.env, PATH: process.env.PATH ?? '' },
  stderr: 'inherit',
});
const client = new Client({ name: 'coordination-test', version: '1.0.0' });
await client.connect(transport);
const listed = await client.listTools();
const results = [];
for (const call of request.calls) {
  const answer = await client.callTool({ name: call.name, arguments: call.arguments ?? {} });
  results.push(answer.content.map((part) => part.text).join(''));
}
await client.close();
process.stdout.write(JSON.stringify({ tools: listed.tools, results }));
