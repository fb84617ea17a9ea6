// The notification permission as last known and this browser's push subscription.
import { useState } from "react";

export type NotifPermission = NotificationPermission | "unsupported";

function notificationPermission(): NotifPermission {
  return typeof Notification === "undefined" ? "unsupported" : Notification.permission;
}

export function useNotifications() {
  const [notifPermission] = useState<NotifPermission>(notificationPermission);
  const [pushSubscribed] = useState(false);
  // requestNotifications and toggleNotifications come with push; until then the screens offer neither.
  return {
    notifPermission,
    pushSubscribed,
    requestNotifications: undefined as (() => Promise<void>) | undefined,
    toggleNotifications: undefined as (() => Promise<void>) | undefined,
  };
}

export type Notifications = ReturnType<typeof useNotifications>;
