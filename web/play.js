// The play view: draws the state the server streams (/events) and posts the player's input back
// as commands (/command). Nothing is computed here that the game decides; the page only draws.
import { flatten } from './layout.js';

const $ = (selector) => document.querySelector(selector);
const screenEl = $('#screen');
const uiEl = $('#ui');
const worldEl = $('#world');
const adsEl = $('#ads');
const PHONE_WIDTH = 960; // CSS pixels the screen is drawn at

// Buttons of the two test panels, by the ad lab's names.
const FACADE_OPS = ['ShowSmallBanner', 'ShowLargeBanner', 'HideBanners', 'LoadInterstitial', 'ShowInterstitial',
  'LoadRewarded', 'ShowRewarded'];
const APPLOVIN_OPS = ['ShowBanner', 'HideBanner', 'ShowMRec', 'HideMRec', 'LoadInterstitial', 'ShowInterstitial',
  'LoadRewardedVideo', 'ShowRewardedVideo', 'LoadRewardedInterstitial', 'ShowRewardedInterstitial', 'LoadAppOpen',
  'ShowAppOpen'];
const KEYS = {
  ArrowLeft: 'Left', ArrowRight: 'Right', ArrowUp: 'Up', ArrowDown: 'Down',
  KeyZ: 'Light', KeyX: 'Heavy', KeyC: 'Special', Space: 'Block',
};

let state = null;
let screenSize = [1920, 1080];

// ------------------------------------------------------------------ commands

async function post(command) {
  let answer;
  try {
    const res = await fetch('/command', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(command),
    });
    answer = await res.json();
  } catch (e) {
    answer = { ok: false, error: `the server cannot be reached (${e.message})` };
  }
  const errorEl = $('#error');
  errorEl.hidden = answer.ok;
  errorEl.textContent = answer.ok ? '' : answer.error;
  return answer;
}

// One command at a time, in the order given: two requests in flight may arrive the other way
// round, and a key let go before it was pressed would stay held.
let last = Promise.resolve();
export function send(command) {
  const answer = last.then(() => post(command));
  last = answer;
  return answer;
}
window.ringside = { send, state: () => state };

// ------------------------------------------------------------------ the UI tree

function css(rect) {
  return {
    left: `${rect.x}px`,
    top: `${screenSize[1] - rect.y - rect.h}px`,
    width: `${Math.max(0, rect.w)}px`,
    height: `${Math.max(0, rect.h)}px`,
  };
}

function rgba(c) {
  return `rgba(${Math.round(c[0] * 255)}, ${Math.round(c[1] * 255)}, ${Math.round(c[2] * 255)}, ${c[3]})`;
}

// The button a tap on this node reaches: its own, or the nearest one above it.
function buttonOf(entry, parents) {
  for (let n = entry.node; n; n = parents.get(n.id)) if (n.button) return n;
  return null;
}

const nodeEls = new Map(); // id -> element

function drawUi(roots) {
  const entries = flatten(roots, screenSize);
  const parents = new Map();
  for (const e of entries) if (e.parent) parents.set(e.node.id, e.parent);
  const seen = new Set();
  entries.forEach((entry, rank) => {
    const { node, rect } = entry;
    if (!rect) return;
    const drawn = node.image || node.text || node.button || node.slider || node.toggle || node.dropdown;
    if (!drawn) return;
    seen.add(node.id);
    let el = nodeEls.get(node.id);
    if (!el) {
      el = document.createElement('div');
      el.className = 'node';
      el.dataset.id = node.id;
      el.addEventListener('click', (ev) => {
        ev.stopPropagation();
        const target = el.buttonTarget;
        if (target && target.button.pressable) send({ cmd: 'press', id: target.id });
      });
      uiEl.appendChild(el);
      nodeEls.set(node.id, el);
    }
    el.dataset.name = node.name;
    el.dataset.types = (node.types || []).join(' ');
    Object.assign(el.style, css(rect));
    el.style.zIndex = String(rank + 1);
    const r = node.rect;
    el.style.transformOrigin = `${r.pivot[0] * 100}% ${(1 - r.pivot[1]) * 100}%`;
    el.style.transform = r.rotation ? `rotate(${-r.rotation}deg)` : '';

    const target = buttonOf(entry, parents);
    const catches = node.button || (node.image && node.image.raycast) || (node.text && node.text.raycast);
    el.buttonTarget = catches ? target : null;
    el.classList.toggle('catches', !!catches);
    el.classList.toggle('button', !!node.button);
    el.classList.toggle('disabled', !!node.button && !node.button.pressable);
    el.classList.toggle('image', !!node.image);
    el.classList.toggle('text', !!node.text);
    el.classList.toggle('arrow', /arrow/i.test(node.name) && !node.children);
    el.classList.toggle('frame', /stroke|frame/i.test(node.name));
    el.classList.toggle('fullscreen', rect.w >= screenSize[0] && rect.h >= screenSize[1]);

    // A frame is drawn as its outline, in its colour.
    const frame = el.classList.contains('frame');
    el.style.background = node.image && !frame ? rgba(node.image.color) : '';
    el.style.borderColor = node.image && frame ? rgba(node.image.color) : '';
    let content = '';
    if (node.text) {
      content = node.text.text;
      el.style.color = rgba(node.text.color);
      // Authored sizes are tiny next to a 1920-unit screen; a text fills at least half its box.
      el.style.fontSize = `${Math.max(node.text.size, Math.min(rect.h * 0.5, 64))}px`;
    } else if (node.slider) {
      const span = node.slider.max - node.slider.min;
      const fill = span ? (node.slider.value - node.slider.min) / span : 0;
      content = `${node.name} ${Math.round(fill * 100)}%`;
      el.style.setProperty('--fill', `${Math.max(0, Math.min(1, fill)) * 100}%`);
    } else if (node.toggle) {
      content = `${node.toggle.on ? '☑' : '☐'} ${node.name}`;
    } else if (node.dropdown) {
      content = `${node.name}: ${node.dropdown.options[node.dropdown.value] ?? ''} ▾`;
    }
    // Images carry their name (and picture) as a tag in the corner; texts speak for themselves.
    const tag = node.image && !node.text && !frame && !el.classList.contains('fullscreen') &&
      !el.classList.contains('arrow') ? (node.image.sprite ? `${node.name} (${node.image.sprite})` : node.name) : '';
    el.classList.toggle('slider', !!node.slider);
    if (el.dataset.content !== content || el.dataset.tag !== tag) {
      el.dataset.content = content;
      el.dataset.tag = tag;
      el.textContent = content;
      if (tag) el.append(Object.assign(document.createElement('span'), { className: 'tag', textContent: tag }));
    }
  });
  for (const [id, el] of nodeEls)
    if (!seen.has(id)) {
      el.remove();
      nodeEls.delete(id);
    }
}

// ------------------------------------------------------------------ the battle, seen from the side

function drawBattle(battle) {
  worldEl.hidden = !battle;
  if (!battle) return;
  const [W, H] = screenSize;
  const half = battle.stage.halfWidth || 1;
  const toX = (metres) => W / 2 + (metres / half) * (W * 0.4);
  let html = `<div class="floor"></div><div class="stage-name">${escape(battle.stage.name)}</div>`;
  // The game's battle display draws the bars, the timer and the announcements in the UI; without
  // it they are drawn here.
  const hud = !battle.display;
  if (hud) {
    html += `<div class="round-timer" data-testid="round-timer">${battle.secondsLeft == null ? '∞' :
      Math.ceil(battle.secondsLeft)}</div>`;
    html += `<div class="round-number">Round ${battle.round}${battle.paused ? ' · paused' : ''}</div>`;
  }
  const needed = Math.floor(battle.totalRounds / 2) + 1;
  for (const f of battle.fighters) {
    const side = f.player === 1 ? 'left' : 'right';
    if (hud) {
      const life = f.maxLife ? Math.max(0, f.life / f.maxLife) : 0;
      let marks = '';
      for (let i = 0; i < needed; ++i) marks += `<span class="mark${i < f.roundsWon ? ' won' : ''}"></span>`;
      html += `<div class="life ${side}" data-player="${f.player}" data-life="${f.life}">
        <div class="fill" style="width:${life * 100}%"></div><span>${escape(f.name)} ${Math.ceil(f.life)}</span></div>
        <div class="marks ${side}" data-player="${f.player}" data-won="${f.roundsWon}">${marks}</div>`;
    }
    const x = toX(f.position);
    html += `<div class="fighter p${f.player} ${f.state}" data-player="${f.player}" data-position="${f.position}"
      style="left:${x - 60}px; bottom:${H * 0.12}px">
      <div class="head"></div><div class="body"></div>
      <div class="fist" style="${f.facing > 0 ? 'left' : 'right'}:${f.state === 'Attacking' ? 110 : 80}px"></div>
      <div class="tag">P${f.player} ${escape(f.state)}${f.move ? ' · ' + escape(f.move) : ''}</div></div>`;
  }
  const announcement = hud && (battle.announcement || battle.alerts.filter(Boolean).join(' · '));
  if (announcement) html += `<div class="announcement">${escape(announcement)}</div>`;
  worldEl.innerHTML = html;
}

function escape(text) {
  return String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

// ------------------------------------------------------------------ ads

let lastRewardAt = null;

function drawAds(ads) {
  const views = ads.views.map((v) => {
    const box = css({ x: v.rect[0], y: v.rect[1], w: v.rect[2], h: v.rect[3] });
    const style = Object.entries(box).map(([k, val]) => `${k}:${val}`).join(';');
    return `<div class="ad-view ${v.kind}" data-kind="${v.kind}" data-unit="${escape(v.id)}"
      data-position="${v.position}" style="${style}">${v.kind === 'mrec' ? 'MRec' : 'Banner'} · ${escape(v.id)}
      <small>${v.position}${v.loaded ? '' : ' · loading'}</small></div>`;
  });
  const html = views.join('');
  // Compared with what was written, not with innerHTML (the browser rewrites that).
  if (adsEl.dataset.html !== html) {
    adsEl.dataset.html = html;
    adsEl.innerHTML = html;
  }

  const card = $('#fullscreen-ad');
  const fs = ads.fullscreen;
  card.hidden = !fs;
  if (fs) {
    card.querySelector('.format').textContent = fs.format;
    card.querySelector('.unit').textContent = fs.id;
    card.querySelector('.countdown').textContent = fs.displayed ? `closes in ${fs.secondsLeft.toFixed(1)} s` : 'opening…';
    card.querySelector('.reward-note').textContent = fs.rewarded ? 'watch to the end for the reward' : '';
  }
  const toast = $('#reward-toast');
  if (ads.reward && ads.reward.realTime !== lastRewardAt) {
    lastRewardAt = ads.reward.realTime;
    toast.textContent = `Reward granted: ${ads.reward.reward} (${ads.reward.id})`;
    toast.hidden = false;
    clearTimeout(toast.timer);
    toast.timer = setTimeout(() => { toast.hidden = true; }, 4000);
  }
}

// ------------------------------------------------------------------ the side panel

function drawPanel(s) {
  const clock = s.clock;
  $('#clock').textContent = `scene ${s.scene} · game ${clock.game.toFixed(2)} s · real ${clock.real.toFixed(2)} s · ` +
    `time scale ${clock.timeScale}${clock.appPaused ? ' · application paused' : ''}`;
  for (const b of document.querySelectorAll('#speed button'))
    b.classList.toggle('on', Number(b.dataset.speed) === clock.speed);
  const network = $('#network');
  if (document.activeElement !== network) network.value = s.device.network;
  const memory = $('#memory');
  if (!memory.contains(document.activeElement)) {
    memory.total.value = s.device.memoryTotal;
    memory.available.value = s.device.memoryAvailable;
  }
  const body = $('#units tbody');
  const ids = s.units.map((u) => u.id).join('\n');
  if (body.dataset.ids !== ids) {
    body.dataset.ids = ids;
    body.innerHTML = s.units.map((u) => `<tr data-unit="${escape(u.id)}"><td>${escape(u.id)}</td><td>
      <select class="fill">${['always', 'never', 'probability'].map((f) => `<option>${f}</option>`).join('')}</select>
      </td><td><input class="chance" type="number" min="0" max="1" step="0.1"></td></tr>`).join('');
  }
  for (const u of s.units) {
    const row = body.querySelector(`tr[data-unit="${CSS.escape(u.id)}"]`);
    if (!row || row.contains(document.activeElement)) continue;
    row.querySelector('.fill').value = u.fill;
    row.querySelector('.chance').value = u.fillProbability;
  }
  for (const b of document.querySelectorAll('#touch button'))
    b.classList.toggle('held', !!s.touch && s.touch.includes(b.dataset.touch));
  $('#touch').classList.toggle('off', !s.touch);
}

function wirePanel() {
  for (const b of document.querySelectorAll('#speed button'))
    b.addEventListener('click', () => send({ cmd: 'speed', value: Number(b.dataset.speed) }));
  $('#network').addEventListener('change', (e) => send({ cmd: 'network', state: e.target.value }));
  $('#memory').addEventListener('submit', async (e) => {
    e.preventDefault();
    const form = e.target;
    for (const which of ['total', 'available']) {
      const answer = await send({ cmd: 'memory', which, mb: Number(form[which].value) });
      if (!answer.ok) break;
    }
  });
  $('#units tbody').addEventListener('change', (e) => {
    const row = e.target.closest('tr');
    if (!row) return;
    if (e.target.classList.contains('fill'))
      send({ cmd: 'unit', unit: row.dataset.unit, field: 'fill', value: e.target.value });
    else send({ cmd: 'unit', unit: row.dataset.unit, field: 'fillProbability', value: e.target.value });
  });
  for (const [panel, ops] of [['facade', FACADE_OPS], ['applovin', APPLOVIN_OPS]]) {
    const holder = $(`#${panel}-ops`);
    holder.append(Object.assign(document.createElement('h3'), { textContent: panel }));
    for (const op of ops) {
      const b = Object.assign(document.createElement('button'), { type: 'button', textContent: op });
      b.dataset.op = op;
      b.addEventListener('click', () => send({ cmd: panel, op }));
      holder.append(b);
    }
  }
  $('#fullscreen-ad .close').addEventListener('click', () => send({ cmd: 'closeAd' }));

  // Player 1: the touch buttons and the keyboard hold a button while pressed.
  const held = new Set();
  const hold = (button, down) => {
    if (down === held.has(button) || !state || !state.touch) return;
    down ? held.add(button) : held.delete(button);
    send({ cmd: 'touch', button, down });
  };
  for (const b of document.querySelectorAll('#touch button')) {
    b.addEventListener('pointerdown', () => hold(b.dataset.touch, true));
    for (const up of ['pointerup', 'pointerleave', 'pointercancel'])
      b.addEventListener(up, () => hold(b.dataset.touch, false));
  }
  const typing = (e) => e.target.closest && e.target.closest('input, select, textarea');
  window.addEventListener('keydown', (e) => {
    if (!KEYS[e.code] || typing(e)) return;
    e.preventDefault();
    if (!e.repeat) hold(KEYS[e.code], true);
  });
  window.addEventListener('keyup', (e) => {
    if (KEYS[e.code] && !typing(e)) hold(KEYS[e.code], false);
  });
  window.addEventListener('blur', () => { for (const b of [...held]) hold(b, false); });
}

// ------------------------------------------------------------------ the stream

const timelineEl = $('#timeline');
const MAX_LINES = 1000;

function appendLines(lines) {
  const atBottom = timelineEl.scrollTop + timelineEl.clientHeight >= timelineEl.scrollHeight - 4;
  for (const line of lines) {
    const div = document.createElement('div');
    div.textContent = line;
    timelineEl.appendChild(div);
  }
  while (timelineEl.childElementCount > MAX_LINES) timelineEl.firstElementChild.remove();
  if (atBottom) timelineEl.scrollTop = timelineEl.scrollHeight;
}

function fit() {
  const scale = PHONE_WIDTH / screenSize[0];
  screenEl.style.width = `${screenSize[0]}px`;
  screenEl.style.height = `${screenSize[1]}px`;
  screenEl.style.transform = `scale(${scale})`;
  const phone = $('#phone');
  phone.style.width = `${screenSize[0] * scale}px`;
  phone.style.height = `${screenSize[1] * scale}px`;
}

function onState(s) {
  state = s;
  if (s.screen[0] !== screenSize[0] || s.screen[1] !== screenSize[1]) {
    screenSize = s.screen;
    fit();
  }
  screenEl.dataset.scene = s.scene;
  drawBattle(s.battle);
  drawUi(s.ui);
  drawAds(s.ads);
  drawPanel(s);
  document.body.dataset.frame = s.clock.frame;
}

function connect() {
  const events = new EventSource('/events');
  const status = $('#connection');
  events.addEventListener('open', () => { status.textContent = 'live'; status.className = 'live'; });
  events.addEventListener('error', () => { status.textContent = 'reconnecting…'; status.className = ''; });
  events.addEventListener('state', (e) => onState(JSON.parse(e.data)));
  events.addEventListener('lines', (e) => appendLines(JSON.parse(e.data)));
}

fit();
wirePanel();
connect();
