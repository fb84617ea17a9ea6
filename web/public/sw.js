// The service worker: shows pushed messages as notifications and brings the planner forward when
// one is clicked. It caches nothing and does not intercept requests.
self.addEventListener("push", (event) => {
  let message = {};
  if (event.data) {
    try {
      const parsed = event.data.json();
      message = parsed !== null && typeof parsed === "object" ? parsed : { title: "vantry", body: event.data.text() };
    } catch {
      message = { title: "vantry", body: event.data.text() };
    }
  }
  const title = typeof message.title === "string" && message.title ? message.title : "vantry.";
  const body = typeof message.body === "string" ? message.body : "";
  const url = typeof message.url === "string" && message.url ? message.url : "/";
  event.waitUntil(
    self.registration.showNotification(title, { body, icon: "/icon.svg", badge: "/icon.svg", data: { url } }),
  );
});

self.addEventListener("notificationclick", (event) => {
  event.notification.close();
  const wanted =
    event.notification.data && typeof event.notification.data.url === "string" ? event.notification.data.url : "/";
  // Only this origin's pages are opened.
  let target = "/";
  try {
    const resolved = new URL(wanted, self.location.origin);
    if (resolved.origin === self.location.origin) target = resolved.href;
  } catch {
    target = "/";
  }
  event.waitUntil(
    self.clients.matchAll({ type: "window", includeUncontrolled: true }).then((windows) => {
      for (const client of windows) {
        if (client.url.includes(self.location.origin) && "focus" in client) return client.focus();
      }
      if (self.clients.openWindow) return self.clients.openWindow(target);
      return undefined;
    }),
  );
});
