// Runs inside the program's window and reports what it saw through the document title.
const results = {};
const settle = (ms) => new Promise((resolve) => setTimeout(() => resolve('pending'), ms));

async function probe() {
  results.origin = location.origin;
  results.secure = window.isSecureContext;
  results.invoke = typeof window.vantry?.invoke;
  try {
    results.known = await window.vantry.invoke('plugin:app|version', { a: 1 });
  } catch (e) {
    results.known = String(e?.message ?? e);
  }
  // Each command through the access check: the answer, or the text the promise is rejected with.
  results.calls = {};
  for (const cmd of ['plugin:window|title', 'plugin:window|set_title', 'plugin:log|log', 'plugin:app|app_hide',
                     'plugin:nosuch|thing', 'version']) {
    try {
      results.calls[cmd] = { ok: await window.vantry.invoke(cmd, {}) };
    } catch (e) {
      results.calls[cmd] = { error: String(e?.message ?? e) };
    }
  }
  const keyless = window.webkit.messageHandlers.bridge.postMessage({ cmd: 'plugin:app|version', args: null });
  results.keyless = await Promise.race([keyless.then(() => 'resolved', () => 'rejected'), settle(1000)]);
  const forged = window.webkit.messageHandlers.bridge.postMessage({ key: '0'.repeat(64), cmd: 'plugin:app|version', args: null });
  results.forged = await Promise.race([
    forged.then(() => 'resolved', () => 'rejected'),
    settle(1000),
  ]);

  const post = await fetch('/api/generate', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '{"prompt":"x"}' });
  results.post = {
    status: post.status,
    type: post.headers.get('content-type'),
    acao: post.headers.get('access-control-allow-origin'),
    csp: post.headers.get('content-security-policy'),
    index: (await post.text()).includes('probe-index'),
  };
  results.png = (await fetch('/missing.png')).headers.get('content-type');

  // The window tells the page where its download went.
  const told = new Promise((resolve) => window.addEventListener('vantry-download', (e) => resolve(e.detail), { once: true }));
  const blob = new Blob([JSON.stringify({ tasks: [] })], { type: 'application/json' });
  const download = document.createElement('a');
  download.href = URL.createObjectURL(blob);
  download.download = 'vantry-export-2026-01-01.json';
  document.body.append(download);
  download.click();
  results.told = await Promise.race([told, settle(20000).then(() => 'nothing')]);

  const outside = document.createElement('a');
  outside.href = 'https://example.com/';
  document.body.append(outside);
  outside.click();
  location.href = 'http://127.0.0.1:9/';
  await settle(500);
  results.still = location.href;
  document.title = 'probe ' + JSON.stringify(results);
}

probe().catch((e) => {
  document.title = 'probe-error ' + e;
});
