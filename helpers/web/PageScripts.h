/*
 * JavaScript sources that the page process runs in a script world of its own, given to the engine
 * as text: some are added to every frame at document start, and others are functions the process
 * wraps as "(source)(arguments)" and evaluates with viewport coordinates. The word reader starts
 * at the body and measures runs of children with one range, splitting each run still on screen
 * into eighths. It descends into open shadow roots, same-origin frames and fields, and keeps a
 * word only where a hit test finds nothing opaque over its middle. The listeners post to message
 * handlers by name, so each name constant below must match the literal in its script.
 */
#pragma once
// Functions the page process calls in a world of its own beside the page's
// (they share its document, not its globals): which words show where, and
// where the page was scrolled to. Taps, keys and swipes are not scripts:
// they reach the engine as input events (see web/PageInput.h).

namespace webpage::scripts {

// What shows now: the page's scroll position and size, whether a field has
// the focus, and each visible word with its rectangle (viewport points) and
// its group (a run of one element's text: a link, a heading or other text).
// JSON: {sx, sy, sw, sh, focus, words: [[text, x, y, w, h, group]], groups: [[role, level, url]]}.
inline constexpr const char* kVisibleWords = R"JS(() => {
  const vw = innerWidth, vh = innerHeight, most = 6000;
  const words = [], groups = [], groupOf = new Map();
  const doc = document.scrollingElement || document.documentElement;
  const out = {sx: scrollX, sy: scrollY, sw: doc ? doc.scrollWidth : vw, sh: doc ? doc.scrollHeight : vh,
               focus: false, words, groups};
  const frameDoc = f => { try { return f.contentDocument; } catch (e) { return null; } };
  const isFrame = e => e.tagName === 'IFRAME' || e.tagName === 'FRAME';
  // The element with the focus, through open shadow roots and frames (one of
  // another origin may hold a field: it counts as one).
  let a = document.activeElement;
  for (let i = 0; a && i < 32; ++i) {
    if (a.shadowRoot && a.shadowRoot.activeElement) { a = a.shadowRoot.activeElement; continue; }
    if (isFrame(a)) { const d = frameDoc(a); if (!d) { out.focus = true; break; } a = d.activeElement; if (a === d.body) break; continue; }
    if (a.isContentEditable || a.tagName === 'TEXTAREA' || a.tagName === 'SELECT' ||
        (a.tagName === 'INPUT' && !/^(button|submit|reset|checkbox|radio|image|file|hidden|range|color)$/i.test(a.type)))
      out.focus = true;
    break;
  }
  const up = e => e.parentElement || (e.parentNode && e.parentNode.host) || null;
  const alphaOf = c => {
    if (!c || c === 'transparent') return 0;
    const m = /rgba?\(([^)]*)\)/.exec(c);
    if (!m) return 1;
    const p = m[1].split(/[\s,\/]+/).filter(Boolean);
    return p.length > 3 ? (p[3].endsWith('%') ? parseFloat(p[3]) / 100 : parseFloat(p[3])) : 1;
  };
  // How much of an element shows: its opacity and its ancestors'. Each
  // element's is worked out once a read (the words of one box share it).
  const opacities = new Map();
  const opacityOf = e => {
    const chain = [];
    let o = 1;
    for (; e; e = up(e)) {
      const known = opacities.get(e);
      if (known !== undefined) { o = known; break; }
      chain.push(e);
    }
    for (let i = chain.length - 1; i >= 0; --i) {
      o *= parseFloat(getComputedStyle(chain[i]).opacity);
      opacities.set(chain[i], o);
    }
    return o;
  };
  const backed = s => alphaOf(s.backgroundColor) > 0.5 || s.backgroundImage !== 'none';
  // What an image or a canvas draws under a word's box (viewport points):
  // a few of its pixels there, read through a small canvas of ours. Only
  // pictures that lie over a word are read, and only where it lies.
  let reader = null;
  const drawnMemo = new Map();
  const drawnOver = (e, box) => {
    const memo = drawnMemo.get(e);
    if (memo && memo.box === box) return memo.over;
    const over = pixelsOver(e, box);
    drawnMemo.set(e, {box, over});
    return over;
  };
  const pixelsOver = (e, box) => {
    const canvas = e.tagName === 'CANVAS';
    if (!canvas && !e.complete) return false;
    const nw = canvas ? e.width : e.naturalWidth, nh = canvas ? e.height : e.naturalHeight;
    const b = e.getBoundingClientRect(), s = getComputedStyle(e);
    const px = k => parseFloat(s[k]) || 0;
    const cl = b.left + px('borderLeftWidth') + px('paddingLeft'), ct = b.top + px('borderTopWidth') + px('paddingTop');
    const cw = b.width - px('borderLeftWidth') - px('borderRightWidth') - px('paddingLeft') - px('paddingRight');
    const ch = b.height - px('borderTopWidth') - px('borderBottomWidth') - px('paddingTop') - px('paddingBottom');
    if (!(nw > 0 && nh > 0 && cw > 0 && ch > 0)) return false;
    // Where the picture lies in its box (object-fit, object-position).
    let dw = cw, dh = ch;
    const fit = s.objectFit;
    if (fit === 'contain' || fit === 'cover' || fit === 'scale-down') {
      let k = fit === 'cover' ? Math.max(cw / nw, ch / nh) : Math.min(cw / nw, ch / nh);
      if (fit === 'scale-down') k = Math.min(k, 1);
      dw = nw * k, dh = nh * k;
    } else if (fit === 'none') {
      dw = nw, dh = nh;
    }
    const place = (v, free) => !v ? free / 2 : v.endsWith('%') ? free * parseFloat(v) / 100 : parseFloat(v) || 0;
    const [px0, py0] = (s.objectPosition || '').split(/\s+/);
    const dl = cl + place(px0, cw - dw), dt = ct + place(py0, ch - dh);
    const l = Math.max(box.left, dl, cl), t = Math.max(box.top, dt, ct);
    const r = Math.min(box.right, dl + dw, cl + cw), btm = Math.min(box.bottom, dt + dh, ct + ch);
    if (r <= l || btm <= t) return false;
    const cols = 16, rows = 8;
    if (!reader) {
      reader = document.createElement('canvas');
      reader.width = cols;
      reader.height = rows;
    }
    const c = reader.getContext('2d', {willReadFrequently: true});
    c.clearRect(0, 0, cols, rows);
    c.imageSmoothingEnabled = false;
    let drawn = 0;
    try {
      c.drawImage(e, (l - dl) * nw / dw, (t - dt) * nh / dh, (r - l) * nw / dw, (btm - t) * nh / dh, 0, 0, cols, rows);
      const data = c.getImageData(0, 0, cols, rows).data;
      for (let i = 3; i < data.length; i += 4) if (data[i] > 127) ++drawn;
    } catch (x) {
      // A picture of another origin cannot be read: taken as drawn.
      reader = null;
      return true;
    }
    // Most of the word's box lies under drawn pixels.
    const share = (r - l) * (btm - t) / Math.max(1e-6, (box.right - box.left) * (box.bottom - box.top));
    return drawn / (cols * rows) * Math.min(1, share) > 0.5;
  };
  // Painted over `box` (a word's, viewport points) so that what lies under
  // it does not show through: a background, a drawing's fill, an image's
  // or a canvas's pixels where they are drawn. A field or a button paints
  // its background alone.
  const opaque = (e, box) => {
    if (/^(VIDEO|IFRAME|FRAME|EMBED|OBJECT)$/.test(e.tagName)) return opacityOf(e) > 0.5;
    const s = getComputedStyle(e);
    // A drawing's shape paints its fill.
    if (e.namespaceURI === 'http://www.w3.org/2000/svg' && /^(rect|circle|ellipse|path|polygon|polyline)$/.test(e.localName))
      return s.fill !== 'none' && alphaOf(s.fill) * parseFloat(s.fillOpacity) > 0.5 && opacityOf(e) > 0.5;
    if (!backed(s) && !/^(IMG|CANVAS)$/.test(e.tagName)) return false;
    if (opacityOf(e) <= 0.5) return false;
    return backed(s) || !box || drawnOver(e, box);
  };
  const contains = (outer, inner) => { for (let e = inner; e; e = up(e)) if (e === outer) return true; return false; };
  const inside = (b, x, y) => x >= b.left && x < b.right && y >= b.top && y < b.bottom;
  // An element's place in the painting order, as far as a z-index sets it.
  const zOf = e => {
    for (; e; e = up(e)) { const s = getComputedStyle(e); if (s.position !== 'static' && s.zIndex !== 'auto') return +s.zIndex || 0; }
    return 0;
  };
  // Boxes a finger passes through (pointer-events: none) are not hit, so
  // an opaque one over words is looked for apart: the positioned ones of a
  // document, found once a read. Only the elements the document's rules
  // (or their own style) make so, and what they hold, are looked at; where
  // a rule cannot be read (a sheet of another origin), all of them.
  const coversOf = new Map();
  const passThrough = d => {
    const selectors = ['[style*="pointer-events"]'];
    const visit = rules => {
      for (const r of rules) {
        if (r.style && r.selectorText && r.style.pointerEvents === 'none') selectors.push(r.selectorText);
        if (r.cssRules) visit(r.cssRules);
      }
    };
    try {
      for (const sheet of d.styleSheets) visit(sheet.cssRules);
      for (const sheet of d.adoptedStyleSheets || []) visit(sheet.cssRules);
      return Array.from(d.querySelectorAll(selectors.join(',')));
    } catch (e) {
      return null;
    }
  };
  const covers = d => {
    let list = coversOf.get(d);
    if (list) return list;
    list = [];
    const found = passThrough(d);
    const seen = new Set();
    let looked = 0;
    const look = e => {
      if (seen.has(e) || ++looked > 20000 || list.length >= 32) return;
      seen.add(e);
      const s = getComputedStyle(e);
      if (s.pointerEvents === 'none' && s.position !== 'static' && s.visibility === 'visible' && opaque(e)) list.push(e);
    };
    for (const c of found || [d.documentElement]) {
      if (!c) continue;
      look(c);
      const inner = c.getElementsByTagName('*');
      for (let i = 0; i < inner.length && looked <= 20000; ++i) look(inner[i]);
    }
    coversOf.set(d, list);
    return list;
  };
  const passedCover = (el, x, y, box) => covers(el.ownerDocument).some(c => {
    if (contains(c, el) || !inside(c.getBoundingClientRect(), x, y)) return false;
    const zc = zOf(c), ze = zOf(el);
    return (zc > ze || (zc === ze && zc >= 0 && (el.compareDocumentPosition(c) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0)) &&
           opaque(c, box);
  });
  // A box drawn by an element's ::before or ::after, placed over it (a
  // card's veil): such a box hit names the element. An element's boxes are
  // found once a read.
  const pseudoBoxes = new Map();
  const pseudoCovers = (host, x, y) => {
    let boxes = pseudoBoxes.get(host);
    if (!boxes) {
      boxes = pseudoBoxesOf(host);
      pseudoBoxes.set(host, boxes);
    }
    return boxes.some(b => inside(b, x, y));
  };
  const pseudoBoxesOf = host => {
    const boxes = [];
    for (const which of ['::before', '::after']) {
      const s = getComputedStyle(host, which);
      if (s.content === 'none' || s.content === 'normal' || !/^(absolute|fixed)$/.test(s.position)) continue;
      if (s.visibility !== 'visible' || (parseFloat(s.zIndex) || 0) < 0) continue;
      if (!(alphaOf(s.backgroundColor) > 0.5 || s.backgroundImage !== 'none') ||
          parseFloat(s.opacity) * opacityOf(host) <= 0.5) continue;
      const px = k => parseFloat(s[k]) || 0;
      let w = parseFloat(s.width), h = parseFloat(s.height);
      const l = parseFloat(s.left), t = parseFloat(s.top);
      if (!(w > 0 && h > 0) || isNaN(l) || isNaN(t)) continue;
      if (s.boxSizing !== 'border-box') {
        w += px('paddingLeft') + px('paddingRight') + px('borderLeftWidth') + px('borderRightWidth');
        h += px('paddingTop') + px('paddingBottom') + px('borderTopWidth') + px('borderBottomWidth');
      }
      let ox = 0, oy = 0;
      if (s.position === 'absolute') {
        // Placed in its host's box only when the host is positioned.
        if (getComputedStyle(host).position === 'static') continue;
        const b = host.getBoundingClientRect();
        ox = b.left + host.clientLeft;
        oy = b.top + host.clientTop;
      }
      boxes.push({left: ox + l, top: oy + t, right: ox + l + w, bottom: oy + t + h});
    }
    return boxes;
  };
  // No box between `el` and `upto` clips the point away.
  const unclipped = (el, upto, x, y) => {
    for (let e = up(el); e && e !== upto; e = up(e)) {
      const s = getComputedStyle(e);
      if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
      const b = e.getBoundingClientRect();
      if (x < b.left || x >= b.right || y < b.top || y >= b.bottom) return false;
    }
    return true;
  };
  // What a finger at (x, y) of the element's own viewport reaches is the
  // element, or what it holds: nothing opaque lies over it there (over
  // `box`, the word's, where pictures are looked at; else around the point).
  const reaches = (w, el, x, y, box) => {
    x = Math.min(Math.max(x, 0), w.innerWidth - 1);
    y = Math.min(Math.max(y, 0), w.innerHeight - 1);
    box = box || {left: x - 1, top: y - 1, right: x + 1, bottom: y + 1};
    const root = el.getRootNode();
    if (passedCover(el, x, y, box)) return false;
    // The element itself on top (words over nothing, the most of them):
    // what the whole stack would say, found by a cheaper hit.
    if (root.elementFromPoint && root.elementFromPoint(x, y) === el) return !pseudoCovers(el, x, y);
    const stack = root.elementsFromPoint ? root.elementsFromPoint(x, y) : [];
    for (const hit of stack) {
      if (hit === el) return !pseudoCovers(el, x, y);
      // A box of its own over its words hides them as any other does.
      if (contains(el, hit)) {
        if (opaque(hit, box)) return false;
        continue;
      }
      if (contains(hit, el)) {
        if (hit === w.document.body || hit === w.document.documentElement || pseudoCovers(hit, x, y)) return false;
        return unclipped(el, hit, x, y);
      }
      if (opaque(hit, box)) return false;
    }
    return false;
  };
  const group = el => {
    let g = groupOf.get(el);
    if (g !== undefined) return g;
    const link = el.closest('a[href]'), heading = el.closest('h1,h2,h3,h4,h5,h6');
    g = groups.length;
    groups.push(link ? [1, 0, link.href] : heading ? [2, +heading.tagName[1], ''] : [0, 0, '']);
    groupOf.set(el, g);
    return g;
  };
  // A frame's place: its viewport's offset in the page's, the part of the
  // page's viewport it shows in, how opaque it is, and whether a point of
  // the page's viewport reaches it through the frames around it.
  const top = {w: window, ox: 0, oy: 0, clip: {l: 0, t: 0, r: vw, b: vh}, alpha: 1, through: () => true};
  const inClip = (r, f) => r.width > 0 && r.height > 0 && r.bottom + f.oy > f.clip.t && r.top + f.oy < f.clip.b &&
                           r.right + f.ox > f.clip.l && r.left + f.ox < f.clip.r;
  // Drawn: visible, not transparent, at the front where it lies.
  const shows = (el, r, f) => {
    const s = getComputedStyle(el);
    if (s.visibility !== 'visible') return false;
    const fill = alphaOf(s.webkitTextFillColor || s.color);
    if (fill < 0.05 && !/text/.test(s.webkitBackgroundClip || s.backgroundClip || '')) return false;
    if (f.alpha * opacityOf(el) < 0.05) return false;
    // Its middle, or a little above (a box's scroll bar may lie over its last line).
    return [0.5, 0.3].some(k => {
      const x = r.left + r.width / 2, y = r.top + r.height * k;
      return reaches(f.w, el, x, y, r) && f.through(x + f.ox, y + f.oy);
    });
  };
  const push = (text, r, f, el) => words.push([text, r.left + f.ox, r.top + f.oy, r.width, r.height, group(el)]);
  // The words under `root`, in document order. A range's rectangle holds
  // the rectangles of all the text within it, so a run of children whose
  // range lies off the clip holds no word that shows and is passed over
  // whole: a long page costs a few measures per screen, not one per node.
  // What a range does not measure (a shadow root's words, a frame's, a
  // field's) is looked for in every run that holds it.
  const fieldTag = /^(INPUT|TEXTAREA|SELECT)$/;
  const walk = (root, f) => {
    const d = f.w.document;
    const range = d.createRange();
    const special = new Set();
    const mark = e => { for (let p = e; p && p !== root && !special.has(p); p = p.parentNode) special.add(p); };
    for (const e of root.querySelectorAll('iframe, frame, input, textarea, select')) mark(e);
    for (const e of root.querySelectorAll('*')) if (e.shadowRoot) mark(e);
    // For a node holding some of them: how many of its first i children do.
    const holders = new Map();
    const holds = (p, i, j) => {
      if (p !== root && !special.has(p)) return false;
      let counts = holders.get(p);
      if (!counts) {
        const kids = p.childNodes;
        counts = new Int32Array(kids.length + 1);
        for (let k = 0; k < kids.length; ++k) counts[k + 1] = counts[k] + (special.has(kids[k]) ? 1 : 0);
        holders.set(p, counts);
      }
      return counts[j] > counts[i];
    };
    const shown = (p, i, j) => {
      range.setStart(p, i);
      range.setEnd(p, j);
      return inClip(range.getBoundingClientRect(), f);
    };
    const text = n => {
      const t = n.nodeValue, el = n.parentElement;
      if (!el || !/\S/.test(t) || /^(SCRIPT|STYLE|NOSCRIPT|TEMPLATE|TEXTAREA|OPTION)$/.test(el.tagName)) return;
      const re = /\S+/g;
      for (let m = re.exec(t); m && words.length < most; m = re.exec(t)) {
        range.setStart(n, m.index);
        range.setEnd(n, m.index + m[0].length);
        const r = range.getBoundingClientRect();
        if (inClip(r, f) && shows(el, r, f)) push(m[0], r, f, el);
      }
    };
    // Runs of children [i, j) of a node, the next one last; a node's
    // children are split at once (its own run was measured, or is the root).
    const runs = [[root, 0, root.childNodes.length, true]];
    while (runs.length && words.length < most) {
      const [p, i, j, split] = runs.pop();
      if (j <= i || (!split && !holds(p, i, j) && !shown(p, i, j))) continue;
      if (j - i > 1) {
        // In eighths: a long run's measure costs as much as its parts'.
        const step = Math.ceil((j - i) / 8);
        for (let k = j; k > i; k -= step) runs.push([p, Math.max(i, k - step), k, false]);
        continue;
      }
      const n = p.childNodes[i];
      if (n.nodeType === 3) {
        text(n);
      } else if (n.nodeType === 1) {
        if (n.shadowRoot) walk(n.shadowRoot, f);
        if (isFrame(n)) frame(n, f);
        else if (fieldTag.test(n.tagName)) field(n, f);
        runs.push([n, 0, n.childNodes.length, true]);
      }
    }
  };
  // A list box (a select shown as a list) shows its rows: options and
  // groups' labels, each one row high, from the one scrolled to.
  const listBox = (el, f) => {
    const rows = el.querySelectorAll('option, optgroup');
    const shown = el.size > 1 ? el.size : 4;
    const b = el.getBoundingClientRect(), s = getComputedStyle(el);
    const px = k => parseFloat(s[k]) || 0;
    const left = b.left + el.clientLeft + px('paddingLeft'), top = b.top + el.clientTop + px('paddingTop');
    const width = el.clientWidth - px('paddingLeft') - px('paddingRight');
    const high = (el.clientHeight - px('paddingTop') - px('paddingBottom')) / shown;
    if (!(high > 0 && width > 0) || !inClip(b, f)) return;
    const first = Math.max(0, Math.round(el.scrollTop / high));
    for (let i = first; i < rows.length && i < first + shown && words.length < most; ++i) {
      const row = rows[i];
      const text = (row.tagName === 'OPTGROUP' ? row.label : row.label || row.text).replace(/\s+/g, ' ').trim();
      const y = top + (i - first) * high;
      const r = {left, top: y, right: left + width, bottom: y + high, width, height: high};
      if (text && inClip(r, f) && shows(el, r, f)) push(text, r, f, el);
    }
  };
  // Form fields show their value (a password's never), or their hint while empty.
  const field = (el, f) => {
    if (el.tagName === 'SELECT' && (el.multiple || el.size > 1)) return listBox(el, f);
    const type = (el.type || '').toLowerCase();
    if (/^(hidden|checkbox|radio|file|range|color|image|button|submit|reset)$/.test(type)) return;
    // A filled password field shows dots: neither its value nor its hint.
    if (type === 'password' && el.value) return;
    let text = el.tagName === 'SELECT' ? (el.selectedOptions[0] ? el.selectedOptions[0].text : '')
               : type === 'password' ? '' : el.value;
    if (!text && el.placeholder) text = el.placeholder;
    text = (text || '').replace(/\s+/g, ' ').trim();
    const r = el.getBoundingClientRect();
    if (text && inClip(r, f) && shows(el, r, f)) push(text, r, f, el);
  };
  // A frame's words, where it shows them (frames of another origin keep theirs).
  const frame = (el, f) => {
    const d = frameDoc(el);
    if (!d || !d.defaultView || !(d.body || d.documentElement)) return;
    const r = el.getBoundingClientRect(), s = getComputedStyle(el);
    const ox = f.ox + r.left + el.clientLeft + parseFloat(s.paddingLeft);
    const oy = f.oy + r.top + el.clientTop + parseFloat(s.paddingTop);
    const clip = {l: Math.max(f.clip.l, ox), t: Math.max(f.clip.t, oy),
                  r: Math.min(f.clip.r, ox + el.clientWidth), b: Math.min(f.clip.b, oy + el.clientHeight)};
    if (clip.r <= clip.l || clip.b <= clip.t || s.visibility !== 'visible') return;
    const alpha = f.alpha * opacityOf(el);
    const through = (x, y) => reaches(f.w, el, x - f.ox, y - f.oy) && f.through(x, y);
    walk(d.body || d.documentElement, {w: d.defaultView, ox, oy, clip, alpha, through});
  };
  const root = document.body || document.documentElement;
  if (root) walk(root, top);
  return JSON.stringify(out);
})JS";

// Run in every frame's document as it starts: each key and each tap the
// engine has taken (its release dispatched, so what its press did is done)
// is told to the page process, which holds input of one kind that follows
// input of the other until all of it is taken. First on the window, before
// any listener of the page's, so no page can stop it.
inline constexpr const char* kKeyTakenName = "keyTaken";
// The handler name the pointerup listener posts to. kTellInputTaken spells it out as a literal, so
// both must change together. The server registers this name in its own world and, for each
// message, counts one tap taken, but only while it has taps outstanding.
inline constexpr const char* kTapTakenName = "tapTaken";
// Both listeners are added in the capture phase on the window at document start, so they run
// before any listener of the page's. The isTrusted test drops events a page script makes itself,
// since only engine-dispatched input is counted. The posted 0 carries no meaning, because each
// message counts as one. Only a mouse pointerup counts as a tap, so the touch events of a swipe
// never count. The try catch lets the listener go on where no handler is reachable; the server's
// probes then cover a key or tap that is never reported.
inline constexpr const char* kTellInputTaken = R"JS(addEventListener('keyup', e => {
  if (e.isTrusted) try { webkit.messageHandlers.keyTaken.postMessage(0); } catch (x) {}
}, true);
addEventListener('pointerup', e => {
  if (e.isTrusted && e.pointerType === 'mouse') try { webkit.messageHandlers.tapTaken.postMessage(0); } catch (x) {}
}, true);)JS";

// A page's dialog is titled with the host of the frame that asked. The
// engine does not say which frame that is, so each frame's own dialog
// functions first raise an event on the frame's window (they run in the
// page's world, made before any script of the page's), and this process's
// listener there, first on the window and out of the page's reach, tells
// the frame's true origin. A frame that gets past them is taken for one of
// no known origin, never for the page it is in.
inline constexpr const char* kDialogEvent = "trevalyne-dialog";
// The handler name kTellDialogFrom posts to, which must equal the literal in that script. On each
// message the server first resets the origin it holds to "null". A top-level sender leaves it
// empty, meaning the page itself, and a sender whose origin is a web address leaves that origin.
// The next script dialog takes the value and resets it to "null", so each report names one dialog
// at most.
inline constexpr const char* kDialogFromName = "dialogFrom";
// Added in the page's own world (no world name), so its wrappers replace the functions page
// scripts see. The helpers it needs (Reflect.apply, dispatchEvent, defineProperty, Event, window)
// are captured when it runs, so a page that later overwrites those globals does not change the
// wrapper. Each wrapper raises the event on the window, with the literal equal to kDialogEvent,
// then calls the saved function with the same arguments and returns its result. A failure while
// raising the event is swallowed, so the dialog still shows. Setting the name keeps alert.name and
// the others as before.
inline constexpr const char* kMarkDialogs = R"JS((() => {
  const apply = Reflect.apply, send = EventTarget.prototype.dispatchEvent, define = Object.defineProperty, E = Event, w = window;
  for (const name of ['alert', 'confirm', 'prompt']) {
    const shown = w[name];
    if (typeof shown !== 'function') continue;
    const asks = function () {
      try { apply(send, w, [new E('trevalyne-dialog')]); } catch (e) {}
      return apply(shown, w, arguments);
    };
    define(asks, 'name', {value: name});
    define(w, name, {value: asks, writable: true, enumerable: true, configurable: true});
  }
})())JS";
// Runs in this process's world as a capture listener on the window, so page listeners cannot stop
// it first. The listener runs during the wrapper's dispatchEvent, so the message is posted before
// the wrapped dialog function is called. top is true only in the top frame, so a same-origin
// subframe still reports its own origin. An opaque origin serializes as the string "null", which
// is no web address, so the server keeps "null" for it. The try catch keeps a missing handler from
// breaking the dialog call.
inline constexpr const char* kTellDialogFrom = R"JS(addEventListener('trevalyne-dialog', () => {
  try { webkit.messageHandlers.dialogFrom.postMessage(JSON.stringify({top: window === top, origin: origin})); } catch (x) {}
}, true);)JS";

// The page scrolled to a point of its own (the view's scroll position).
inline constexpr const char* kScrollTo = R"JS((x, y) => window.scrollTo({left: x, top: y, behavior: 'instant'}))JS";

// A long press: the word at a point of the viewport (through frames of
// the page's origin) is selected, as the language breaks words; nothing on
// white space, in a field or where the page refuses selection. The page
// gets no click: a long press is no tap.
inline constexpr const char* kSelectWord = R"JS((x, y) => {
  let d = document;
  for (let i = 0; i < 16; ++i) {
    const e = d.elementFromPoint(x, y);
    if (!e) return;
    if (e.tagName !== 'IFRAME' && e.tagName !== 'FRAME') break;
    let inner = null;
    try { inner = e.contentDocument; } catch (x) {}
    if (!inner) return;
    const b = e.getBoundingClientRect(), s = getComputedStyle(e);
    x -= b.left + e.clientLeft + parseFloat(s.paddingLeft);
    y -= b.top + e.clientTop + parseFloat(s.paddingTop);
    d = inner;
  }
  const at = d.caretRangeFromPoint(x, y);
  const node = at && at.startContainer;
  if (!node || node.nodeType !== 3 || !node.parentElement) return;
  const el = node.parentElement, style = getComputedStyle(el);
  if ((style.userSelect || style.webkitUserSelect) === 'none' || el.closest('input,textarea,select')) return;
  const text = node.nodeValue, offset = at.startOffset;
  const segments = Array.from(new Intl.Segmenter(undefined, {granularity: 'word'}).segment(text));
  const word = segments.find(s => s.isWordLike && s.index <= offset && offset < s.index + s.segment.length) ||
               segments.find(s => s.isWordLike && s.index + s.segment.length === offset);
  if (!word) return;
  const r = d.createRange();
  r.setStart(node, word.index);
  r.setEnd(node, word.index + word.segment.length);
  const selection = d.defaultView.getSelection();
  selection.removeAllRanges();
  selection.addRange(r);
})JS";

}  // namespace webpage::scripts
