// For bench/desktop_memory.sh: once the welcome screen shows, says so through the link
// opener (the bench's own handler records it), then leaves the window idle.
(() => {
  const look = () => {
    if (!document.querySelector('.welcome')) return setTimeout(look, 50);
    const link = document.createElement('a');
    link.href = 'mailto:welcome-shown@velmora.invalid';
    document.body.append(link);
    link.click();
    link.remove();
  };
  look();
})();
