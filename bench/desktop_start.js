// For bench/desktop_start.sh: once the welcome screen is painted, reports the wall-clock time of
// that moment and of the page's navigation start, then ends the program (test_finish).
(() => {
  const look = () => {
    if (!document.querySelector('.welcome')) return setTimeout(look, 10);
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        const message = `welcome ${Date.now()} navigation ${Math.round(performance.timeOrigin)}`;
        window.webkit.messageHandlers.velmora.postMessage({ name: 'test_finish', args: { ok: true, message } });
      }));
  };
  look();
})();
