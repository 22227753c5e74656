// The play view: draws the state the server streams (/events) and posts the player's input back
// as commands (/command). Nothing is computed here that the game decides; the page only draws.
import { flatten } from './layout.js';

const $ = (selector) => document.querySelector(selector);
const screenEl = $('#screen');
const uiEl = $('#ui');
const worldEl = $('#world');
const adsEl = $('#ads');

const KEYS = {
  ArrowLeft: 'Left', ArrowRight: 'Right', ArrowUp: 'Up', ArrowDown: 'Down',
  KeyZ: 'Light', KeyX: 'Heavy', KeyC: 'Special', Space: 'Block',
};

let state = null;
let screenSize = [1920, 1080];
// The token this page's event stream handed it: its commands carry it, so that the game lets go
// of what this page holds when the stream ends. None while not connected.
let pageToken = null;
let vocabulary = null;

// ------------------------------------------------------------------ commands

async function post(command) {
  let answer;
  if (!pageToken) {
    answer = { ok: false, error: 'the game is not connected' };
  } else {
    try {
      const res = await fetch('/command', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Ringside-Page': pageToken },
        body: JSON.stringify(command),
      });
      answer = await res.json();
    } catch (e) {
      answer = { ok: false, error: `the server cannot be reached (${e.message})` };
    }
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
window.ringside = { send, state: () => state, page: () => pageToken };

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

function under(entry, parents, type) {
  for (let n = entry.node; n; n = parents.get(n.id)) if ((n.types || []).includes(type)) return true;
  return false;
}

// ------------------------------------------------------------------ rich text

// The engine's rich-text tags: colour, bold, italic and size are drawn, any other tag is dropped.
const COLOUR = /^(#[0-9a-f]{3,8}|[a-z]+)$/i;
export function richText(text) {
  const root = document.createDocumentFragment();
  const stack = [root];
  const re = /<(\/?)(color|b|i|size|material|quad|u|s|mark|sup|sub)(=[^>]*)?>/gi;
  let at = 0;
  const top = () => stack[stack.length - 1];
  for (const m of text.matchAll(re)) {
    if (m.index > at) top().append(text.slice(at, m.index));
    at = m.index + m[0].length;
    const [, close, tag, arg] = m;
    const name = tag.toLowerCase();
    if (close) {
      if (stack.length > 1 && top().dataset.tag === name) stack.pop();
      continue;
    }
    if (!['color', 'b', 'i'].includes(name)) continue;
    const el = document.createElement(name === 'color' ? 'span' : name);
    el.dataset.tag = name;
    if (name === 'color') {
      const value = (arg || '').slice(1).replace(/^"|"$/g, '');
      if (COLOUR.test(value)) el.style.color = value;
    }
    top().append(el);
    stack.push(el);
  }
  if (at < text.length) top().append(text.slice(at));
  return root;
}

// ------------------------------------------------------------------ the UI tree

const nodeEls = new Map(); // id -> element

function onNodePointer(el, ev) {
  ev.stopPropagation();
  const node = el.node;
  if (!node) return;
  if (node.slider) {
    // A finger on a slider puts its handle where it touches, and drags it.
    ev.preventDefault();
    const set = (e) => {
      const box = el.getBoundingClientRect();
      const f = Math.max(0, Math.min(1, (e.clientX - box.left) / box.width));
      const { min, max } = el.node.slider;
      send({ cmd: 'slide', id: el.node.id, value: min + f * (max - min) });
    };
    set(ev);
    const move = (e) => set(e);
    const up = () => { window.removeEventListener('pointermove', move); window.removeEventListener('pointerup', up); };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    return;
  }
  if (node.toggle) return void send({ cmd: 'toggle', id: node.id, on: !node.toggle.on });
  if (node.dropdown) return void openDropdown(el);
  const target = el.buttonTarget;
  if (target && target.button.pressable) send({ cmd: 'press', id: target.id });
}

// A drop-down opens its list over the screen, as on a phone; a pick or a tap beside it closes it.
function openDropdown(el) {
  closeDropdown();
  const node = el.node;
  const list = document.createElement('div');
  list.id = 'dropdown-list';
  list.setAttribute('role', 'listbox');
  node.dropdown.options.forEach((option, i) => {
    const b = Object.assign(document.createElement('button'), { type: 'button', textContent: option });
    b.setAttribute('role', 'option');
    b.classList.toggle('on', i === node.dropdown.value);
    b.addEventListener('click', (e) => {
      e.stopPropagation();
      closeDropdown();
      send({ cmd: 'choose', id: node.id, value: i });
    });
    list.append(b);
  });
  const box = el.getBoundingClientRect();
  Object.assign(list.style, { left: `${box.left + window.scrollX}px`, top: `${box.bottom + window.scrollY}px`,
    minWidth: `${box.width}px` });
  document.body.append(list);
  setTimeout(() => window.addEventListener('pointerdown', closeDropdownOutside), 0);
}
function closeDropdownOutside(e) {
  if (!e.target.closest('#dropdown-list')) closeDropdown();
}
function closeDropdown() {
  window.removeEventListener('pointerdown', closeDropdownOutside);
  document.getElementById('dropdown-list')?.remove();
}

// Shrinks a label until it fits its box (authored sizes are for the phone's fonts, not ours).
function fitText(el, size) {
  el.style.fontSize = `${size}px`;
  for (let i = 0; i < 8 && size > 10 && (el.scrollWidth > el.clientWidth + 1 || el.scrollHeight > el.clientHeight + 1);
    ++i) {
    const ratio = Math.min(el.clientWidth / el.scrollWidth, el.clientHeight / el.scrollHeight);
    size = Math.max(10, Math.floor(size * Math.max(0.5, Math.min(0.95, ratio))));
    el.style.fontSize = `${size}px`;
  }
}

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
      el.addEventListener('pointerdown', (ev) => {
        if (el.node && el.node.slider) onNodePointer(el, ev);
      });
      el.addEventListener('click', (ev) => {
        if (!(el.node && el.node.slider)) onNodePointer(el, ev);
      });
      uiEl.appendChild(el);
      nodeEls.set(node.id, el);
    }
    el.node = node;
    el.dataset.name = node.name;
    el.dataset.types = (node.types || []).join(' ');
    Object.assign(el.style, css(rect));
    el.style.zIndex = String(rank + 1);
    const r = node.rect;
    el.style.transformOrigin = `${r.pivot[0] * 100}% ${(1 - r.pivot[1]) * 100}%`;
    el.style.transform = r.rotation ? `rotate(${-r.rotation}deg)` : '';

    const target = buttonOf(entry, parents);
    const control = node.slider || node.toggle || node.dropdown;
    const catches = node.button || control || (node.image && node.image.raycast) || (node.text && node.text.raycast);
    el.buttonTarget = catches ? target : null;
    el.classList.toggle('catches', !!catches);
    el.classList.toggle('button', !!node.button);
    el.classList.toggle('control', !!control);
    el.classList.toggle('disabled', !!node.button && !node.button.pressable);
    el.classList.toggle('image', !!node.image);
    el.classList.toggle('text', !!node.text);
    el.classList.toggle('arrow', /arrow/i.test(node.name) && !node.children);
    el.classList.toggle('frame', /stroke|frame/i.test(node.name));
    el.classList.toggle('fullscreen', rect.w >= screenSize[0] && rect.h >= screenSize[1]);

    // A frame is drawn as its outline, in its colour; a picture (an image with a sprite) as a
    // pattern in its colour with the sprite's name, so that it neither hides what lies on it nor
    // passes for a white box.
    const frame = el.classList.contains('frame');
    // A plain white image is a placeholder for art this build does not have.
    const white = node.image && node.image.color.slice(0, 3).every((c) => c >= 0.95);
    const picture = !!(node.image && (node.image.sprite || white) && !node.button && !frame &&
      !el.classList.contains('arrow'));
    el.classList.toggle('picture', picture);
    el.style.background = node.image && !frame && !picture ? rgba(node.image.color) : '';
    el.style.setProperty('--tint', node.image ? rgba([...node.image.color.slice(0, 3), 0.3 * node.image.color[3]]) : '');
    el.style.borderColor = node.image && frame ? rgba(node.image.color) : '';
    el.dataset.picture = picture && !node.text ? node.image.sprite || node.name : '';
    let content = '';
    if (node.text) {
      content = node.text.text;
      el.style.color = rgba(node.text.color);
    } else if (node.slider) {
      const span = node.slider.max - node.slider.min;
      const fill = span ? (node.slider.value - node.slider.min) / span : 0;
      content = `${node.name} ${Math.round(fill * 100)}%`;
      el.style.setProperty('--fill', `${Math.max(0, Math.min(1, fill)) * 100}%`);
    } else if (node.toggle) {
      // The box holds the mark; the name goes beside it, where there is room for it.
      content = node.toggle.on ? '☑' : '☐';
    } else if (node.dropdown) {
      content = `${node.name}: ${node.dropdown.options[node.dropdown.value] ?? ''} ▾`;
    }
    // Every drawn node carries its name as a tag, shown with the node-name toggle.
    el.dataset.tag = node.image && node.image.sprite ? `${node.name} (${node.image.sprite})` : node.name;
    // The after-battle screen's figures carry the names the game gives them ("RText").
    el.dataset.label = node.text && /^\s*[\d.,+\-]+\s*$/.test(content) &&
      under(entry, parents, 'DefaultVersusModeAfterBattleScreen') ? node.name : '';
    el.classList.toggle('slider', !!node.slider);
    el.classList.toggle('toggle', !!node.toggle);
    el.dataset.caption = node.toggle ? node.name : '';
    // Authored sizes are tiny next to a 1920-unit screen; a text fills at least half its box.
    const size = node.text ? Math.max(node.text.size, Math.min(rect.h * 0.5, 64)) : 28;
    const key = `${content}|${Math.round(rect.w)}x${Math.round(rect.h)}|${size}`;
    if (el.dataset.content !== content || el.dataset.fit !== key) {
      el.dataset.content = content;
      el.dataset.fit = key;
      el.replaceChildren(richText(content));
      if (node.toggle) el.style.fontSize = `${Math.min(rect.w, rect.h) * 0.8}px`;
      else if (content) fitText(el, size);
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
  drawUnits(s.units);
  for (const b of document.querySelectorAll('#touch button'))
    b.classList.toggle('held', !!s.touch && s.touch.includes(b.dataset.touch));
  $('#touch').classList.toggle('off', !s.touch);
  showNotice();
}

// A select of the field's words, or a text box for a field of numbers or codes.
function fieldInput(field, className) {
  if (field.words) {
    const select = document.createElement('select');
    select.className = className;
    for (const w of field.words) select.append(Object.assign(document.createElement('option'), { textContent: w }));
    return select;
  }
  const input = Object.assign(document.createElement('input'), { className, type: 'text', placeholder: field.values });
  input.title = field.values;
  return input;
}

// One row per ad unit: its fill at a glance, and any other field of the lab's `unit` to pick and set.
function drawUnits(units) {
  if (!vocabulary) return;
  const body = $('#units tbody');
  const fields = vocabulary.unitFields;
  const ids = units.map((u) => u.id).join('\n');
  if (body.dataset.ids !== ids) {
    body.dataset.ids = ids;
    body.replaceChildren(...units.map((u) => {
      const row = document.createElement('tr');
      row.dataset.unit = u.id;
      const fill = fields.find((f) => f.name === 'fill');
      const picker = document.createElement('select');
      picker.className = 'field';
      for (const f of fields) if (f !== fill) picker.append(Object.assign(document.createElement('option'), { textContent: f.name }));
      const cells = [Object.assign(document.createElement('td'), { textContent: u.id }), document.createElement('td'),
        document.createElement('td'), document.createElement('td')];
      if (fill) cells[1].append(fieldInput(fill, 'fill'));
      cells[2].append(picker);
      const value = fieldInput(fields.find((f) => f.name === picker.value) || fields[0], 'value');
      cells[3].append(value);
      row.append(...cells);
      return row;
    }));
  }
  for (const u of units) {
    const row = body.querySelector(`tr[data-unit="${CSS.escape(u.id)}"]`);
    if (!row || row.contains(document.activeElement)) continue;
    const fill = row.querySelector('.fill');
    if (fill) fill.value = u.fields.fill;
    const name = row.querySelector('.field').value;
    const value = row.querySelector('.value');
    if (value.dataset.field !== name) {
      const input = fieldInput(fields.find((f) => f.name === name), 'value');
      input.dataset.field = name;
      value.replaceWith(input);
      input.value = u.fields[name] ?? '';
    } else value.value = u.fields[name] ?? '';
  }
}

function drawOps() {
  for (const panel of ['facade', 'applovin']) {
    const holder = $(`#${panel}-ops`);
    holder.replaceChildren(Object.assign(document.createElement('h3'), { textContent: panel }));
    for (const op of vocabulary[panel]) {
      const b = Object.assign(document.createElement('button'), { type: 'button', textContent: op });
      b.dataset.op = op;
      b.addEventListener('click', () => send({ cmd: panel, op }));
      holder.append(b);
    }
  }
}

// What this page holds of player 1's touch controls. The server lets go of all of it when this
// page's stream ends; a new stream starts with nothing held.
const held = new Set();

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
    const unit = row.dataset.unit;
    if (e.target.classList.contains('fill')) send({ cmd: 'unit', unit, field: 'fill', value: e.target.value });
    else if (e.target.classList.contains('field')) row.querySelector('.value').dataset.field = '';
    else if (e.target.classList.contains('value'))
      send({ cmd: 'unit', unit, field: row.querySelector('.field').value, value: e.target.value.trim() });
  });
  $('#fullscreen-ad .close').addEventListener('click', () => send({ cmd: 'closeAd' }));
  $('#relaunch').addEventListener('click', () => send({ cmd: 'relaunch' }));
  $('#show-tags').addEventListener('change', (e) => document.body.classList.toggle('show-tags', e.target.checked));

  // Player 1: the touch buttons and the keyboard hold a button while pressed.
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

// ------------------------------------------------------------------ the game's end, the server's end

let connected = false;
let everFailed = false;  // until the first failure the page is only connecting

// Over the screen: the server is gone (the game with it), or the game ended its process.
function showNotice() {
  const notice = $('#notice');
  const quit = connected && state && state.quit;
  notice.hidden = connected && !quit;
  notice.classList.toggle('gone', !connected);
  notice.querySelector('.what').textContent = !connected
    ? (everFailed ? 'The game is not running: the server has stopped or cannot be reached. Reconnecting…'
      : 'Connecting to the game…')
    : 'The game has quit: its process ended.';
  $('#relaunch').hidden = !quit;
  document.body.classList.toggle('offline', !connected);
}

// ------------------------------------------------------------------ the timeline

const timelineEl = $('#timeline');
const kindsEl = $('#kinds');
const MAX_LINES = 1000;
const hiddenKinds = new Set();
let lastKind = 'other';

// The kind of a timeline line, from its words after the clocks: "sdk call", "sdk event",
// "callback", "log" (the game's log), "banner", "command" (an echoed command, ">") and whatever
// first word the program writes.
export function kindOf(text) {
  const m = /^\s*-?[\d.]+\s+-?[\d.]+\s+(.*)$/.exec(text);
  if (!m) return null;  // a further line of the one above
  const words = m[1].split(/\s+/);
  if (words[0] === '>') return 'command';
  if (words[0] === 'sdk') return `sdk ${words[1]}`;
  if (words[0] === 'log') return 'log';
  if (/^(banner|mrec)/i.test(words[0])) return 'banner';
  return words[0].replace(/[:]$/, '') || 'other';
}

function kindToggle(kind) {
  let box = kindsEl.querySelector(`input[value="${CSS.escape(kind)}"]`);
  if (box) return box;
  const label = document.createElement('label');
  box = Object.assign(document.createElement('input'), { type: 'checkbox', value: kind, checked: !hiddenKinds.has(kind) });
  box.addEventListener('change', () => {
    box.checked ? hiddenKinds.delete(kind) : hiddenKinds.add(kind);
    for (const line of timelineEl.children) line.hidden = hiddenKinds.has(line.dataset.kind);
    follow = true;
    toBottom();
  });
  label.append(box, ` ${kind}`);
  kindsEl.append(label);
  return box;
}

// The timeline follows its newest line until the reader scrolls up, and again once they scroll
// back down to the end; a change of the window's size keeps it following.
let follow = true;
let lastTop = 0;
function toBottom() {
  timelineEl.scrollTop = timelineEl.scrollHeight;
  lastTop = timelineEl.scrollTop;
}
timelineEl.addEventListener('scroll', () => {
  const atBottom = timelineEl.scrollTop + timelineEl.clientHeight >= timelineEl.scrollHeight - 24;
  if (atBottom) follow = true;
  else if (timelineEl.scrollTop < lastTop - 2) follow = false;
  lastTop = timelineEl.scrollTop;
});
new ResizeObserver(() => { if (follow) toBottom(); }).observe(timelineEl);

function appendLines(lines) {
  for (const line of lines) {
    const kind = kindOf(line) ?? lastKind;
    lastKind = kind;
    kindToggle(kind);
    const div = document.createElement('div');
    div.className = `line kind-${kind.replace(/\W+/g, '-')}`;
    div.dataset.kind = kind;
    div.hidden = hiddenKinds.has(kind);
    div.append(richText(line));
    timelineEl.appendChild(div);
  }
  while (timelineEl.childElementCount > MAX_LINES) timelineEl.firstElementChild.remove();
  if (follow) toBottom();
}

// ------------------------------------------------------------------ the stream

// The phone as large as the column and the window leave room for, keeping the controls below it
// on screen.
function fit() {
  const column = $('#game-column');
  const below = $('#status').offsetHeight + $('#controls-row').offsetHeight + $('#keys').offsetHeight + 80;
  const border = 36;
  const scale = Math.max(0.1, Math.min((column.clientWidth - border) / screenSize[0],
    (window.innerHeight - below - border) / screenSize[1]));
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

let events = null;
function connect() {
  events = new EventSource('/events');
  const status = $('#connection');
  events.addEventListener('hello', (e) => {
    const hello = JSON.parse(e.data);
    pageToken = hello.page;
    // The server let go of whatever an earlier stream of this page held.
    held.clear();
    connected = true;
    status.textContent = 'live';
    status.className = 'live';
    if (hello.vocabulary && JSON.stringify(hello.vocabulary) !== JSON.stringify(vocabulary)) {
      vocabulary = hello.vocabulary;
      drawOps();
      $('#units tbody').dataset.ids = '';
    }
    // The backlog follows: it replaces what this page showed.
    timelineEl.replaceChildren();
    lastKind = 'other';
    showNotice();
  });
  events.addEventListener('error', () => {
    pageToken = null;
    connected = false;
    everFailed = true;
    status.textContent = 'disconnected: reconnecting…';
    status.className = 'gone';
    showNotice();
    // A stream refused or cut is not always retried by the browser: start over ourselves.
    events.close();
    setTimeout(connect, 1000);
  });
  events.addEventListener('state', (e) => onState(JSON.parse(e.data)));
  events.addEventListener('lines', (e) => appendLines(JSON.parse(e.data)));
}

window.addEventListener('resize', fit);
fit();
wirePanel();
showNotice();
connect();
