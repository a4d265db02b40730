// A learning platform for the server's tests: it signs launches with RS256,
// publishes its keys, gives access tokens against the tool's signed client
// assertion (checked with the tool's own published keys), and records the
// scores posted to its line items. Its keys and the scores it received are
// kept in a folder, so that it can be stopped (a platform that is down) and
// started again as the same platform.
//
//   node lti-platform.mjs --port P --data DIR --tool-jwks URL --client-id ID
//
//   GET  /health              "ok" once it listens
//   GET  /jwks                its public key (kid "platform-key")
//   GET  /auth?...            the OpenID Connect authorisation: the launch's
//                             id_token and state as JSON (a test posts them
//                             to the tool); lti_message_hint is a JSON object
//                             that shapes the launch (below)
//   POST /token               client_credentials with a client assertion
//   POST /lineitems/N/scores  a score, with the token's Bearer
//   GET  /scores              the scores received, in order
//
// The launch's shape: sub, name, roles, course, context, aud, azp, exp and
// iat (seconds from now), deployment_id, nonce, message_type, version, kid
// ("platform-key", or "stranger" for a key not in the set), ags (false for
// none), tamper (true: the signature no longer matches), form (true: the
// answer is the page that posts the launch, as a browser gets it).
import { randomUUID } from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { createRemoteJWKSet, exportJWK, generateKeyPair, importJWK, jwtVerify, SignJWT } from 'jose';

const option = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? process.argv[at + 1] : fallback;
};
const port = Number(option('port', '0'));
const data = option('data', '.');
const toolJwks = option('tool-jwks', '');
const clientId = option('client-id', 'course-tool');
const origin = `http://127.0.0.1:${port}`;
const issuer = option('issuer', origin);

// The keys: made once, then read from the folder.
async function keyPair(name) {
  const file = path.join(data, `${name}.json`);
  if (fs.existsSync(file)) {
    const jwk = JSON.parse(fs.readFileSync(file, 'utf8'));
    const { d, p, q, dp, dq, qi, ...pub } = jwk;
    return { privateKey: await importJWK(jwk, 'RS256'), publicJwk: pub };
  }
  const pair = await generateKeyPair('RS256', { extractable: true });
  const jwk = await exportJWK(pair.privateKey);
  fs.writeFileSync(file, JSON.stringify(jwk));
  return { privateKey: pair.privateKey, publicJwk: await exportJWK(pair.publicKey) };
}
const platformKey = await keyPair('platform-key');
const strangerKey = await keyPair('stranger-key');
const toolKeys = toolJwks ? createRemoteJWKSet(new URL(toolJwks), { cooldownDuration: 0 }) : null;

const scoresFile = path.join(data, 'scores.jsonl');
const tokens = new Map(); // access token -> scope
const assertions = new Set(); // jti of the client assertions taken

const lti = 'https://purl.imsglobal.org/spec/lti/claim/';
const scoreScope = 'https://purl.imsglobal.org/spec/lti-ags/scope/score';

async function launchToken(query) {
  const shape = JSON.parse(query.get('lti_message_hint') || '{}');
  const now = Math.floor(Date.now() / 1000);
  const claims = {
    nonce: shape.nonce ?? query.get('nonce'),
    sub: shape.sub ?? query.get('login_hint'),
    name: shape.name ?? 'Ann Example',
    preferred_username: shape.username ?? 'ann.example',
    [`${lti}message_type`]: shape.message_type ?? 'LtiResourceLinkRequest',
    [`${lti}version`]: shape.version ?? '1.3.0',
    [`${lti}deployment_id`]: shape.deployment_id ?? 'deployment-1',
    [`${lti}target_link_uri`]: query.get('redirect_uri'),
    [`${lti}resource_link`]: { id: 'link-1', title: 'Sales call' },
    [`${lti}roles`]: shape.roles ?? ['http://purl.imsglobal.org/vocab/lis/v2/membership#Learner'],
    [`${lti}context`]: { id: shape.context ?? 'context-1', title: 'Sales training' },
    [`${lti}custom`]: { course: shape.course ?? 'field' },
  };
  if (shape.azp) claims.azp = shape.azp;
  if (shape.ags !== false)
    claims['https://purl.imsglobal.org/spec/lti-ags/claim/endpoint'] = {
      scope: [scoreScope, 'https://purl.imsglobal.org/spec/lti-ags/scope/lineitem.readonly'],
      lineitem: `${origin}/lineitems/1`,
      lineitems: `${origin}/lineitems`,
    };
  const stranger = shape.kid === 'stranger';
  let token = await new SignJWT(claims)
    .setProtectedHeader({ alg: 'RS256', kid: stranger ? 'stranger-key' : 'platform-key' })
    .setIssuer(shape.iss ?? issuer)
    .setAudience(shape.aud ?? query.get('client_id'))
    .setIssuedAt(now + (shape.iat ?? 0))
    .setExpirationTime(now + (shape.exp ?? 300))
    .sign(stranger ? strangerKey.privateKey : platformKey.privateKey);
  if (shape.tamper) {
    // Another payload under the same signature.
    const [head, , signature] = token.split('.');
    const changed = Buffer.from(JSON.stringify({ ...claims, sub: 'someone-else' })).toString('base64url');
    token = `${head}.${changed}.${signature}`;
  }
  return token;
}

async function body(request) {
  const chunks = [];
  for await (const chunk of request) chunks.push(chunk);
  return Buffer.concat(chunks).toString('utf8');
}

function send(response, status, value, type = 'application/json') {
  response.writeHead(status, { 'Content-Type': type });
  response.end(typeof value === 'string' ? value : JSON.stringify(value));
}

async function token(request, response) {
  const form = new URLSearchParams(await body(request));
  if (form.get('grant_type') !== 'client_credentials' ||
      form.get('client_assertion_type') !== 'urn:ietf:params:oauth:client-assertion-type:jwt-bearer')
    return send(response, 400, { error: 'unsupported_grant_type' });
  try {
    const { payload } = await jwtVerify(form.get('client_assertion') || '', toolKeys, {
      issuer: clientId, subject: clientId, audience: `${origin}/token`, algorithms: ['RS256'],
    });
    if (!payload.jti || assertions.has(payload.jti)) throw new Error('jti used before');
    assertions.add(payload.jti);
  } catch (problem) {
    return send(response, 401, { error: 'invalid_client', error_description: String(problem.message) });
  }
  const access = randomUUID();
  tokens.set(access, form.get('scope') || '');
  send(response, 200, { access_token: access, token_type: 'Bearer', expires_in: 3600, scope: tokens.get(access) });
}

async function score(request, response, lineitem) {
  const bearer = (request.headers.authorization || '').replace(/^Bearer /, '');
  if (!tokens.has(bearer) || !tokens.get(bearer).split(' ').includes(scoreScope))
    return send(response, 401, { error: 'invalid_token' });
  if (request.headers['content-type'] !== 'application/vnd.ims.lis.v1.score+json')
    return send(response, 415, { error: 'wrong content type' });
  const value = JSON.parse(await body(request));
  fs.appendFileSync(scoresFile, `${JSON.stringify({ lineitem, ...value })}\n`);
  send(response, 200, {});
}

const server = http.createServer(async (request, response) => {
  const url = new URL(request.url, origin);
  try {
    if (url.pathname === '/health') return send(response, 200, 'ok\n', 'text/plain');
    if (url.pathname === '/jwks') return send(response, 200, { keys: [{ ...platformKey.publicJwk, kid: 'platform-key', alg: 'RS256', use: 'sig' }] });
    if (url.pathname === '/auth') {
      const q = url.searchParams;
      if (q.get('client_id') !== clientId || q.get('response_type') !== 'id_token' ||
          q.get('response_mode') !== 'form_post' || q.get('scope') !== 'openid' || !q.get('nonce') ||
          !q.get('state') || !q.get('redirect_uri'))
        return send(response, 400, { error: 'invalid_request' });
      const idToken = await launchToken(q);
      // For a browser: the form post back to the tool, sent at once.
      if (JSON.parse(q.get('lti_message_hint') || '{}').form) {
        const field = (name, value) => `<input type="hidden" name="${name}" value="${value.replace(/"/g, '&quot;')}">`;
        return send(response, 200, `<!doctype html><title>Launch</title><form method="post" action="${q.get('redirect_uri')}">` +
          `${field('id_token', idToken)}${field('state', q.get('state'))}</form><script>document.forms[0].submit()</script>`, 'text/html');
      }
      return send(response, 200, { id_token: idToken, state: q.get('state'), redirect_uri: q.get('redirect_uri') });
    }
    if (url.pathname === '/token' && request.method === 'POST') return await token(request, response);
    const item = url.pathname.match(/^\/lineitems\/([^/]+)\/scores$/);
    if (item && request.method === 'POST') return await score(request, response, `${origin}/lineitems/${item[1]}`);
    if (url.pathname === '/scores') {
      const lines = fs.existsSync(scoresFile) ? fs.readFileSync(scoresFile, 'utf8').split('\n').filter(Boolean) : [];
      return send(response, 200, lines.map((line) => JSON.parse(line)));
    }
    send(response, 404, { error: 'not found' });
  } catch (problem) {
    send(response, 500, { error: String(problem) });
  }
});
server.listen(port, '127.0.0.1');
