// The play page in Chromium against a running `ringside serve`: what a person sees and presses.
'use strict';
const { test, describe, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const h = require('./harness.js');

// The centre of an element, clicked as a person would: whatever is drawn on top gets the tap.
async function tap(page, selector) {
  // A control in a panel that scrolls is scrolled to first, as a person would.
  await page.locator(selector).first().scrollIntoViewIfNeeded();
  const box = await page.locator(selector).first().boundingBox();
  assert.ok(box, `${selector} is not drawn`);
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
}

// The screen's box in page pixels, and how many page pixels one screen unit is.
async function screenBox(page) {
  const box = await page.locator('#screen').boundingBox();
  const state = await page.evaluate(() => window.ringside.state());
  return { ...box, scale: box.width / state.screen[0], units: state.screen };
}

const hasType = (s, type) => JSON.stringify(s.ui).includes(`"${type}"`);

// The first node of that name in the UI tree, depth first, or null.
function findNode(nodes, name) {
  for (const n of nodes) {
    if (n.name === name) return n;
    const hit = findNode(n.children || [], name);
    if (hit) return hit;
  }
  return null;
}

// Taps the button of that name once a person could: drawn, pressable and not under a cover.
async function tapButton(page, name) {
  const selector = `#ui .node.button[data-name="${name}"]:not(.disabled)`;
  await page.waitForFunction((sel) => {
    const el = document.querySelector(sel);
    const box = el && el.getBoundingClientRect();
    // Its label is drawn over it and passes the tap on to it.
    const top = box && box.width > 0 && document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
    return top && top.buttonTarget && String(top.buttonTarget.id) === el.dataset.id;
  }, selector, { timeout: 20000, polling: 50 });
  await tap(page, selector);
}

// Labels drawn bigger than their boxes, and pictures that hide what lies under them or do not say
// what they are: a screen's faults of drawing, as "name: what" texts.
async function drawingFaults(page) {
  return page.evaluate(() => {
    const out = [];
    for (const e of document.querySelectorAll('#ui .node')) {
      if (e.dataset.content && !e.classList.contains('toggle') &&
        (e.scrollWidth > e.clientWidth + 1 || e.scrollHeight > e.clientHeight + 1))
        out.push(`${e.dataset.name}: "${e.dataset.content}" does not fit`);
      if (e.classList.contains('picture') &&
        (!e.dataset.picture || getComputedStyle(e).backgroundColor !== 'rgba(0, 0, 0, 0)'))
        out.push(`${e.dataset.name}: a picture without its name, or opaque`);
    }
    return out;
  });
}

// Where an ad view sits on the screen, to a pixel.
function placement(box, screen) {
  const near = (a, b) => Math.abs(a - b) < 1;
  return {
    centred: near(box.x + box.width / 2, screen.x + screen.width / 2),
    top: near(box.y, screen.y),
    bottom: near(box.y + box.height, screen.y + screen.height),
    right: near(box.x + box.width, screen.x + screen.width),
  };
}

// Ends a suite: no console errors on the page, the server stopped cleanly, its folder gone.
async function closeAll(browser, serve, folder) {
  const errors = browser ? browser.consoleErrors() : [];
  await browser?.close();
  assert.deepEqual(errors, [], 'no console errors');
  if (serve) assert.equal(await serve.stop(), 0, `ringside serve did not stop cleanly:\n${serve.stderr()}`);
  if (folder) fs.rmSync(folder, { recursive: true, force: true });
}

describe('the play page', () => {
  let serve;
  let browser;
  let page;

  before(async () => {
    serve = await h.startServe(['--seed', '1']);
    browser = await h.openBrowser();
    page = await browser.page(serve.url);
    await tap(page, '#speed [data-speed="8"]');
    await h.waitForState(page, (s) => s.scene === 2 && JSON.stringify(s.ui).includes('"DefaultMainMenuScreen"'));
  });

  after(() => closeAll(browser, serve));

  test('draws the main menu to the engine\'s own layout', async () => {
    // The page lays the tree out itself; every rectangle must land where the engine puts it.
    const mismatches = await page.evaluate(async () => {
      const { flatten } = await import('/layout.js');
      const s = window.ringside.state();
      return flatten(s.ui, s.screen)
        .filter((e) => e.rect && e.node.world)
        .filter((e) => ['x', 'y', 'w', 'h'].some((k, i) => Math.abs(e.rect[k] - e.node.world[i]) > 0.01))
        .map((e) => `${e.node.name}: ${JSON.stringify(e.rect)} vs ${JSON.stringify(e.node.world)}`);
    });
    assert.deepEqual(mismatches, []);

    // And the drawn box of a button is that rectangle, scaled, with the origin flipped to the top.
    const screen = await screenBox(page);
    const state = await page.evaluate(() => window.ringside.state());
    const quit = findNode(state.ui, 'Quit');
    const box = await page.locator(`#ui [data-id="${quit.id}"]`).boundingBox();
    const [x, y, w, hgt] = quit.world;
    assert.ok(Math.abs(box.x - (screen.x + x * screen.scale)) < 1, `left ${box.x}`);
    assert.ok(Math.abs(box.y - (screen.y + (screen.units[1] - y - hgt) * screen.scale)) < 1, `top ${box.y}`);
    assert.ok(Math.abs(box.width - w * screen.scale) < 1 && Math.abs(box.height - hgt * screen.scale) < 1);

    await page.locator('#phone').screenshot({ path: h.artifact('menu.png') });
    await page.screenshot({ path: h.artifact('menu-page.png') });
  });

  test('at 1280×720 and 1920×1080 the screen, the controls and the timeline fit without scrolling sideways', async () => {
    for (const [width, height] of [[1280, 720], [1920, 1080]]) {
      await page.setViewportSize({ width, height });
      // The page lays itself out again on the window's resize event, before the next frame is drawn.
      await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
      const fits = await page.evaluate(([w, hgt]) => {
        const out = [];
        if (document.documentElement.scrollWidth > w) out.push(`page ${document.documentElement.scrollWidth} px wide`);
        for (const sel of ['#phone', '#controls', '#timeline', '#touch', '#speed', '#download-script']) {
          const b = document.querySelector(sel).getBoundingClientRect();
          if (b.left < 0 || b.right > w || b.top < 0 || b.bottom > hgt || b.width === 0) out.push(`${sel} at ${JSON.stringify(b)}`);
        }
        return out;
      }, [width, height]);
      assert.deepEqual(fits, [], `${width}×${height}`);
      await page.screenshot({ path: h.artifact(`page-${width}x${height}.png`) });
    }
    await page.setViewportSize({ width: 1600, height: 1000 });
  });

  test('node names cover no label until the toggle shows them', async () => {
    const tag = () => page.locator('#ui .node.button[data-name="Quit"]').evaluate((e) => getComputedStyle(e, '::after').display);
    assert.equal(await tag(), 'none');
    await page.locator('#show-tags').check();
    assert.equal(await tag(), 'block');
    await page.locator('#show-tags').uncheck();
    assert.equal(await tag(), 'none');
  });

  test('the timeline draws rich text, wraps, keeps the newest line in view and filters by kind', async () => {
    const timeline = page.locator('#timeline');
    // The adapter's log lines come coloured: drawn as colour, never as the tag.
    assert.doesNotMatch(await timeline.textContent(), /<\/?color/);
    assert.ok(await timeline.locator('span[data-tag="color"]').count() > 0, 'a coloured line');
    const box = await page.evaluate(() => {
      const t = document.querySelector('#timeline');
      return { scroll: t.scrollWidth, width: t.clientWidth, bottom: t.scrollTop + t.clientHeight, height: t.scrollHeight };
    });
    assert.ok(box.scroll <= box.width, 'long lines wrap');
    assert.ok(box.height - box.bottom < 30, 'the newest line is in view');

    // Hiding the SDK's events hides those lines only; the kinds are the lines' own.
    const kinds = await page.locator('#kinds input').evaluateAll((els) => els.map((e) => e.value));
    for (const kind of ['sdk call', 'sdk event', 'log', 'screen']) assert.ok(kinds.includes(kind), `${kind} in ${kinds}`);
    await page.locator('#kinds input[value="sdk event"]').uncheck();
    const shown = await page.locator('#timeline .line:not([hidden])').evaluateAll((els) => els.map((e) => e.dataset.kind));
    assert.ok(shown.length > 0 && !shown.includes('sdk event'), 'the other kinds stay');
    await page.locator('#kinds input[value="sdk event"]').check();
    assert.equal(await page.locator('#timeline .line[hidden]').count(), 0);
  });

  test('a click is the button\'s press, and the tutorial\'s blocker stops clicks beside its copy', async () => {
    // The tutorial highlights a copy of the versus button over a panel that catches every other tap.
    const story = await page.locator('#ui .node.button[data-name="StoryMode"]').boundingBox();
    const topmost = await page.evaluate(([x, y]) => document.elementFromPoint(x, y).dataset.name,
      [story.x + story.width / 2, story.y + story.height / 2]);
    assert.equal(topmost, 'RaycastBlockingPanel');
    await tap(page, '#ui .node.button[data-name="StoryMode"]');
    await tap(page, '#ui .node.button[data-name="VersusMode(Clone)"]');
    const s = await h.waitForState(page, (st) => JSON.stringify(st.ui).includes('"DefaultVersusModeScreen"'));
    assert.ok(!hasType(s, 'DefaultMainMenuScreen'), 'the main menu is gone');
    // The press is echoed as the lab would run it, by the button's path.
    await page.waitForFunction(() => document.querySelector('#timeline').textContent
      .includes('> press TutorialManager/VersusMode(Clone)'));
    assert.ok(!(await page.textContent('#timeline')).includes('Story'), 'the blocked button did nothing');
  });

  test('banners and MRecs are drawn where the simulated SDK puts them, with their unit ids', async () => {
    // The MRec is not created at start: the first request creates it, a later one shows it.
    const cases = [
      { op: 'ShowSmallBanner', kind: 'banner', unit: 'banner-1', size: [320, 50], top: true },
      { op: 'ShowLargeBanner', kind: 'mrec', unit: 'mrec-1', size: [300, 250], top: false,
        createdBy: 'sdk event MRec.OnAdLoadedEvent mrec-1' },
    ];
    const screen = await screenBox(page);
    for (const c of cases) {
      if (c.createdBy) {
        await tap(page, `#facade-ops [data-op="${c.op}"]`);
        await page.waitForFunction((line) => document.querySelector('#timeline').textContent.includes(line),
          c.createdBy, { timeout: 15000 });
      }
      await tap(page, `#facade-ops [data-op="${c.op}"]`);
      const view = page.locator(`#ads .ad-view.${c.kind}[data-unit="${c.unit}"]`);
      await view.waitFor({ timeout: 15000 });
      const box = await view.boundingBox();
      assert.ok(Math.abs(box.width - c.size[0] * screen.scale) < 1 && Math.abs(box.height - c.size[1] * screen.scale) < 1,
        `${c.op}: size ${box.width} x ${box.height}`);
      const at = placement(box, screen);
      assert.ok(at.centred, `${c.op}: not centred`);
      assert.ok(c.top ? at.top : at.bottom, `${c.op}: not at the ${c.top ? 'top' : 'bottom'}`);
      assert.match(await view.textContent(), new RegExp(c.unit));
    }
    // The large banner replaced the small one; hiding takes the last away.
    assert.equal(await page.locator('#ads .ad-view.banner').count(), 0);
    await tap(page, '#facade-ops [data-op="HideBanners"]');
    await page.locator('#ads .ad-view').first().waitFor({ state: 'detached', timeout: 15000 });
  });

  test('a full-screen ad covers the game as a card with a countdown, and its close button ends it', async () => {
    await tap(page, '#facade-ops [data-op="ShowInterstitial"]');
    const card = page.locator('#fullscreen-ad');
    await card.waitFor({ state: 'visible', timeout: 15000 });
    await h.waitForState(page, (s) => s.clock.appPaused && s.ads.fullscreen && s.ads.fullscreen.displayed);
    const [cardBox, screen] = [await card.boundingBox(), await screenBox(page)];
    for (const k of ['x', 'y', 'width', 'height']) assert.ok(Math.abs(cardBox[k] - screen[k]) < 1, `card ${k}`);
    const covering = await page.evaluate(([x, y]) => !!document.elementFromPoint(x, y).closest('#fullscreen-ad'),
      [screen.x + screen.width / 2, screen.y + screen.height / 2]);
    assert.ok(covering, 'the card is on top of everything in the screen');
    assert.match(await card.textContent(), /Interstitial[\s\S]*inter-1[\s\S]*closes in \d+\.\d s/);

    await card.locator('.close').click();
    await card.waitFor({ state: 'hidden', timeout: 15000 });
    await h.waitForState(page, (s) => !s.clock.appPaused && !s.ads.fullscreen);
    await page.waitForFunction(() => document.querySelector('#timeline').textContent
      .includes('sdk event Interstitial.OnAdHiddenEvent inter-1'));
  });

  test('a rewarded video watched to the end grants its reward', async () => {
    await tap(page, '#applovin-ops [data-op="ShowRewardedVideo"]');
    const card = page.locator('#fullscreen-ad');
    await card.waitFor({ state: 'visible', timeout: 15000 });
    assert.match(await card.textContent(), /Rewarded[\s\S]*reward-1[\s\S]*watch to the end/);
    await card.waitFor({ state: 'hidden', timeout: 30000 });
    const toast = page.locator('#reward-toast');
    await toast.waitFor({ state: 'visible', timeout: 5000 });
    assert.match(await toast.textContent(), /Reward granted: .*coins.*reward-1/);
  });

  test('the network and device controls reach the simulated network and the staged device', async () => {
    await page.selectOption('#network', 'off');
    await page.selectOption('#units tr[data-unit="inter-1"] .fill', 'never');
    await page.fill('#memory [name="total"]', '1024');
    await page.fill('#memory [name="available"]', '300');
    await page.click('#memory button[type="submit"]');
    const s = await h.waitForState(page, (st) => st.device.network === 'off' && st.device.memoryTotal === 1024 &&
      st.device.memoryAvailable === 300 && st.units.some((u) => u.id === 'inter-1' && u.fields.fill === 'never'));
    assert.equal(s.units.find((u) => u.id === 'banner-1').fields.fill, 'always', 'other units keep their fill');
    await page.selectOption('#network', 'on');
    await h.waitForState(page, (st) => st.device.network === 'on');
    // Echoed in the lab's words.
    const text = await page.textContent('#timeline');
    for (const line of ['> network off', '> unit inter-1 fill never', '> memory total 1024', '> network on'])
      assert.ok(text.includes(line), line);
  });

  test('the test panels and the unit fields are the program\'s own, all of them', async () => {
    // Every op of the adapter's panel, the newest too, and every fill the network knows.
    assert.equal(await page.locator('#applovin-ops [data-op="ShowMediationDebugger"]').count(), 1);
    const fills = await page.locator('#units tr[data-unit="inter-1"] .fill option').allTextContents();
    assert.deepEqual(fills, ['always', 'never', 'probability', 'scripted']);
    await tap(page, '#applovin-ops [data-op="ShowMediationDebugger"]');
    await page.waitForFunction(() => document.querySelector('#timeline').textContent.includes('> applovin ShowMediationDebugger'));
    assert.ok(await page.locator('#error').isHidden(), await page.textContent('#error'));
    // A field beyond the fill, picked and set.
    const row = page.locator('#units tr[data-unit="inter-1"]');
    await row.locator('.field').selectOption('loadLatencySeconds');
    await row.locator('.value').fill('2.5');
    await row.locator('.value').press('Enter');
    await row.locator('.value').blur();
    await h.waitForState(page, (st) => st.units.find((u) => u.id === 'inter-1').fields.loadLatencySeconds === '2.5');
  });

  test('a malformed or unknown command is answered with an error and changes nothing', async () => {
    const before = await page.evaluate(() => window.ringside.state());
    const json = { 'Content-Type': 'application/json' };
    const cases = [
      ['not JSON', '{"cmd":', json, 400, /not JSON/],
      ['not an object', '[1, 2]', json, 400, /JSON object/],
      ['no cmd', '{"id": 3}', json, 400, /"cmd"/],
      ['unknown command', '{"cmd":"teleport"}', json, 400, /unknown command "teleport"/],
      ['unknown field', '{"cmd":"speed","value":2,"also":1}', json, 400, /unknown field "also"/],
      ['missing field', '{"cmd":"touch","button":"Left"}', json, 400, /"down" is missing/],
      ['speed not offered', '{"cmd":"speed","value":3}', json, 400, /0 \(pause\), 1, 2 or 8/],
      ['huge number', '{"cmd":"press","id":18446744073709551615}', json, 400, /must be 1 to/],
      ['a word that would add to the lab line', '{"cmd":"unit","unit":"inter-1","field":"fill","value":"never # x"}',
        json, 400, /not a plain word/],
      ['a unit the game does not use', '{"cmd":"unit","unit":"nope","field":"fill","value":"never"}', json, 409,
        /unknown ad unit "nope"/],
      ['a field the lab does not know', '{"cmd":"unit","unit":"inter-1","field":"colour","value":"red"}', json, 409,
        /unknown field "colour"/],
      ['a test-panel op that does not exist', '{"cmd":"facade","op":"ShowEverything"}', json, 409, /unknown op/],
      ['no such object', '{"cmd":"press","id":999999}', json, 409, /no object with id 999999/],
      ['a slider moved to no number', '{"cmd":"slide","id":3,"value":"far"}', json, 400, /"value" must be a number/],
      ['a held button with no page to let go of it', '{"cmd":"touch","button":"Left","down":true}', json, 409,
        /only a page with an open event stream/],
      ['a page whose stream has ended', '{"cmd":"speed","value":1}', { ...json, 'X-Ringside-Page': 'f00d' }, 409,
        /event stream has ended/],
      ['not JSON by its type', '{"cmd":"speed","value":1}', { 'Content-Type': 'text/plain' }, 415, /application\/json/],
      ['another site\'s page', '{"cmd":"speed","value":1}', { ...json, Origin: 'http://evil.example' }, 403,
        /own page/],
    ];
    for (const [what, body, headers, status, error] of cases) {
      const res = await h.postCommand(serve.port, body, headers);
      assert.equal(res.status, status, `${what}: ${res.body}`);
      const answer = JSON.parse(res.body);
      assert.equal(answer.ok, false, what);
      assert.match(answer.error, error, what);
    }
    // A command that names a thing, not a button, is refused too.
    const text = JSON.stringify(before.ui).match(/"id":(\d+),"name":"Text"/);
    if (text) {
      const res = await h.postCommand(serve.port, { cmd: 'press', id: Number(text[1]) });
      assert.equal(res.status, 409);
      assert.match(JSON.parse(res.body).error, /not a button/);
    }
    const after = await page.evaluate(() => window.ringside.state());
    assert.equal(after.clock.speed, before.clock.speed);
    assert.deepEqual(after.units, before.units);
    assert.deepEqual(after.device, before.device);
  });
});

describe('a campaign battle in the page', () => {
  let serve;
  let browser;
  let page;
  let folder;

  // The shipped fighting configuration with a rookie that stands and takes it, and life enough for
  // one light blow but not for a heavy one (player 2 takes the first levels' 100 extra on every
  // hit), so that a battle is won through the keyboard in seconds.
  function quickWinConfig() {
    let text = fs.readFileSync(path.join(h.sourceDir, 'config/fighting.toml'), 'utf8');
    const changes = [
      [/^lifePoints = \d+$/m, 'lifePoints = 150'],
      [/(\[difficulty\.rookie\][^[]*?)reactionTime = [\d.]+\naggression = [\d.]+\nblockChance = [\d.]+/,
        '$1reactionTime = 10\naggression = 0\nblockChance = 0'],
    ];
    for (const [from, to] of changes) {
      assert.match(text, from, 'config/fighting.toml changed its layout');
      text = text.replace(from, to);
    }
    const file = path.join(folder, 'fighting.toml');
    fs.writeFileSync(file, text);
    return file;
  }

  const speed = (value) => tap(page, `#speed [data-speed="${value}"]`);
  const fighters = async () => (await page.evaluate(() => window.ringside.state())).battle.fighters;
  // The drawn value of a fighter's life bar in the battle display (its slider, in per cent).
  async function lifeBar(player) {
    const state = await page.evaluate(() => window.ringside.state());
    const bar = findNode(findNode(state.ui, `Player${player}`).children, 'LifeBar');
    const text = await page.locator(`#ui [data-id="${bar.id}"]`).textContent();
    return Number(/(\d+)%/.exec(text)[1]);
  }
  // Player 1 walks up to player 2 with the arrow key and strikes with `key` (Z light, X heavy).
  async function walkUpAndHit(key) {
    await page.keyboard.down('ArrowRight');
    await h.waitForState(page, (s) => s.battle && s.battle.phase === 'Fight' &&
      Math.abs(s.battle.fighters[1].position - s.battle.fighters[0].position) < 1.1, undefined, 10000);
    await page.keyboard.up('ArrowRight');
    await page.keyboard.press(key);
  }

  before(async () => {
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'ringside-battle-'));
    serve = await h.startServe(['--seed', '1', '--fighting', quickWinConfig()]);
    browser = await h.openBrowser();
    page = await browser.page(serve.url);
    await speed(8);
    await h.waitForState(page, (s) => s.scene === 2 && JSON.stringify(s.ui).includes('"DefaultMainMenuScreen"'));
  });

  after(() => closeAll(browser, serve, folder));

  test('from the main menu through the tutorial to a battle, the small banner at the top centre', async () => {
    // A first launch: the tutorial's copies stand in for the buttons it highlights.
    await tapButton(page, 'VersusMode(Clone)');
    await tapButton(page, 'Fight');
    await tapButton(page, 'Campaign(Clone)');
    await page.locator('#ui [data-name="Level1(Clone)"]').waitFor();
    await page.locator('#phone').screenshot({ path: h.artifact('levels.png') });
    assert.deepEqual(await drawingFaults(page), [], 'level selection');
    await tapButton(page, 'Level1(Clone)');
    await tapButton(page, 'FightButton');
    await page.locator('#ui [data-name="FightButton"]').waitFor({ state: 'detached' });
    // The character step draws player 1's fighter, and then player 2's.
    await page.locator('#ui [data-name="Character0"]').waitFor();
    await page.locator('#phone').screenshot({ path: h.artifact('fighters.png') });
    assert.deepEqual(await drawingFaults(page), [], 'character selection');
    await tapButton(page, 'Character0');
    await page.waitForFunction(() => document.querySelector('#ui [data-name="NamePlayer1"]')?.textContent.trim());
    await tapButton(page, 'Character0');
    await page.locator('#ui [data-name="Stage0"]').waitFor();
    await page.locator('#phone').screenshot({ path: h.artifact('stages.png') });
    assert.equal(await page.locator('#ui .node.picture[data-name="ScreenshotStage"]').count(), 1, 'the stage preview');
    assert.deepEqual(await drawingFaults(page), [], 'stage selection');
    await tapButton(page, 'Stage0');
    await speed(1);
    const s = await h.waitForState(page, (st) => st.battle && st.battle.phase === 'Fight' && st.battle.round === 1);
    assert.equal(s.battle.stage.name, 'Hillside Dojo');

    const banner = page.locator('#ads .ad-view.banner[data-unit="banner-1"]');
    await banner.waitFor({ timeout: 10000 });
    const at = placement(await banner.boundingBox(), await screenBox(page));
    assert.ok(at.centred && at.top, `the small banner is at ${JSON.stringify(at)}`);
    await page.locator('#phone').screenshot({ path: h.artifact('battle.png') });
    await page.setViewportSize({ width: 1280, height: 720 });
    await page.waitForTimeout(200);
    await page.screenshot({ path: h.artifact('battle-page-1280x720.png') });
    await page.setViewportSize({ width: 1600, height: 1000 });
  });

  test('the keyboard walks player 1 through the touch controls, and a hit lowers player 2\'s life bar', async () => {
    const [p1] = await fighters();
    await page.keyboard.down('ArrowRight');
    await h.waitForState(page, (s) => s.touch.includes('Right'));
    const walked = await h.waitForState(page, (s, from) => s.battle.fighters[0].position > from + 0.3, p1.position);
    assert.equal(walked.battle.fighters[0].state, 'Walking');
    await page.keyboard.up('ArrowRight');
    await h.waitForState(page, (s) => !s.touch.includes('Right'));

    // A light blow, which never knocks out: the round goes on for the pause below.
    assert.equal(await lifeBar(2), 100);
    await walkUpAndHit('KeyZ');
    await h.waitForState(page, (s) => s.battle.fighters[1].life < s.battle.fighters[1].maxLife, undefined, 5000);
    assert.ok(await lifeBar(2) < 100, 'the battle display shows the blow');
    await h.waitForState(page, (s) => s.touch.length === 0, undefined, 5000);
  });

  test('a key held while the page reloads is let go: player 1 stops, and the new page holds nothing', async () => {
    await page.keyboard.down('ArrowLeft');
    await h.waitForState(page, (s) => s.touch.includes('Left') && s.battle.fighters[0].state === 'Walking');
    await page.reload();
    const s = await h.waitForState(page, (st) => st.touch && st.touch.length === 0, undefined, 10000);
    const stopped = await h.waitForState(page, (st, at) => st.clock.frame > at + 20, s.clock.frame);
    await page.keyboard.up('ArrowLeft');
    const later = await h.waitForState(page, (st, at) => st.clock.frame > at + 20, stopped.clock.frame);
    assert.equal(later.battle.fighters[0].position, stopped.battle.fighters[0].position, 'player 1 stands');
    assert.notEqual(later.battle.fighters[0].state, 'Walking');
    assert.match(await page.textContent('#timeline'), /> touch Left down[\s\S]*> touch Left up/);
    // The new page's keys work as ever.
    await page.keyboard.down('ArrowRight');
    await h.waitForState(page, (st) => st.touch.includes('Right'));
    await page.keyboard.up('ArrowRight');
    await h.waitForState(page, (st) => st.touch.length === 0);
  });

  test('the pause button: the pause panel and the large banner at the bottom right, then resume', async () => {
    // Pausing shows an interstitial when one is ready; the panel's buttons come with its card.
    async function pause() {
      await tapButton(page, 'PauseButton');
      await h.waitForState(page, (s) => s.battle.paused && JSON.stringify(s.ui).includes('"ResumeButton"'));
      const card = page.locator('#fullscreen-ad');
      if (await card.isVisible()) {
        await card.locator('.close').click();
        await card.waitFor({ state: 'hidden', timeout: 15000 });
      }
    }
    // The run's first large banner request only creates the MRec: it shows from the next pause on.
    await pause();
    await page.waitForFunction(() => document.querySelector('#timeline').textContent
      .includes('sdk event MRec.OnAdLoadedEvent mrec-1'), undefined, { timeout: 15000 });
    await tapButton(page, 'ResumeButton');
    await h.waitForState(page, (s) => !s.battle.paused);
    await pause();

    const mrec = page.locator('#ads .ad-view.mrec[data-unit="mrec-1"]');
    await mrec.waitFor({ timeout: 15000 });
    const at = placement(await mrec.boundingBox(), await screenBox(page));
    assert.ok(at.right && at.bottom, `the large banner is at ${JSON.stringify(at)}`);
    assert.match(await page.textContent('#ui'), /Paused[\s\S]*RESUME/);
    await page.locator('#phone').screenshot({ path: h.artifact('battle-paused.png') });

    await tapButton(page, 'ResumeButton');
    await h.waitForState(page, (s) => !s.battle.paused && s.ads.views.some((v) => v.id === 'banner-1'));
    await mrec.waitFor({ state: 'detached', timeout: 5000 });
  });

  test('a won battle pays its coins, and a rewarded video doubles the reward shown', async () => {
    // The first round player 1 wins opens the break: an interstitial, then the continue button.
    await walkUpAndHit('KeyX');
    await speed(8);
    await tapButton(page, 'ContinueButton');
    await h.waitForState(page, (s) => s.battle && s.battle.round === 2 && s.battle.phase === 'Fight');
    await speed(1);
    await walkUpAndHit('KeyX');
    await speed(8);

    // The after-battle screen comes with an interstitial; the doubling button waits under its card.
    const reward = page.locator('#ui [data-name="RText"]');
    await reward.waitFor({ timeout: 20000 });
    assert.equal((await reward.textContent()).trim(), '100', 'a first win of level 1 pays 100');
    assert.equal(await reward.getAttribute('data-label'), 'RText', 'the figure carries the game\'s name for it');
    assert.equal(await page.locator('#ui [data-name="Ttext"]').getAttribute('data-label'), 'Ttext');
    await tapButton(page, '2xButton');
    await page.locator('#reward-toast').waitFor({ state: 'visible', timeout: 20000 });
    await page.waitForFunction(() => document.querySelector('#ui [data-name="RText"]').textContent.trim() === '200');
    await page.locator('#ui [data-name="2xButton"]').waitFor({ state: 'detached' });
  });
});

// The lines of a timeline that a replay must repeat in order: the screens, the SDK's events, the
// commands and the game's own end, without their clocks (and without the script's own pacing).
function replayed(text) {
  return text.split('\n')
    .map((l) => l.replace(/^\s*-?[\d.]+\s+-?[\d.]+\s+/, ''))
    .filter((l) => /^(screen \S|sdk event |> |app Quit requested|relaunch:)/.test(l) && !/^> frames /.test(l));
}

describe('a returning player\'s session: the game\'s quit, a stopped server, the session replayed in the lab', () => {
  let serve;
  let browser;
  let page;
  let folder;
  const args = () => ['--seed', '1', '--data-dir', path.join(folder, 'data')];

  // Taps through a full-screen ad if one is up, as a player closes it.
  async function closeAnyAd() {
    const card = page.locator('#fullscreen-ad');
    if (await card.isVisible()) {
      await card.locator('.close').click();
      await card.waitFor({ state: 'hidden', timeout: 15000 });
    }
  }

  before(async () => {
    // A first run in the lab leaves a returning player's progress; a copy of it is what the
    // replay starts from.
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'ringside-returning-'));
    const prep = path.join(folder, 'prep.adlab');
    fs.writeFileSync(prep, 'autopilot on\nwait 3\nautopilot off\n');
    const first = h.runRingside(['adlab', '--settings', 'config/ringside.toml', '--seed', '1', '--data-dir',
      path.join(folder, 'data'), '--script', prep]);
    assert.equal(first.status, 0, first.stderr);
    fs.cpSync(path.join(folder, 'data'), path.join(folder, 'replay'), { recursive: true });
    serve = await h.startServe(args());
    browser = await h.openBrowser();
    page = await browser.page(serve.url);
    await tap(page, '#speed [data-speed="8"]');
    await h.waitForState(page, (s) => s.scene === 2 && JSON.stringify(s.ui).includes('"DefaultMainMenuScreen"'));
  });

  after(() => closeAll(browser, serve, folder));

  test('the game\'s quit is shown, a relaunch starts it again, and the downloaded script replays it in the lab', async () => {
    const notice = page.locator('#notice');
    // The returning player's menu: an ad may come first; then the quit dialog's two presses.
    await page.waitForFunction(() => document.querySelector('#timeline').textContent.includes('screen main menu'));
    await page.selectOption('#units tr[data-unit="inter-1"] .fill', 'never');
    await h.waitForState(page, (st) => st.units.some((u) => u.id === 'inter-1' && u.fields.fill === 'never'));
    await tap(page, '#facade-ops [data-op="ShowSmallBanner"]');
    for (let i = 0; i < 3; ++i) {
      await closeAnyAd();
      if (await page.locator('#ui .node.button[data-name="Quit"]:not(.disabled)').count()) break;
      await page.waitForTimeout(1000);
    }
    await tapButton(page, 'Quit');
    await tapButton(page, 'QuitYes');
    await notice.waitFor({ state: 'visible', timeout: 10000 });
    assert.match(await notice.textContent(), /The game has quit/);
    await page.waitForFunction(() => document.querySelector('#timeline').textContent.includes('app Quit requested by the game'));
    const quit = await h.waitForState(page, (st) => st.quit);
    // Nothing runs the game any more: no frame, and a command is refused until the relaunch.
    await page.waitForTimeout(500);
    const later = await page.evaluate(() => window.ringside.state());
    assert.equal(later.clock.frame, quit.clock.frame);
    const refused = await page.evaluate(() => window.ringside.send({ cmd: 'network', state: 'off' }));
    assert.match(refused.error, /the game has quit; relaunch/);
    await page.screenshot({ path: h.artifact('quit.png') });

    await tap(page, '#relaunch');
    await notice.waitFor({ state: 'hidden', timeout: 20000 });
    await page.waitForFunction(() => /relaunch: run 2 of the application/.test(document.querySelector('#timeline').textContent));
    await h.waitForState(page, (st) => !st.quit && JSON.stringify(st.ui).includes('"DefaultMainMenuScreen"'));
    await h.waitForState(page, (st, at) => st.clock.frame > at + 60, quit.clock.frame);

    // Paused, the page's timeline and its script stand at the same frame.
    await tap(page, '#speed [data-speed="0"]');
    const paused = await h.waitForState(page, (st) => st.clock.speed === 0);
    await h.waitForState(page, (st, at) => st.clock.real === at, paused.clock.real);
    await page.waitForTimeout(300);
    const seen = replayed((await page.locator('#timeline .line').allTextContents()).join('\n'));
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download-script')]);
    const script = path.join(folder, 'session.adlab');
    await download.saveAs(script);
    const text = fs.readFileSync(script, 'utf8');
    assert.match(text, /^# .*ringside adlab --settings config\/ringside.toml --seed 1 --script/m);
    assert.match(text, /^press QuitPanel\/QuitYes\nrelaunch\n/m);

    const lab = h.runRingside(['adlab', '--settings', 'config/ringside.toml', '--seed', '1', '--data-dir',
      path.join(folder, 'replay'), '--script', script]);
    assert.equal(lab.status, 0, lab.stderr);
    const replay = replayed(lab.stdout);
    assert.ok(seen.filter((l) => l.startsWith('screen ')).length >= 2 && seen.some((l) => l.startsWith('sdk event')));
    assert.deepEqual(replay.slice(0, seen.length), seen);
    assert.deepEqual(replay.slice(seen.length).filter((l) => !l.startsWith('sdk event')), [],
      'nothing but what the game does on its way out follows');
    await tap(page, '#speed [data-speed="8"]');
  });

  test('a stopped server is shown plainly, and the page comes back with it', async () => {
    const notice = page.locator('#notice');
    const port = serve.port;
    assert.equal(await serve.stop(), 0);
    serve = null;
    await notice.waitFor({ state: 'visible', timeout: 10000 });
    assert.match(await notice.textContent(), /not running: the server has stopped/);
    assert.match(await page.textContent('#connection'), /disconnected/);
    // Its controls take no taps while the game is gone.
    assert.equal(await page.locator('#controls').evaluate((e) => getComputedStyle(e).pointerEvents), 'none');
    await page.screenshot({ path: h.artifact('server-gone.png') });

    serve = await h.startServe(args(), { port });
    await notice.waitFor({ state: 'hidden', timeout: 15000 });
    assert.equal(await page.textContent('#connection'), 'live');
    const s = await h.waitForState(page, (st) => st.scene >= 0);
    assert.ok(s, 'the new server\'s state is drawn');
    const answer = await page.evaluate(() => window.ringside.send({ cmd: 'speed', value: 8 }));
    assert.equal(answer.ok, true, answer.error);
  });

  test('the options screen\'s slider, toggle and drop-down work as on a phone and set the framework\'s settings', async () => {
    await h.waitForState(page, (st) => JSON.stringify(st.ui).includes('"DefaultMainMenuScreen"'));
    for (let i = 0; i < 3; ++i) {
      await closeAnyAd();
      if (await page.locator('#ui .node.button[data-name="Options"]:not(.disabled)').count()) break;
      await page.waitForTimeout(1000);
    }
    await tapButton(page, 'Options');
    const node = (name) => page.locator(`#ui .node.control[data-name="${name}"]`);
    await node('Difficulty').waitFor({ timeout: 10000 });
    const label = page.locator('#ui [data-name="DifficultyName"]');
    const before = (await label.textContent()).trim();

    // A finger put near the slider's left end and dragged to 40 % of it (a whole step of five).
    const box = await node('Difficulty').boundingBox();
    await page.mouse.move(box.x + box.width * 0.05, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.4, box.y + box.height / 2, { steps: 4 });
    await page.mouse.up();
    const find = (nodes, name) => {
      for (const n of nodes) {
        if (n.name === name) return n;
        const hit = find(n.children || [], name);
        if (hit) return hit;
      }
      return null;
    };
    await h.waitForState(page, (st) => {
      const f = (nodes, name) => nodes.map((n) => (n.name === name ? n : f(n.children || [], name))).find(Boolean);
      const d = f(st.ui, 'Difficulty');
      return d && Math.abs((d.slider.value - d.slider.min) / (d.slider.max - d.slider.min) - 0.4) < 0.05;
    });
    await page.waitForFunction((was) => document.querySelector('#ui [data-name="DifficultyName"]').textContent.trim() !== was,
      before, { timeout: 5000 });

    await tap(page, '#ui .node.control[data-name="DebugMode"]');
    await h.waitForState(page, (st) => {
      const f = (nodes, name) => nodes.map((n) => (n.name === name ? n : f(n.children || [], name))).find(Boolean);
      return f(st.ui, 'DebugMode').toggle.on;
    });
    await tap(page, '#ui .node.control[data-name="Tracks"]');
    await page.locator('#dropdown-list [role="option"]', { hasText: 'Harbour' }).click();
    const s = await h.waitForState(page, (st) => {
      const f = (nodes, name) => nodes.map((n) => (n.name === name ? n : f(n.children || [], name))).find(Boolean);
      return f(st.ui, 'Tracks').dropdown.value === 2;
    });
    assert.ok(find(s.ui, 'DebugMode').toggle.on);
    // The labels fit their boxes; the toggle's name stands beside its box.
    assert.equal(await node('DebugMode').evaluate((e) => getComputedStyle(e, '::before').content), '"DebugMode"');
    assert.deepEqual(await drawingFaults(page), []);
    await page.locator('#phone').screenshot({ path: h.artifact('options.png') });
  });
});

describe('the files served', () => {
  let serve;
  let folder;

  before(async () => {
    // A web folder with a subfolder, and a link that leads out of it.
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'ringside-web-'));
    fs.writeFileSync(path.join(folder, 'index.html'), '<!doctype html><title>fixture</title>');
    fs.mkdirSync(path.join(folder, 'sub'));
    fs.writeFileSync(path.join(folder, 'sub', 'inner.css'), 'body {}');
    fs.symlinkSync(path.join(h.sourceDir, 'CMakeLists.txt'), path.join(folder, 'outside.txt'));
    serve = await h.startServe(['--web-root', folder]);
  });

  after(async () => {
    if (serve) assert.equal(await serve.stop(), 0);
    fs.rmSync(folder, { recursive: true, force: true });
  });

  test('only the web folder\'s own files, never a path that leads outside it', async () => {
    const served = [
      ['/', 200, /fixture/, 'text/html'],
      ['/index.html', 200, /fixture/, 'text/html'],
      ['/sub/inner.css', 200, /body/, 'text/css'],
    ];
    for (const [target, status, body, type] of served) {
      const res = await h.rawRequest(serve.port, { path: target });
      assert.equal(res.status, status, target);
      assert.match(res.body, body, target);
      assert.match(res.headers['content-type'], new RegExp(type), target);
    }
    const refused = ['/outside.txt', '/../CMakeLists.txt', '/%2e%2e/CMakeLists.txt', '/..%2fCMakeLists.txt',
      '/sub/../../CMakeLists.txt', '//etc/passwd', '/%2fetc%2fpasswd', '/sub/%2e%2e/%2e%2e/README.md',
      '/index.html/..', '/sub', '/sub/', '/.', '/index.html%00.css', '/nothing.js'];
    for (const target of refused) {
      const res = await h.rawRequest(serve.port, { path: target });
      assert.equal(res.status, 404, `${target}: ${res.status} ${res.body.slice(0, 80)}`);
      assert.doesNotMatch(res.body, /cmake_minimum_required|root:/, target);
    }
  });
});
