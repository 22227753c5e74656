'use strict';
// The remote-configuration endpoint as the transport tests meet it: a real GraphQL-over-HTTP
// server on loopback that logs in, answers the application query, records every request exactly
// as it arrived, and misbehaves on demand.
//
//   node server.js [--config state.json] [--tls-cert cert.pem --tls-key key.pem]
//
// It listens on 127.0.0.1 on a port the system picks and prints that port as its first line on
// stdout (nothing else goes to stdout). It exits on SIGTERM, SIGINT, or when its stdin closes, so a
// test process that dies takes its peer with it.
//
// Endpoints:
//   POST /graphql   the GraphQL endpoint (schema below)
//   POST /control   JSON merged into the state; {"reset": true} first restores the defaults and
//                   forgets the recorded requests
//   GET  /requests  JSON array of the recorded /graphql requests:
//                   {method, path, headers, body, operations: [{field, args}]}
//
// State (all members optional in /control):
//   username, password  the one account tokenAuth accepts
//   token               the token tokenAuth hands out and apps accepts
//   authScheme          the word before the token in the Authorization header ("JWT")
//   apps                {"<package>": [App, ...]} what apps(package) answers
//   mode                "normal" | "reject-token" | "null-token" | "empty-apps" | "hang" |
//                       "oversized" | "not-json" | "raw" | "status500"
//   size, chunked       for "oversized": body length in bytes, and whether it is sent without a
//                       Content-Length
//   raw                 for "raw": {status, contentType, body, headerBytes}; headerBytes > 0 adds
//                       an x-padding header of that many bytes
const fs = require('fs');
const http = require('http');
const https = require('https');
const { buildSchema, GraphQLError } = require('graphql');
const { createHandler } = require('graphql-http');

const schema = buildSchema(`
  type TokenInfo { token: String }
  type Network { network: String networkKey: String }
  type AdNetwork { title: String adKey: String }
  type AdSource { title: String networks: [AdNetwork] }
  type App { appNetworks: [Network] adSource: [AdSource] }
  type Query { apps(package: String!): [App]! }
  type Mutation { tokenAuth(username: String!, password: String!): TokenInfo }
`);

function defaults() {
  return {
    username: 'publisher',
    password: 'peer-password',
    token: 'peer-token',
    authScheme: 'JWT',
    apps: {},
    mode: 'normal',
    size: 2 * 1024 * 1024,
    chunked: true,
    raw: { status: 200, contentType: 'application/json', body: '', headerBytes: 0 },
  };
}

let state = defaults();
let requests = [];

const rootValue = {
  tokenAuth(args, ctx) {
    ctx.record.operations.push({ field: 'tokenAuth', args: { ...args } });
    if (args.username !== state.username || args.password !== state.password) {
      throw new GraphQLError('Please enter valid credentials');
    }
    return { token: state.mode === 'null-token' ? null : state.token };
  },
  apps(args, ctx) {
    ctx.record.operations.push({ field: 'apps', args: { ...args } });
    const expected = `${state.authScheme} ${state.token}`;
    if (state.mode === 'reject-token' || ctx.authorization !== expected) {
      throw new GraphQLError('Error decoding signature');
    }
    if (state.mode === 'empty-apps') return [];
    return state.apps[args.package] || [];
  },
};

const graphql = createHandler({
  schema,
  rootValue,
  context: (req) => ({ record: req.context.record, authorization: req.headers.authorization }),
});

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

function sendJson(res, status, value) {
  const body = JSON.stringify(value);
  res.writeHead(status, { 'content-type': 'application/json', 'content-length': Buffer.byteLength(body) });
  res.end(body);
}

function oversized(res) {
  const head = '{"data":{"apps":[]},"padding":"';
  const tail = '"}';
  const fill = Math.max(0, state.size - head.length - tail.length);
  const headers = { 'content-type': 'application/json' };
  if (!state.chunked) headers['content-length'] = head.length + fill + tail.length;
  res.writeHead(200, headers);
  res.write(head);
  const block = 'x'.repeat(64 * 1024);
  let left = fill;
  while (left > 0) {
    const n = Math.min(left, block.length);
    res.write(block.slice(0, n));
    left -= n;
  }
  res.end(tail);
}

async function onGraphQL(req, res, body) {
  const record = { method: req.method, path: req.url, headers: req.headers, body, operations: [] };
  requests.push(record);
  switch (state.mode) {
    case 'hang':
      return; // the socket stays open until the client gives up
    case 'oversized':
      return oversized(res);
    case 'not-json':
      res.writeHead(200, { 'content-type': 'text/html' });
      return res.end('<html><body>502 Bad Gateway</body></html>');
    case 'raw': {
      const headers = { 'content-type': state.raw.contentType || 'application/json' };
      if (state.raw.headerBytes > 0) headers['x-padding'] = 'x'.repeat(state.raw.headerBytes);
      res.writeHead(state.raw.status || 200, headers);
      return res.end(state.raw.body || '');
    }
    case 'status500':
      res.writeHead(500, { 'content-type': 'text/plain' });
      return res.end('Internal Server Error');
    default:
      break;
  }
  const [answer, init] = await graphql({
    method: req.method,
    url: req.url,
    headers: req.headers,
    body,
    raw: req,
    context: { record },
  });
  res.writeHead(init.status, init.headers);
  res.end(answer);
}

function onControl(res, body) {
  const parsed = JSON.parse(body || '{}');
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) {
    return sendJson(res, 400, { error: 'control expects a JSON object' });
  }
  const change = { ...parsed };
  if (change.reset) {
    state = defaults();
    requests = [];
  }
  delete change.reset;
  Object.assign(state, change);
  sendJson(res, 200, { ok: true });
}

async function onRequest(req, res) {
  try {
    const body = await readBody(req);
    const path = req.url.split('?')[0];
    if (path === '/graphql') return await onGraphQL(req, res, body);
    if (path === '/control' && req.method === 'POST') return onControl(res, body);
    if (path === '/requests' && req.method === 'GET') return sendJson(res, 200, requests);
    sendJson(res, 404, { error: 'no such endpoint' });
  } catch (err) {
    process.stderr.write(`peer: ${err && err.stack ? err.stack : err}\n`);
    if (!res.headersSent) sendJson(res, 500, { error: String(err && err.message) });
  }
}

function main(argv) {
  let tls = null;
  for (let i = 0; i < argv.length; ++i) {
    const arg = argv[i];
    if (arg === '--config') {
      Object.assign(state, JSON.parse(fs.readFileSync(argv[++i], 'utf8')));
    } else if (arg === '--tls-cert') {
      tls = tls || {};
      tls.cert = fs.readFileSync(argv[++i]);
    } else if (arg === '--tls-key') {
      tls = tls || {};
      tls.key = fs.readFileSync(argv[++i]);
    } else {
      process.stderr.write(`peer: unknown argument ${arg}\n`);
      process.exit(2);
    }
  }
  const server = tls ? https.createServer(tls, onRequest) : http.createServer(onRequest);
  server.listen(0, '127.0.0.1', () => {
    process.stdout.write(`${server.address().port}\n`);
  });
  const stop = () => process.exit(0);
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
  process.stdin.on('end', stop);
  process.stdin.on('close', stop);
  process.stdin.resume();
}

main(process.argv.slice(2));
