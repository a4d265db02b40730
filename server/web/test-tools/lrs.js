#!/usr/bin/env node
// A learning record store for the server's tests: it takes xAPI statements
// (PUT /statements?statementId=ID, POST /statements), checks every one with
// the xAPI validator and refuses an invalid one with 400, keeps each id once
// (the same statement again is taken as the one it has; another under a
// known id is refused with 409), and answers GET /statements with them in
// the order they came. What it stored is also appended to a file, read back
// when it starts, so that a store stopped and started again keeps it.
//
//   node lrs.js --port N --store FILE [--user NAME --password-file FILE]
//
// Besides: GET /about (its version), GET /test/log (the requests it took,
// as counts), all behind the same Basic authentication.
'use strict';

const fs = require('fs');
const http = require('http');
const validate = require('@learninglocker/xapi-validation').default;

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}

const port = Number(option('--port', '0'));
const storeFile = option('--store', '');
const user = option('--user', '');
const passwordFile = option('--password-file', '');
const password = passwordFile ? fs.readFileSync(passwordFile, 'utf8').split('\n')[0] : '';

const statements = [];
const byId = new Map();
const log = { puts: 0, posts: 0, repeats: 0, refused: [], unauthorised: 0 };

if (storeFile && fs.existsSync(storeFile)) {
  for (const line of fs.readFileSync(storeFile, 'utf8').split('\n')) {
    if (!line) continue;
    const statement = JSON.parse(line);
    statements.push(statement);
    byId.set(statement.id, statement);
  }
}

// The statement as the learner's server sent it, without what the store adds.
function sent(statement) {
  const { stored, authority, version, ...rest } = statement;
  return JSON.stringify(rest);
}

// Takes one statement: 'stored', 'repeat', or a refusal { status, message }.
function take(statement, id) {
  if (typeof statement !== 'object' || statement === null || Array.isArray(statement))
    return { status: 400, message: 'a statement is an object' };
  if (id !== undefined) {
    if (statement.id !== undefined && statement.id !== id)
      return { status: 400, message: 'the statement id differs from statementId' };
    statement.id = id;
  }
  const warnings = validate(statement);
  if (warnings.length > 0)
    return {
      status: 400,
      message: warnings.map((w) => `${w.path.join('.')}: ${w.constructor.name}`).join('; '),
    };
  if (statement.id === undefined)
    return { status: 400, message: 'the test store takes statements with ids only' };
  const known = byId.get(statement.id);
  if (known) {
    if (sent(known) === sent(statement)) return 'repeat';
    return { status: 409, message: `another statement has the id ${statement.id}` };
  }
  const kept = { ...statement, stored: new Date().toISOString() };
  if (storeFile) {
    const fd = fs.openSync(storeFile, 'a');
    fs.writeSync(fd, JSON.stringify(kept) + '\n');
    fs.fsyncSync(fd);
    fs.closeSync(fd);
  }
  statements.push(kept);
  byId.set(kept.id, kept);
  return 'stored';
}

function answer(response, status, body) {
  const text = body === undefined ? '' : typeof body === 'string' ? body : JSON.stringify(body);
  response.writeHead(status, {
    'Content-Type': typeof body === 'string' ? 'text/plain' : 'application/json',
    'X-Experience-API-Version': '1.0.3',
  });
  response.end(text);
}

function authorised(request) {
  if (!user && !password) return true;
  const expected = 'Basic ' + Buffer.from(`${user}:${password}`).toString('base64');
  return request.headers.authorization === expected;
}

const server = http.createServer((request, response) => {
  const url = new URL(request.url, 'http://store');
  let body = '';
  request.setEncoding('utf8');
  request.on('data', (chunk) => (body += chunk));
  request.on('end', () => {
    if (!authorised(request)) {
      log.unauthorised += 1;
      response.setHeader('WWW-Authenticate', 'Basic realm="lrs"');
      return answer(response, 401, 'unauthorised\n');
    }
    if (url.pathname === '/about') return answer(response, 200, { version: ['1.0.3'] });
    if (url.pathname === '/test/log') return answer(response, 200, log);
    if (url.pathname !== '/statements') return answer(response, 404, 'not found\n');
    if (request.method === 'GET') {
      const list = url.searchParams.get('ascending') === 'true' ? statements : [...statements].reverse();
      return answer(response, 200, { statements: list, more: '' });
    }
    if (!request.headers['x-experience-api-version'])
      return answer(response, 400, 'X-Experience-API-Version is missing\n');
    let parsed;
    try {
      parsed = JSON.parse(body);
    } catch (problem) {
      return answer(response, 400, 'not JSON\n');
    }
    if (request.method === 'PUT') {
      log.puts += 1;
      const id = url.searchParams.get('statementId');
      if (!id) return answer(response, 400, 'statementId is missing\n');
      const outcome = take(parsed, id);
      if (outcome === 'repeat') log.repeats += 1;
      if (typeof outcome === 'object') {
        log.refused.push(outcome.message);
        return answer(response, outcome.status, outcome.message + '\n');
      }
      return answer(response, 204);
    }
    if (request.method === 'POST') {
      log.posts += 1;
      const list = Array.isArray(parsed) ? parsed : [parsed];
      const ids = [];
      for (const statement of list) {
        const outcome = take(statement, undefined);
        if (outcome === 'repeat') log.repeats += 1;
        if (typeof outcome === 'object') {
          log.refused.push(outcome.message);
          return answer(response, outcome.status, outcome.message + '\n');
        }
        ids.push(statement.id);
      }
      return answer(response, 200, ids);
    }
    return answer(response, 405, 'method not allowed\n');
  });
});

server.listen(port, '127.0.0.1', () => {
  process.stdout.write(`listening on ${server.address().port}\n`);
});
// What it stored is on disk already.
process.on('SIGTERM', () => process.exit(0));
