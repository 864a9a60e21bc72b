/*
 * Supplies the Node program that ArkProxySlot::start writes to disk and launches. Inside it, a GET
 * is passed on without the caller's headers, while any other request is collected whole and sent
 * as a POST, because its body may have to be rewritten first. Answers are streamed back as they
 * arrive, and a failed connection to the host becomes a 502. Standard output carries just the
 * ready line that await_ready parses; diagnostics go to standard error, which the launcher
 * discards.
 */
#include "agent/ark_proxy.h"

namespace mirevak::agent {

// The local request proxy for the Ark provider, run with Node: it rewrites
// Responses requests into the subset Ark accepts and forwards everything to
// the provider's HTTPS host. Arguments: the target host and the port (0
// lets the system choose). Prints "MIREVAK_VOLC_PROXY_READY:<port>" once
// listening.
std::string_view ark_proxy_script() {
  // Only URLs containing "/responses" are rewritten. strip builds a new object from the fields it
  // knows, so anything else in the request is left out, as are input objects without a role. An
  // item with role "user" and content ["hi"] becomes content [{type: 'input_text', text: 'hi'}].
  // forwardHeaders steps by two because rawHeaders alternates names and values; it compares
  // lowercased names, so entries added to DROPPED_HEADERS must be lowercase. The content length is
  // set anew from the rewritten body. The script must not contain the sequence that closes this
  // raw string.
  static constexpr std::string_view kScript = R"JS('use strict';
const http = require('http');
const https = require('https');

const target = process.argv[2];
const port = Number(process.argv[3] || 0);
if (!target) process.exit(1);

const DROPPED_HEADERS = new Set(['host', 'connection', 'accept-encoding', 'content-length',
  'x-oai-http-reasoning', 'x-codex-http-reasoning', 'x-responsesapi-client-metadata']);

function mapPart(part) {
  if (typeof part === 'string') return { type: 'input_text', text: part };
  if (!part || typeof part !== 'object') return null;
  if (part.type === 'input_text' || (part.type === undefined && part.text !== undefined)) {
    return { type: 'input_text', text: String(part.text) };
  }
  if (part.type === 'input_image' || part.type === 'input_image_url' || part.image_url !== undefined) {
    return part.image_url !== undefined ? { type: 'input_image', image_url: part.image_url } : part;
  }
  process.stderr.write('[volc-proxy] strip content type: ' + (part.type || 'text') + '\n');
  return part.text !== undefined ? { type: 'input_text', text: part.text } : null;
}

function strip(body) {
  const out = { model: body.model || 'doubao-seed-2-1-pro-260628' };
  if (Array.isArray(body.input)) {
    out.input = [];
    for (const item of body.input) {
      if (!item || typeof item !== 'object') { out.input.push(item); continue; }
      if (item.role === undefined) continue;
      const content = Array.isArray(item.content)
        ? item.content.map(mapPart).filter((p) => p !== null)
        : item.content;
      out.input.push({ role: item.role, content });
    }
  }
  for (const key of ['instructions', 'max_output_tokens', 'temperature']) {
    if (body[key]) out[key] = body[key];
  }
  if (typeof body.stream === 'boolean') out.stream = body.stream;
  return out;
}

function forwardHeaders(raw, length) {
  const headers = {};
  for (let i = 0; i < raw.length; i += 2) {
    const name = raw[i].toLowerCase();
    if (DROPPED_HEADERS.has(name) || name.startsWith('x-stainless') || name.startsWith('x-openai')) continue;
    headers[raw[i]] = raw[i + 1];
  }
  headers['content-length'] = String(length);
  headers['accept'] = 'text/event-stream';
  return headers;
}

const server = http.createServer((req, res) => {
  if (req.method === 'GET') {
    const upstream = https.request({ host: target, port: 443, path: req.url, method: 'GET' }, (answer) => {
      res.writeHead(answer.statusCode || 502, answer.headers);
      answer.pipe(res);
    });
    upstream.on('error', () => { res.writeHead(502); res.end(); });
    upstream.end();
    return;
  }
  const chunks = [];
  req.on('data', (chunk) => chunks.push(chunk));
  req.on('end', () => {
    let body = Buffer.concat(chunks);
    try {
      const parsed = JSON.parse(body.toString('utf8'));
      if (req.url.includes('/responses')) {
        const before = body.length;
        body = Buffer.from(JSON.stringify(strip(parsed)), 'utf8');
        process.stderr.write('[volc-proxy] request size: ' + before + ' -> ' + body.length + '\n');
      }
    } catch (e) {
      // Not JSON: forwarded as it came.
    }
    const upstream = https.request({ host: target, port: 443, path: req.url, method: 'POST',
      headers: forwardHeaders(req.rawHeaders, body.length) }, (answer) => {
      const headers = Object.assign({}, answer.headers);
      if (headers['transfer-encoding'] === 'chunked') delete headers['transfer-encoding'];
      res.writeHead(answer.statusCode || 502, headers);
      answer.pipe(res);
    });
    upstream.on('error', (error) => {
      process.stderr.write('[volc-proxy] error:' + error.message + '\n');
      res.writeHead(502);
      res.end();
    });
    upstream.end(body);
  });
});

server.listen(port, '127.0.0.1', () => {
  process.stdout.write('MIREVAK_VOLC_PROXY_READY:' + server.address().port + '\n');
});
)JS";
  return kScript;
}

}  // namespace mirevak::agent
