import { useEffect, useRef, useState } from "react";
import { useAi } from "../ai/useAi";
import { useFriends } from "../friends/useFriends";
import { useGroups } from "../groups/useGroups";
import { useLists } from "../lists/useLists";
import { useNotifications } from "../notifications/useNotifications";
import { todayKey } from "../planner";
import { TodayKeyContext } from "../planner/TodayKey";
import { usePlanner } from "../planner/usePlanner";
import { useTodayKey } from "../planner/useTodayKey";
import type { PictureStorage } from "../profile/pictures";
import { useProfile } from "../profile/useProfile";
import { useThemes } from "../themes/useThemes";
import { useAuth } from "../session/AuthContext";
import { useSettings } from "../settings/useSettings";
import { useSharing } from "../sharing/useSharing";
import {
  collectionKeys,
  exportMyData as exportFile,
  flushAll,
  planCollections,
  useCollections,
  useProfileSave,
  type ProfileFields,
  type StoreClient,
} from "../store";
import { useTrips } from "../trips/useTrips";
import { backendStore, detachedStore, storeLoader, type InitialData, type LoadInitialData, type SaveProfile } from "../backend/dataSource";
import { inviteKeys, takeInvite } from "../backend/invites";
import { readStoredScreen, storeScreen } from "./lastScreen";
import { Layout } from "./Layout";
import { LoadingScreen } from "./LoadingScreen";
import { Onboarding } from "./Onboarding";
import { routeFor, type RouteContext } from "./routes";
import { ScreenBoundary } from "./ScreenBoundary";
import { defaultScreens, type ScreenRegistry } from "./screens";

export interface AppProps {
  /**
   * The backend that App reads and writes: the session's client by default. When only
   * `loadInitialData` is given (screen tests), nothing is written anywhere.
   */
  client?: StoreClient;
  /** Replaces the first load through `client`. */
  loadInitialData?: LoadInitialData;
  /** Replaces the profile update through `client`; sent 600 ms after the last change of a saved field. */
  saveProfile?: SaveProfile;
  /** Screens of the features in this build; the rest stay empty. */
  screens?: Partial<ScreenRegistry>;
}

export const PROFILE_SAVE_DELAY_MS = 600;
/** How long sign-out waits for writes still pending before it ends the session anyway. */
export const SIGN_OUT_FLUSH_MS = 5000;

export function App({ client: givenClient, loadInitialData, saveProfile, screens }: AppProps) {
  const auth = useAuth();
  const user = auth?.user ?? null;
  const userId = user?.id;
  // Fixed for the mount: the syncs and the save are bound to it.
  const [client] = useState<StoreClient>(() => givenClient ?? (loadInitialData ? detachedStore : backendStore));
  const [load] = useState<LoadInitialData>(() => loadInitialData ?? storeLoader(client));
  const S: ScreenRegistry = { ...defaultScreens, ...screens };
  // The one today key every day-based figure reads; it advances at local midnight.
  const today = useTodayKey();

  const [loaded, setLoaded] = useState(false);
  // A failed profile read must neither start onboarding nor overwrite the stored profile.
  const [profileFailed, setProfileFailed] = useState(false);
  const [screen, setScreen] = useState(() => readStoredScreen());

  const store = useCollections(planCollections, { client, userId, loaded });
  // The session's client also holds the photo storage; a client handed in by a test may not.
  const storage = (client as { storage?: PictureStorage }).storage;
  const profile = useProfile({ client, userId, today, storage });
  const settings = useSettings();
  const themes = useThemes({ client, userId });
  const planner = usePlanner({
    tasks: store.lists.tasks,
    setTasks: store.set.tasks,
    today,
    loaded,
    autoClearCompleted: settings.autoClearCompleted,
  });
  const listsHome = useLists();
  // Sharing talks to the session's backend; App on a detached or injected store reaches nothing there.
  const live = client === backendStore;
  const sharing = useSharing({ userId: live ? userId : null });
  const trips = useTrips({
    setTasks: store.set.tasks,
    setTrips: store.set.trips,
    setEvents: store.set.events,
    setBooks: store.set.books,
    setTransactions: store.set.transactions,
    today,
  });
  const ai = useAi({ setTasks: store.set.tasks, categories: planner.categories, setCategories: planner.setCategories, today });
  const groups = useGroups();
  const friends = useFriends();
  const notifications = useNotifications({ userId, loaded, openTodayCount: planner.figures.openTodayCount });

  const applyLoad = (data: InitialData) => {
    const p = data.profile;
    if (p) {
      profile.apply(p);
      settings.apply(p);
      themes.apply({ themeId: p.themeId, customThemes: data.customThemes, omitThemeId: data.omitThemeId });
      planner.applyCategories(p.categories);
      if (p.favoriteLists !== undefined) listsHome.setFavoriteLists(p.favoriteLists);
      if (p.publicLists !== undefined) listsHome.setPublicLists(p.publicLists);
    } else {
      themes.apply({ omitThemeId: data.omitThemeId });
    }
    store.applyLoaded(Object.fromEntries(collectionKeys(planCollections).map((k) => [k, data[k] ?? null])));
    setProfileFailed(!!data.profileFailed);
    setLoaded(true);
  };

  // The first load: once per mount, and again on each retry after a failed profile read.
  const loadStarted = useRef(false);
  const [loadRound, setLoadRound] = useState(0);
  const retryLoad = () => {
    // Back to the loading screen: the syncs and the save stop, and start again on what this round reads.
    loadStarted.current = false;
    setLoaded(false);
    setLoadRound((n) => n + 1);
  };
  useEffect(() => {
    if (!userId || loadStarted.current) return;
    loadStarted.current = true;
    let alive = true;
    load(userId, { today, isActive: () => alive }).then(
      (data) => {
        if (alive) applyLoad(data);
      },
      (error) => {
        console.error("initial load failed:", error);
        if (alive) applyLoad({ profile: null, profileFailed: true });
      },
    );
    return () => {
      alive = false;
      // Under strict mode's test remount the effect runs again; let it start afresh.
      loadStarted.current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- runs per user and per retry only
  }, [userId, loadRound]);

  useEffect(() => {
    storeScreen(screen);
  }, [screen]);

  // Invite hand-off, in this order: the last one found decides the screen.
  useEffect(() => {
    if (!loaded) return;
    const group = takeInvite(inviteKeys.group);
    if (group) {
      groups.setPendingInviteId(group);
      setScreen("groups");
    }
    const list = takeInvite(inviteKeys.list);
    if (list) {
      listsHome.setPendingListInviteId(list);
      setScreen("lists");
    }
    const friend = takeInvite(inviteKeys.friend);
    if (friend) {
      friends.setPendingFriendInviteId(friend);
      setScreen("friends");
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the setters are state setters, stable for the mount
  }, [loaded]);

  const savedFields: ProfileFields = {
    name: profile.name,
    age: profile.age,
    pronouns: profile.pronouns,
    genderIdentity: profile.genderIdentity,
    familyNickname: profile.familyNickname,
    discoverable: profile.discoverable,
    publicAge: profile.publicAge,
    publicPronouns: profile.publicPronouns,
    publicGenderIdentity: profile.publicGenderIdentity,
    publicTagline: profile.publicTagline,
    publicBackground: profile.publicBackground,
    badgesVisible: profile.badgesVisible,
    notificationPrefs: settings.notificationPrefs,
    autoClearCompleted: settings.autoClearCompleted,
    avatarUrl: profile.avatarUrl,
    avatarChoice: profile.avatarChoice,
    tagline: profile.tagline,
    themeId: themes.themeId,
    profileBackgroundUrl: profile.profileBackgroundUrl,
    profileBackgroundPreset: profile.profileBackgroundPreset,
    favoriteLists: listsHome.favoriteLists,
    publicLists: listsHome.publicLists,
    categories: planner.categories,
    joinDate: profile.joinDate,
    timezone: profile.timezone,
  };
  // An injected save receives App's fields as they are when it is sent.
  const latestFields = useRef({ id: userId ?? "", fields: savedFields });
  latestFields.current = { id: userId ?? "", fields: savedFields };
  const [writeProfile] = useState(() =>
    saveProfile ? async () => (await saveProfile(latestFields.current.id, latestFields.current.fields)) !== false : undefined,
  );

  // The profile save: one write 600 ms after the last change of a saved field. Never while
  // the profile is unread: it would overwrite the stored one with the starting values.
  const profileSave = useProfileSave({
    client,
    userId,
    enabled: loaded && !profileFailed,
    state: savedFields,
    omitThemeId: themes.omitThemeId,
    write: writeProfile,
  });

  // Sign-out stores what is still pending first: an edit made just before it is not lost.
  const signingOut = useRef(false);
  const signOutAfterWrites = async () => {
    if (signingOut.current) return;
    signingOut.current = true;
    try {
      const landed = await flushAll([...store.handles, profileSave], SIGN_OUT_FLUSH_MS);
      if (!landed) console.error("sign-out: some changes could not be stored");
      // The next person in this browser gets none of this user's pushes.
      await notifications.forgetBrowser();
    } finally {
      signingOut.current = false;
    }
    await auth?.signOut();
  };

  // The store itself sends what is pending as the page goes away (one keepalive batch).

  const exportMyData = () =>
    exportFile({
      profile: {
        name: profile.name,
        age: profile.age,
        pronouns: profile.pronouns,
        genderIdentity: profile.genderIdentity,
        familyNickname: profile.familyNickname,
        tagline: profile.tagline,
        timezone: profile.timezone,
        joinDate: profile.joinDate,
      },
      ...store.lists,
      customThemes: themes.customThemes as unknown as Record<string, unknown>[],
    });

  if (!loaded) return <LoadingScreen />;

  if (profileFailed) {
    return <ProfileUnavailable onRetry={retryLoad} />;
  }

  const step = profile.onboardingStep;
  if (step !== "done") {
    return (
      <Onboarding
        step={step}
        nameDraft={profile.nameDraft}
        setNameDraft={profile.setNameDraft}
        onName={(trimmed) => profile.nameGiven(trimmed, todayKey())}
        age={profile.age}
        setAge={profile.setAge}
        pronouns={profile.pronouns}
        setPronouns={profile.setPronouns}
        genderIdentity={profile.genderIdentity}
        setGenderIdentity={profile.setGenderIdentity}
        onDone={() => profile.setOnboardingStep("done")}
      />
    );
  }

  const context: RouteContext = {
    S,
    lists: store.lists,
    planner,
    profile,
    settings,
    themes,
    listsHome,
    sharing,
    trips,
    ai,
    groups,
    friends,
    notifications,
    setScreen,
    userEmail: user?.email ?? "",
    signOut: signOutAfterWrites,
    exportMyData,
  };
  const route = routeFor(screen);

  return (
    <Layout
      theme={themes.theme}
      screen={screen}
      setScreen={setScreen}
      name={profile.name}
      avatarUrl={profile.avatarUrl}
      avatarChoice={profile.avatarChoice}
      timezone={profile.timezone}
      signOut={() => void signOutAfterWrites()}
      NotificationBell={S.NotificationBell}
    >
      {store.failed.length > 0 && (
        <CollectionsUnavailable labels={store.failed} onRetry={() => Promise.all(store.failed.map((k) => store.retry(k)))} />
      )}
      {store.refused.length > 0 && <ChangesRefused labels={store.refused} onDismiss={store.dismissRefused} />}
      <ScreenBoundary key={screen}>
        <TodayKeyContext.Provider value={today}>{route ? route(context) : null}</TodayKeyContext.Provider>
      </ScreenBoundary>
    </Layout>
  );
}

function CollectionsUnavailable({ labels, onRetry }: { labels: string[]; onRetry: () => Promise<unknown> }) {
  // Until a collection is read it is neither shown as empty without a word nor synced.
  const [retrying, setRetrying] = useState(false);
  return (
    <div
      role="alert"
      className="mx-4 mt-4 flex flex-wrap items-center justify-between gap-3 rounded-sm px-4 py-3 md:mx-8"
      style={{ background: "#2A1F1A", color: "#F2E7DA", fontFamily: "Jost, sans-serif" }}
    >
      <p className="text-sm" style={{ color: "#E0A9A9" }}>
        Your {joinLabels(labels)} could not be loaded.
      </p>
      <button
        type="button"
        disabled={retrying}
        onClick={async () => {
          setRetrying(true);
          try {
            await onRetry();
          } finally {
            setRetrying(false);
          }
        }}
        className="px-4 py-2 text-xs uppercase tracking-widest rounded-sm"
        style={{ background: "#C09373", color: "#1B1716", fontFamily: "DM Mono, monospace" }}
      >
        Retry
      </button>
    </div>
  );
}

function ChangesRefused({ labels, onDismiss }: { labels: string[]; onDismiss: () => void }) {
  // A refused change is not kept for a retry: say so, since what was typed is no longer shown.
  return (
    <div
      role="alert"
      className="mx-4 mt-4 flex flex-wrap items-center justify-between gap-3 rounded-sm px-4 py-3 md:mx-8"
      style={{ background: "#2A1F1A", color: "#F2E7DA", fontFamily: "Jost, sans-serif" }}
    >
      <p className="text-sm" style={{ color: "#E0A9A9" }}>
        A change to your {joinLabels(labels)} could not be saved.
      </p>
      <button
        type="button"
        onClick={onDismiss}
        className="px-4 py-2 text-xs uppercase tracking-widest rounded-sm"
        style={{ border: "1px solid #C09373", color: "#F2E7DA", fontFamily: "DM Mono, monospace" }}
      >
        Dismiss
      </button>
    </div>
  );
}

function joinLabels(labels: string[]): string {
  if (labels.length <= 1) return labels[0] ?? "";
  return `${labels.slice(0, -1).join(", ")} and ${labels[labels.length - 1]}`;
}

function ProfileUnavailable({ onRetry }: { onRetry: () => void }) {
  // Shown instead of onboarding when the profile could not be read; the retry runs the first load again.
  return (
    <div
      className="min-h-screen flex flex-col items-center justify-center gap-4 p-6 text-center"
      style={{ background: "#1B1716", color: "#F2E7DA", fontFamily: "Jost, sans-serif" }}
    >
      <p className="text-sm" style={{ color: "#E0A9A9" }}>
        Your profile could not be loaded.
      </p>
      <button
        type="button"
        onClick={onRetry}
        className="px-4 py-2 text-xs uppercase tracking-widest rounded-sm"
        style={{ background: "#C09373", color: "#1B1716", fontFamily: "DM Mono, monospace" }}
      >
        Retry
      </button>
    </div>
  );
}
