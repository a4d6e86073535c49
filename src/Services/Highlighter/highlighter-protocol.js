// One request per line on stdin: {"id", "language" (an identifier or "auto"), "text"}.
// One answer per line on stdout: {"id", "language", "runs": [[start, end, [classes per nesting level]]]}
// with UTF-16 offsets into the text, or {"id", "error"}.
hljs.configure({ ignoreUnescapedHTML: true, throwUnescapedHTML: false });

const ENTITIES = { '&amp;': '&', '&lt;': '<', '&gt;': '>', '&quot;': '"', '&#x27;': "'", '&#39;': "'" };

// highlight.js answers HTML: spans with classes around escaped text.
function runsFromHtml(html) {
  const runs = [];
  const stack = [];
  let offset = 0;
  const token = /<span class="([^"]*)">|<\/span>|&(?:amp|lt|gt|quot|#x27|#39);|[^<&]+|[<&]/g;
  let match;
  while ((match = token.exec(html)) !== null) {
    const piece = match[0];
    if (match[1] !== undefined) {
      stack.push(match[1]);
      continue;
    }
    if (piece === '</span>') {
      stack.pop();
      continue;
    }
    const length = piece.charCodeAt(0) === 0x26 ? 1 : piece.length;
    if (stack.length > 0) {
      const last = runs.length > 0 ? runs[runs.length - 1] : null;
      if (last && last[1] === offset && last[2].length === stack.length && last[2].every((c, i) => c === stack[i]))
        last[1] += length;
      else
        runs.push([offset, offset + length, stack.slice()]);
    }
    offset += length;
  }
  return runs;
}

function answer(request) {
  const text = typeof request.text === 'string' ? request.text : '';
  if (request.language === 'auto') {
    const result = hljs.highlightAuto(text);
    return { id: request.id, language: result.language || 'plaintext', runs: runsFromHtml(result.value) };
  }
  if (typeof request.language !== 'string' || !hljs.getLanguage(request.language))
    return { id: request.id, error: 'unknown language' };
  const result = hljs.highlight(text, { language: request.language, ignoreIllegals: true });
  return { id: request.id, language: request.language, runs: runsFromHtml(result.value) };
}

let buffered = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => {
  buffered += chunk;
  let newline;
  while ((newline = buffered.indexOf('\n')) >= 0) {
    const line = buffered.slice(0, newline);
    buffered = buffered.slice(newline + 1);
    if (line.trim() === '')
      continue;
    let request;
    try {
      request = JSON.parse(line);
    } catch (error) {
      continue;
    }
    let reply;
    try {
      reply = answer(request);
    } catch (error) {
      reply = { id: request.id, error: String((error && error.message) || error) };
    }
    process.stdout.write(JSON.stringify(reply) + '\n');
  }
});
process.stdin.on('end', () => process.exit(0));
