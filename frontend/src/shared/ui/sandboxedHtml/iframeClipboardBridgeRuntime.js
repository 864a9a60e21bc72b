/* global window, document, setTimeout, clearTimeout */
// Runs inside an HTML preview frame, which has an opaque origin and so cannot
// reach the system clipboard: a click on an element with data-copy-style
// asks the host page, by window message, to copy the attribute's text.
(function () {
  var REQUEST = "mirevak:iframe-clipboard-write-request";
  var RESULT = "mirevak:iframe-clipboard-write-result";
  var statusTimer = null;

  function showStatus(ok, text) {
    var status = document.getElementById("copyStatus");
    if (!status) return;
    status.textContent = (ok ? "已复制：" : "复制失败，请手动复制：") + text;
    status.setAttribute("data-visible", "true");
    if (statusTimer) clearTimeout(statusTimer);
    statusTimer = setTimeout(function () {
      status.setAttribute("data-visible", "false");
    }, 1800);
  }

  function requestCopy(text, done) {
    if (window.parent === window) return done(false);
    var requestId = Date.now().toString(36) + "-" + Math.random().toString(36).slice(2);
    var timer = null;
    function onMessage(event) {
      var data = event.data;
      if (event.source !== window.parent || !data || data.type !== RESULT || data.requestId !== requestId) return;
      clearTimeout(timer);
      window.removeEventListener("message", onMessage);
      done(data.ok === true);
    }
    window.addEventListener("message", onMessage);
    window.parent.postMessage({ type: REQUEST, requestId: requestId, text: text }, "*");
    timer = setTimeout(function () {
      window.removeEventListener("message", onMessage);
      done(false);
    }, 2000);
  }

  document.addEventListener(
    "click",
    function (event) {
      var target = event.target && event.target.closest ? event.target.closest("[data-copy-style]") : null;
      if (!target) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      var text = target.getAttribute("data-copy-style") || "";
      requestCopy(text, function (ok) {
        showStatus(ok, text);
      });
    },
    true,
  );
})();
