// The notification permission, this browser's push subscription and the in-app reminder, owned by
// App. Push needs a web origin; in the desktop window the bell and the reminder work without it.
import { useEffect, useRef, useState } from "react";
import { pageNotificationClient } from "./calls";
import {
  forgetThisBrowser,
  isPushSubscribed,
  pageEnv,
  subscribeToPush,
  unsubscribeFromPush,
  type PushEnv,
} from "./push";
import { stateContext } from "../ui/stateContext";

export type NotifPermission = NotificationPermission | "unsupported";

/** 20 minutes after today's open count last changed. */
export const REMINDER_DELAY_MS = 1_200_000;

function notificationPermission(): NotifPermission {
  return typeof Notification === "undefined" ? "unsupported" : Notification.permission;
}

export function reminderText(open: number): string {
  return `You have ${open} task${open > 1 ? "s" : ""} waiting for you today.`;
}

export interface NotificationsOptions {
  userId?: string;
  /** The first load has finished. */
  loaded?: boolean;
  openTodayCount?: number;
  env?: PushEnv;
}

const defaultEnv = () => pageEnv(() => pageNotificationClient.from("push_subscriptions"));

export function useNotifications({
  userId,
  loaded = false,
  openTodayCount = 0,
  env: givenEnv,
}: NotificationsOptions = {}) {
  const [env] = useState<PushEnv>(() => givenEnv ?? defaultEnv());
  const [notifPermission, setNotifPermission] = useState<NotifPermission>(notificationPermission);
  const [pushSubscribed, setPushSubscribed] = useState(false);
  const reminderShownRef = useRef(false);

  const requestNotifications = async () => {
    if (typeof Notification === "undefined") return;
    let answer: NotificationPermission;
    try {
      answer = await Notification.requestPermission();
    } catch {
      setNotifPermission("unsupported");
      return;
    }
    setNotifPermission(answer);
    if (answer === "granted" && userId) setPushSubscribed(await subscribeToPush(userId, env));
  };

  const toggleNotifications = async () => {
    if (pushSubscribed) {
      if (!userId) return;
      try {
        await unsubscribeFromPush(userId, env);
        setPushSubscribed(await isPushSubscribed(env));
      } catch (error) {
        console.error("push unsubscribe failed:", error);
      }
      return;
    }
    await requestNotifications();
  };

  // The stored row follows whoever is signed in in this browser.
  useEffect(() => {
    if (!loaded || !userId || notifPermission !== "granted") return;
    let alive = true;
    void isPushSubscribed(env).then((subscribed) => {
      if (!alive) return;
      setPushSubscribed(subscribed);
      if (subscribed) void subscribeToPush(userId, env);
    });
    return () => {
      alive = false;
    };
  }, [loaded, userId, notifPermission, env]);

  // The in-app reminder: once per mount, 20 minutes after the open count last changed.
  useEffect(() => {
    if (notifPermission !== "granted" || reminderShownRef.current || openTodayCount === 0) return;
    const timer = setTimeout(() => {
      try {
        new Notification("coravel co.", { body: reminderText(openTodayCount) });
        reminderShownRef.current = true;
      } catch {
        // Refused by the browser: it may come again after the next change.
      }
    }, REMINDER_DELAY_MS);
    return () => clearTimeout(timer);
  }, [notifPermission, openTodayCount]);

  /** Before sign-out: this browser's row goes, at most 5 s, whatever the answer. */
  const forgetBrowser = async () => {
    if (userId) await forgetThisBrowser(userId, env);
  };

  return {
    notifPermission,
    pushSubscribed,
    requestNotifications,
    toggleNotifications,
    forgetBrowser,
  };
}

export type Notifications = ReturnType<typeof useNotifications>;

/** The one notifications state of the signed-in app, provided by the shell. */
export const [NotificationsProvider, useNotificationsState] = stateContext<Notifications>("Notifications");
