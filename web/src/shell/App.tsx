import { useEffect, useLayoutEffect, useRef, useState, type ComponentType } from "react";
import {
  backendStore,
  detachedStore,
  storeLoader,
  type LoadInitialData,
  type SaveProfile,
} from "../backend/dataSource";
import { inviteKeys, takeInvite } from "../backend/invites";
import { NotificationBell, type NotificationBellProps } from "../notifications/NotificationBell";
import { todayKey } from "../store/dates";
import { useTodayKey } from "../store/useTodayKey";
import { useAuth } from "../session/AuthContext";
import type { Account } from "../session/AccountContext";
import type { StoreClient } from "../store/client";
import { exportMyData } from "../store/exportData";
import { flushAll } from "../store/sync";
import { useProfileSave } from "../store/useProfileSave";
import type { LazyScreen } from "../ui/lazyScreen";
import type { ScreenId } from "../ui/navigation";
import { AppProviders } from "./AppProviders";
import { screenEntries } from "./features";
import { initialScreen, readStoredScreen, storeScreen } from "./lastScreen";
import { Layout } from "./Layout";
import { LoadingScreen } from "./LoadingScreen";
import { ChangesRefused, CollectionsUnavailable, ProfileUnavailable } from "./Notices";
import { Onboarding } from "./Onboarding";
import { exportedProfile, savedFields } from "./profileFields";
import { ScreenBoundary } from "./ScreenBoundary";
import { applyLoad, useAppState, type AppState } from "./useAppState";
import { useFirstLoad } from "./useFirstLoad";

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
  /** Stands in for the screens of these ids (tests of the shell's own wiring). */
  screens?: Partial<Record<ScreenId, ComponentType>>;
  /** Stands in for the notification bell. */
  bell?: ComponentType<NotificationBellProps>;
}

export const PROFILE_SAVE_DELAY_MS = 600;
/** How long sign-out waits for writes still pending before it ends the session anyway. */
export const SIGN_OUT_FLUSH_MS = 5000;
/** The longest the other screens' chunks wait for an idle moment before they are fetched. */
const PREFETCH_WAIT_MS = 3000;

// A screen chosen during the session is not reopened. An id this build does not know (left by
// another build) is kept: the content column stays empty until the first navigation.
const reopens = (id: string): id is ScreenId => !screenEntries.get(id as ScreenId)?.sessionOnly;

export function App({ client: givenClient, loadInitialData, saveProfile, screens, bell }: AppProps) {
  const auth = useAuth();
  const userId = auth?.user?.id;
  // Fixed for the mount: the syncs and the save are bound to it.
  const [client] = useState<StoreClient>(() => givenClient ?? (loadInitialData ? detachedStore : backendStore));
  const [load] = useState<LoadInitialData>(() => loadInitialData ?? storeLoader(client));
  // The one today key every day-based figure reads; it advances at local midnight.
  const today = useTodayKey();
  const [screen, setScreen] = useState<ScreenId>(() => initialScreen(readStoredScreen(), reopens, "today"));

  const latest = useRef<AppState | null>(null);
  const first = useFirstLoad(userId, today, load, (data) => applyLoad(latest.current!, data));
  const state = useAppState({ client, userId, today, loaded: first.loaded });
  latest.current = state;

  useEffect(() => {
    storeScreen(screen);
  }, [screen]);
  // The window scrolls, not the content column: without this a screen opens where the last one was left.
  useLayoutEffect(() => {
    const page = document.scrollingElement;
    if (page) page.scrollTop = 0;
  }, [screen]);
  useInviteHandOff(first.loaded, state, setScreen);
  usePrefetchScreens(first.loaded);
  const account = useAccountActions(state, client, userId, first.loaded && !first.profileFailed, saveProfile);

  if (!first.loaded) return <LoadingScreen />;
  if (first.profileFailed) return <ProfileUnavailable onRetry={first.retry} onSignOut={() => void account.signOut()} />;

  const { profile, store } = state;
  if (profile.onboardingStep !== "done") {
    return (
      <Onboarding
        step={profile.onboardingStep}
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

  const Screen =
    (screens && Object.hasOwn(screens, screen) ? screens[screen] : undefined) ?? screenEntries.get(screen)?.Screen;
  return (
    <AppProviders state={state} account={account} navigation={{ screen, setScreen }} today={today}>
      <Layout
        theme={state.themes.theme}
        screen={screen}
        setScreen={setScreen}
        name={profile.name}
        avatarUrl={profile.avatarUrl}
        avatarChoice={profile.avatarChoice}
        timezone={profile.timezone}
        signOut={() => void account.signOut()}
        NotificationBell={bell ?? NotificationBell}
      >
        {store.failed.length > 0 && (
          <CollectionsUnavailable
            labels={store.failed}
            onRetry={() => Promise.all(store.failed.map((k) => store.retry(k)))}
          />
        )}
        {store.refused.length > 0 && <ChangesRefused labels={store.refused} onDismiss={store.dismissRefused} />}
        <ScreenBoundary key={screen}>{Screen ? <Screen /> : null}</ScreenBoundary>
      </Layout>
    </AppProviders>
  );
}

/** Once the first screen is up, fetches every other screen's chunk while the page is idle. */
function usePrefetchScreens(active: boolean) {
  useEffect(() => {
    if (!active) return;
    const fetchAll = () => {
      for (const { Screen } of screenEntries.values()) void (Screen as Partial<LazyScreen>).preload?.();
    };
    if (typeof window.requestIdleCallback === "function") {
      const id = window.requestIdleCallback(fetchAll, { timeout: PREFETCH_WAIT_MS });
      return () => window.cancelIdleCallback(id);
    }
    const id = window.setTimeout(fetchAll, PREFETCH_WAIT_MS);
    return () => window.clearTimeout(id);
  }, [active]);
}

/** Invite hand-off after the first load, in this order: the last one found decides the screen. */
function useInviteHandOff(loaded: boolean, { groups, listsHome, friends }: AppState, setScreen: (s: ScreenId) => void) {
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
}

/** The profile save, and the account actions built on it: sign-out after the writes, the export. */
function useAccountActions(
  state: AppState,
  client: StoreClient,
  userId: string | undefined,
  saving: boolean,
  saveProfile: SaveProfile | undefined,
): Account {
  const auth = useAuth();
  const fields = savedFields(state);
  // An injected save receives App's fields as they are when it is sent.
  const latestFields = useRef({ id: userId ?? "", fields });
  latestFields.current = { id: userId ?? "", fields };
  const [writeProfile] = useState(() =>
    saveProfile
      ? async () => (await saveProfile(latestFields.current.id, latestFields.current.fields)) !== false
      : undefined,
  );
  // One write 600 ms after the last change of a saved field. Never while the profile is unread:
  // it would overwrite the stored one with the starting values.
  const profileSave = useProfileSave({
    client,
    userId,
    enabled: saving,
    state: fields,
    omitThemeId: state.themes.omitThemeId,
    write: writeProfile,
  });

  // Sign-out stores what is still pending first: an edit made just before it is not lost.
  const signingOut = useRef(false);
  const signOut = async () => {
    if (signingOut.current) return;
    signingOut.current = true;
    try {
      const landed = await flushAll([...state.store.handles, profileSave], SIGN_OUT_FLUSH_MS);
      if (!landed) console.error("sign-out: some changes could not be stored");
      // The next person in this browser gets none of this user's pushes.
      await state.notifications.forgetBrowser();
    } finally {
      signingOut.current = false;
    }
    await auth?.signOut();
  };
  // The store itself sends what is pending as the page goes away (one keepalive batch).
  const exportData = () =>
    exportMyData({
      profile: exportedProfile(state),
      ...state.store.lists,
      customThemes: state.themes.customThemes as unknown as Record<string, unknown>[],
    });
  return { userEmail: auth?.user?.email ?? "", signOut, exportMyData: exportData };
}
