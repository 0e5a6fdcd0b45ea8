#pragma once
// Functions the page process calls in a world of its own beside the page's
// (they share its document, not its globals): what a finger, a key or a
// swipe does at a point, and which words show where.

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
  const a = document.activeElement;
  if (a && (a.isContentEditable || a.tagName === 'TEXTAREA' ||
            (a.tagName === 'INPUT' && !/^(button|submit|reset|checkbox|radio|image|file|hidden|range|color)$/i.test(a.type))))
    out.focus = true;
  const inView = r => r.width > 0 && r.height > 0 && r.bottom > 0 && r.top < vh && r.right > 0 && r.left < vw;
  // Shown, not under something else nor clipped away: what a finger at its middle reaches.
  // (Its middle, or a little above: a box's scroll bar may lie over the middle of its last line.)
  const reaches = (r, el) => [0.5, 0.3].some(f => {
    const x = Math.min(Math.max(r.left + r.width / 2, 0), vw - 1), y = Math.min(Math.max(r.top + r.height * f, 0), vh - 1);
    const hit = document.elementFromPoint(x, y);
    if (!hit) return false;
    if (hit === el || el.contains(hit) || (hit.tagName === 'LABEL' && hit.contains(el))) return true;
    // A box that scrolls may answer for the text inside it: the point must lie within it.
    if (hit === document.body || hit === document.documentElement || !hit.contains(el)) return false;
    const s = getComputedStyle(hit), b = hit.getBoundingClientRect();
    return /(auto|scroll)/.test(s.overflowX + s.overflowY) && x >= b.left && x < b.right && y >= b.top && y < b.bottom;
  });
  const group = el => {
    let g = groupOf.get(el);
    if (g !== undefined) return g;
    const link = el.closest('a[href]'), heading = el.closest('h1,h2,h3,h4,h5,h6');
    g = groups.length;
    groups.push(link ? [1, 0, link.href] : heading ? [2, +heading.tagName[1], ''] : [0, 0, '']);
    groupOf.set(el, g);
    return g;
  };
  const root = document.body || document.documentElement;
  if (!root) return JSON.stringify(out);
  const range = document.createRange();
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n && words.length < most; n = walker.nextNode()) {
    const t = n.nodeValue, el = n.parentElement;
    if (!el || !/\S/.test(t) || /^(SCRIPT|STYLE|NOSCRIPT|TEMPLATE|TEXTAREA|OPTION)$/.test(el.tagName)) continue;
    range.selectNodeContents(n);
    if (!inView(range.getBoundingClientRect())) continue;
    if (getComputedStyle(el).visibility !== 'visible') continue;
    const re = /\S+/g;
    for (let m = re.exec(t); m && words.length < most; m = re.exec(t)) {
      range.setStart(n, m.index);
      range.setEnd(n, m.index + m[0].length);
      const r = range.getBoundingClientRect();
      if (!inView(r) || !reaches(r, el)) continue;
      words.push([m[0], r.left, r.top, r.width, r.height, group(el)]);
    }
  }
  // Form fields show their value (a password's never), or their hint.
  for (const f of root.querySelectorAll('input,textarea,select,button')) {
    if (words.length >= most) break;
    if (f.tagName === 'BUTTON') continue;
    const type = (f.type || '').toLowerCase();
    if (/^(hidden|checkbox|radio|file|range|color|image)$/.test(type)) continue;
    let text = f.tagName === 'SELECT' ? (f.selectedOptions[0] ? f.selectedOptions[0].text : '')
               : type === 'password' ? '' : f.value;
    if (!text && f.placeholder) text = f.placeholder;
    text = (text || '').replace(/\s+/g, ' ').trim();
    const r = f.getBoundingClientRect();
    if (!text || !inView(r) || !reaches(r, f)) continue;
    words.push([text, r.left, r.top, r.width, r.height, group(f)]);
  }
  return JSON.stringify(out);
})JS";

// A finger lifted at (X, Y) without moving: the events a touch brings, the
// focus to a field under it, and the click (links, buttons, labels).
inline constexpr const char* kTap = R"JS((x, y) => {
  const el = document.elementFromPoint(x, y);
  if (!el) { if (document.activeElement) document.activeElement.blur(); return; }
  const o = {bubbles: true, cancelable: true, composed: true, clientX: x, clientY: y, view: window, button: 0};
  el.dispatchEvent(new PointerEvent('pointerdown', o));
  const down = el.dispatchEvent(new MouseEvent('mousedown', o));
  const field = el.closest('input,textarea,select,[contenteditable],button,a[href],[tabindex]');
  if (down) {
    if (field) field.focus({preventScroll: true});
    else if (document.activeElement && document.activeElement !== document.body) document.activeElement.blur();
  }
  el.dispatchEvent(new PointerEvent('pointerup', o));
  el.dispatchEvent(new MouseEvent('mouseup', o));
  el.click();
})JS";

// Typed text into the field with the focus, as a keyboard inserts it.
inline constexpr const char* kType = R"JS((text) => {
  const a = document.activeElement;
  if (!a || a === document.body) return;
  for (const c of text) {
    const o = {key: c, bubbles: true, cancelable: true, composed: true};
    if (!a.dispatchEvent(new KeyboardEvent('keydown', o))) continue;
    a.dispatchEvent(new KeyboardEvent('keypress', o));
    if (!document.execCommand('insertText', false, c) && 'value' in a) {
      a.value += c;
      a.dispatchEvent(new InputEvent('input', {bubbles: true, data: c, inputType: 'insertText'}));
    }
    a.dispatchEvent(new KeyboardEvent('keyup', o));
  }
})JS";

// The return key: a new line in a text area, else the field's form is sent.
inline constexpr const char* kReturn = R"JS(() => {
  const a = document.activeElement;
  if (!a || a === document.body) return;
  const o = {key: 'Enter', code: 'Enter', keyCode: 13, which: 13, bubbles: true, cancelable: true, composed: true};
  if (!a.dispatchEvent(new KeyboardEvent('keydown', o))) return;
  a.dispatchEvent(new KeyboardEvent('keypress', o));
  if (a.tagName === 'TEXTAREA' || a.isContentEditable) document.execCommand('insertLineBreak');
  else if (a.tagName === 'INPUT' && a.form) a.form.requestSubmit();
  else if (a.tagName === 'A' || a.tagName === 'BUTTON') a.click();
  a.dispatchEvent(new KeyboardEvent('keyup', o));
})JS";

// A swipe by (dx, dy) with the finger at (x, y): the innermost box there
// that can move that way scrolls, else the page; the rest of the same drag
// (`more`) moves what its start moved, as touch scrolling does. The page's
// own scroll position comes back with the next frame.
inline constexpr const char* kScroll = R"JS((x, y, dx, dy, more) => {
  // A box that scrolls that way; one that can still move that way unless
  // the drag goes on (which stays with the box it started in).
  const scrolls = (el, d, vertical) => {
    const s = getComputedStyle(el), o = vertical ? s.overflowY : s.overflowX;
    if (!/(auto|scroll|overlay)/.test(o)) return false;
    const at = vertical ? el.scrollTop : el.scrollLeft;
    const range = vertical ? el.scrollHeight - el.clientHeight : el.scrollWidth - el.clientWidth;
    return range > 0 && (more || (d > 0 ? at < range - 0.5 : at > 0.5));
  };
  const page = document.scrollingElement || document.documentElement;
  for (let el = document.elementFromPoint(x, y); el && el !== page && el !== document.body; el = el.parentElement)
    if ((dy !== 0 && scrolls(el, dy, true)) || (dx !== 0 && scrolls(el, dx, false))) {
      el.scrollBy({left: dx, top: dy, behavior: 'instant'});
      return;
    }
  window.scrollBy({left: dx, top: dy, behavior: 'instant'});
})JS";

// The page scrolled to a point of its own (the view's scroll position).
inline constexpr const char* kScrollTo = R"JS((x, y) => window.scrollTo({left: x, top: y, behavior: 'instant'}))JS";

}  // namespace webpage::scripts
