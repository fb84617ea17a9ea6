// Notification preferences and auto-clear, both profile columns the settings screen changes.
import { useState } from "react";
import { defaultNotificationPrefs, type NotificationPrefs } from "../store/profile";
import { stateContext } from "../ui/stateContext";

export function useSettings() {
  const [notificationPrefs, setNotificationPrefs] = useState<NotificationPrefs>(() => ({
    ...defaultNotificationPrefs,
  }));
  const [autoClearCompleted, setAutoClearCompleted] = useState(false);
  const apply = (p: { notificationPrefs?: NotificationPrefs; autoClearCompleted?: boolean }) => {
    if (p.notificationPrefs !== undefined) setNotificationPrefs(p.notificationPrefs);
    if (p.autoClearCompleted !== undefined) setAutoClearCompleted(p.autoClearCompleted);
  };
  return { notificationPrefs, setNotificationPrefs, autoClearCompleted, setAutoClearCompleted, apply };
}

export type Settings = ReturnType<typeof useSettings>;

/** The one settings state of the signed-in app, provided by the shell. */
export const [SettingsProvider, useSettingsState] = stateContext<Settings>("Settings");
