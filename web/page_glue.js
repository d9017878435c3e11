// The page's glue between the browser and the viewer program: events in, rows, cursor, print
// and downloads out. It keeps no viewer logic: keys are mapped and screens made in the program.
Module.viewerPage = (function () {
  const screen = document.getElementById('screen');
  const rows = Array.from(screen.querySelectorAll(':scope > div'));
  const cursor = document.getElementById('cursor');
  const queue = [];
  let wake = null;
  let keyTime = null;
  let keptKeys = new Set();
  // What the page tells its tests and benchmarks: how often the program has waited for an
  // event, whether it has ended, when the first screen was shown (ms after the page began
  // loading), how long each key took until its screen was in the page and until the frame
  // that shows it began.
  const page = { waits: 0, ended: false, firstScreen: null, keyMillis: [], keyFrameMillis: [] };
  window.viewerPage = page;

  function push(event) {
    if (page.ended) return;
    queue.push(event);
    if (wake) {
      const w = wake;
      wake = null;
      w();
    }
  }

  function onKeyDown(e) {
    if (page.ended || e.isComposing) return;
    const plain = !e.ctrlKey && !e.altKey && !e.metaKey;
    if (!keptKeys.has(e.key) && !(plain && Array.from(e.key).length === 1)) return;
    e.preventDefault();
    keyTime = e.timeStamp;
    push({ kind: 0, text: e.key,
           modifiers: (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (e.metaKey ? 8 : 0) });
  }

  function onPaste(e) {
    if (page.ended) return;
    e.preventDefault();
    keyTime = e.timeStamp;
    push({ kind: 1, text: e.clipboardData ? e.clipboardData.getData('text/plain') : '', modifiers: 0 });
  }

  return {
    start(style, keyNames) {
      const sheet = document.createElement('style');
      sheet.textContent = style;
      document.head.appendChild(sheet);
      keptKeys = new Set(keyNames.split(' '));
      window.addEventListener('keydown', onKeyDown);
      window.addEventListener('paste', onPaste);
      screen.focus();
    },
    image() {
      const text = document.getElementById('document-image').textContent.trim();
      const binary = atob(text);
      const bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
      return bytes;
    },
    paintRow(row, markup) {
      rows[row].innerHTML = markup;
    },
    placeCursor(row, column) {
      const on = row >= 0 && row < rows.length && column >= 0 && column < 80;
      cursor.hidden = !on;
      if (!on) return;
      // An underline in the cell, as the VGA text cursor is.
      const line = rows[row];
      cursor.style.left = column + 'ch';
      cursor.style.top = line.offsetTop + line.offsetHeight - 3 + 'px';
    },
    print(text) {
      document.getElementById('printout').textContent = text;
      window.print();
    },
    download(name, text) {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([text], { type: 'text/plain;charset=utf-8' }));
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    },
    nextEvent() {
      const now = performance.now();
      if (page.firstScreen === null) page.firstScreen = now;
      if (keyTime !== null) {
        const since = keyTime;
        page.keyMillis.push(now - since);
        // The frame that shows the new screen begins with this callback.
        requestAnimationFrame(() => page.keyFrameMillis.push(performance.now() - since));
      }
      keyTime = null;
      ++page.waits;
      if (queue.length > 0) return Promise.resolve(queue.shift());
      return new Promise((resolve) => { wake = () => resolve(queue.shift()); });
    },
    end(message) {
      page.ended = true;
      window.removeEventListener('keydown', onKeyDown);
      window.removeEventListener('paste', onPaste);
      if (message) rows[0].textContent = message;
    },
  };
})();
