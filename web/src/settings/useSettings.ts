// Notification preferences and auto-clear, both profile columns the settings screen changes.
import { useState } from "react";
import { defaultNotificationPrefs, type NotificationPrefs } from "../store/profile";

export function useSettings() {
  const [notificationPrefs, setNotificationPrefs] = useState<NotificationPrefs>(() => ({ ...defaultNotificationPrefs }));
  const [autoClearCompleted, setAutoClearCompleted] = useState(false);
  const apply = (p: { notificationPrefs?: NotificationPrefs; autoClearCompleted?: boolean }) => {
    if (p.notificationPrefs !== undefined) setNotificationPrefs(p.notificationPrefs);
    if (p.autoClearCompleted !== undefined) setAutoClearCompleted(p.autoClearCompleted);
  };
  return { notificationPrefs, setNotificationPrefs, autoClearCompleted, setAutoClearCompleted, apply };
}

export type Settings = ReturnType<typeof useSettings>;
