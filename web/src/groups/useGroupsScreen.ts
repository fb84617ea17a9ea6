// The Groups screen's state, loads and operations. Every load drops answers that arrive after the
// screen closed or after its inputs changed, so a late answer for an earlier group or reload never
// lands; the backend's rules and procedures decide what each person may do.
import { useEffect, useMemo, useRef, useState } from "react";
import { todayKey } from "../store/dates";
import { useAuth } from "../session/AuthContext";
import { backendClient } from "../backend/backendClient";
import { isUuid } from "../backend/invites";
import type { GroupsScreenProps } from "../shell/screens";
import { publicOrigin } from "../backend/settings";
import { postApi } from "../backend/postApi";
import { PAGE_SIZE, readAllPages } from "../store/firstLoad";
import {
  demoGroupMembers,
  inviteIdFromCode,
  rankMembers,
  streakMemberCount,
  toGroup,
  type Group,
  type GroupEvent,
  type GroupInvite,
  type GroupMemberStats,
  type MembershipRow,
  type OutgoingOffer,
  type OwnershipOffer,
} from "./records";

export type EmailStatus = "idle" | "sending" | "sent" | "error";

/** Runs an effect whose answers count only while it is the latest run. */
function useLatest(effect: (isCurrent: () => boolean) => void, deps: unknown[]) {
  useEffect(() => {
    let current = true;
    effect(() => current);
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the caller names the inputs the effect reads
  }, deps);
}

function notifyInBackground(path: string, body: unknown, failure: string) {
  postApi(path, body).catch((error: unknown) => console.error(failure, error));
}

export function useGroupsScreen({ familyNickname, setFamilyNickname, pendingInviteId, clearPendingInvite }: GroupsScreenProps) {
  const userId = useAuth()?.user?.id ?? null;
  const [loading, setLoading] = useState(true);
  const [myGroups, setMyGroups] = useState<Group[]>([]);
  const [selectedGroupId, setSelectedGroupId] = useState<string | null>(null);
  const [members, setMembers] = useState<GroupMemberStats[]>([]);
  const [membersFor, setMembersFor] = useState<string | null>(null);
  const [groupEvents, setGroupEvents] = useState<GroupEvent[]>([]);
  const [groupsReload, setGroupsReload] = useState(0);
  const [showCreate, setShowCreate] = useState(false);
  const [showJoin, setShowJoin] = useState(false);
  const [showEventForm, setShowEventForm] = useState(false);
  const [newGroupName, setNewGroupName] = useState("");
  const [eventName, setEventName] = useState("");
  const [eventDate, setEventDate] = useState(() => todayKey());
  const [groupInviteLink, setGroupInviteLink] = useState("");
  const [groupInviteId, setGroupInviteId] = useState("");
  const [linkCopied, setLinkCopied] = useState(false);
  const [inviteEmail, setInviteEmailState] = useState("");
  const [emailStatus, setEmailStatus] = useState<EmailStatus>("idle");
  const [joinCode, setJoinCode] = useState("");
  const [joinError, setJoinError] = useState("");
  const [createError, setCreateError] = useState("");
  const [incomingInvite, setIncomingInvite] = useState<GroupInvite | null>(null);
  const [cheeredIds, setCheeredIds] = useState<Record<string, true>>({});
  const [nicknameDraft, setNicknameDraft] = useState("");
  const [nicknameSeededFor, setNicknameSeededFor] = useState<string | null>(null);
  const [selectedMember, setSelectedMember] = useState<GroupMemberStats | null>(null);
  const [incomingOffers, setIncomingOffers] = useState<OwnershipOffer[]>([]);
  const [outgoingOffer, setOutgoingOffer] = useState<OutgoingOffer | null>(null);

  // The memberships were read at least once; until then a failed read shows no groups, not an example.
  const groupsRead = useRef(false);
  const [groupsUnread, setGroupsUnread] = useState(false);
  const [nicknameError, setNicknameError] = useState("");
  const reload = () => setGroupsReload((n) => n + 1);
  const selectedGroup = myGroups.find((g) => g.id === selectedGroupId) ?? null;

  // 1. Memberships.
  useLatest(
    (isCurrent) => {
      if (!userId) return;
      setLoading(true);
      // A failed read keeps what was loaded before: no answer is not "no groups".
      const failed = (error: unknown) => {
        if (!isCurrent()) return;
        console.error("load groups failed:", error);
        setGroupsUnread((unread) => unread || !groupsRead.current);
        setLoading(false);
      };
      Promise.resolve(backendClient.from("group_members").select("group_id, groups(name, created_by)").eq("user_id", userId)).then(
        ({ data, error }) => {
          if (!isCurrent()) return;
          if (error || !Array.isArray(data)) return failed(error ?? new Error("no rows"));
          const groups = (data as unknown as MembershipRow[]).map(toGroup);
          groupsRead.current = true;
          setGroupsUnread(false);
          setMyGroups(groups);
          setSelectedGroupId((id) => (id && groups.some((g) => g.id === id) ? id : (groups[0]?.id ?? null)));
          setGroupInviteLink("");
          setLoading(false);
        },
        failed,
      );
    },
    [userId, groupsReload],
  );

  // 2. Offers made to the user.
  useLatest(
    (isCurrent) => {
      if (!userId) return;
      Promise.resolve(
        backendClient
          .from("group_ownership_transfers")
          .select("id, group_id, from_user, groups(name)")
          .eq("to_user", userId)
          .eq("status", "pending"),
      ).then(
        ({ data, error }) => {
          if (!isCurrent()) return;
          if (error || !Array.isArray(data)) console.error("load ownership offers failed:", error ?? "no rows");
          else setIncomingOffers(data as unknown as OwnershipOffer[]);
        },
        (error: unknown) => isCurrent() && console.error("load ownership offers failed:", error),
      );
    },
    [userId, groupsReload],
  );

  // 3. The user's own open offer in the selected group; a failed read keeps the one of the same group.
  const outgoingFor = useRef<string | null>(null);
  useLatest(
    (isCurrent) => {
      const gid = selectedGroupId;
      const outgoingFailed = (error: unknown) => {
        console.error("load ownership offer failed:", error);
        if (outgoingFor.current !== gid) setOutgoingOffer(null);
      };
      if (!gid || !userId) {
        setOutgoingOffer(null);
        return;
      }
      Promise.resolve(
        backendClient
          .from("group_ownership_transfers")
          .select("id, to_user")
          .eq("group_id", selectedGroupId)
          .eq("from_user", userId)
          .eq("status", "pending")
          .maybeSingle(),
      ).then(
        ({ data, error }) => {
          if (!isCurrent()) return;
          if (error) return outgoingFailed(error);
          outgoingFor.current = gid;
          setOutgoingOffer((data as OutgoingOffer | null) ?? null);
        },
        (error: unknown) => isCurrent() && outgoingFailed(error),
      );
    },
    [selectedGroupId, userId, groupsReload],
  );

  // 4. Members, with the answer marked with the group it is for.
  useLatest(
    (isCurrent) => {
      if (!selectedGroupId) {
        setMembers([]);
        setMembersFor(null);
        return;
      }
      const gid = selectedGroupId;
      Promise.resolve(backendClient.rpc("group_stats", { gid })).then(
        ({ data, error }) => {
          if (!isCurrent()) return;
          if (error) console.error("load group members failed:", error);
          setMembers(Array.isArray(data) ? (data as GroupMemberStats[]) : []);
          setMembersFor(gid);
        },
        () => undefined,
      );
    },
    [selectedGroupId, groupsReload],
  );

  // 5. The nickname field is seeded once per group and user from the first answer for that group.
  const seedKey = selectedGroupId && userId ? `${selectedGroupId}:${userId}` : null;
  useEffect(() => {
    if (!seedKey || membersFor !== selectedGroupId || nicknameSeededFor === seedKey) return;
    const own = members.find((m) => m.user_id === userId);
    setNicknameDraft(own?.raw_nickname ?? "");
    setNicknameSeededFor(seedKey);
  }, [seedKey, members, membersFor, selectedGroupId, userId, nicknameSeededFor]);

  // 6. Events, past ones included; a failed read keeps those of the same group.
  const eventsFor = useRef<string | null>(null);
  useLatest(
    (isCurrent) => {
      const gid = selectedGroupId;
      if (!gid) {
        setGroupEvents([]);
        return;
      }
      const failed = (error: unknown) => {
        if (!isCurrent()) return;
        console.error("load group events failed:", error);
        if (eventsFor.current !== gid) setGroupEvents([]);
      };
      readAllPages<GroupEvent>(
        (from, to) =>
          backendClient
            .from("group_events")
            .select("*")
            .eq("group_id", gid)
            .order("date", { ascending: true })
            .order("id", { ascending: true })
            .range(from, to),
        PAGE_SIZE,
        "group_events",
      ).then((read) => {
        if (!isCurrent()) return;
        if (!read.ok) return failed(read.error);
        eventsFor.current = gid;
        setGroupEvents(read.rows);
      }, failed);
    },
    [selectedGroupId, groupsReload],
  );

  // 7. An invite handed over from a link: the join form opens filled in; the user still presses join.
  useEffect(() => {
    if (!pendingInviteId) return;
    const id = pendingInviteId;
    setJoinCode(id);
    setShowJoin(true);
    let current = true;
    Promise.resolve(backendClient.rpc("get_group_invite", { p_id: id }))
      .then(({ data }) => {
        const row = Array.isArray(data) ? (data[0] as GroupInvite | undefined) : undefined;
        if (current && row) setIncomingInvite(row);
      })
      .catch(() => undefined)
      .finally(() => clearPendingInvite());
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- runs for each handed-over id only, not when the callback changes
  }, [pendingInviteId]);

  // Nickname autosave, 600 ms after the last change, once the field has been seeded.
  const membersRef = useRef(members);
  membersRef.current = members;
  // A save answered after another group was opened says nothing about that group's name.
  const selectedRef = useRef(selectedGroupId);
  selectedRef.current = selectedGroupId;
  useEffect(() => {
    if (!selectedGroupId || !userId || nicknameSeededFor !== `${selectedGroupId}:${userId}`) return;
    const own = membersRef.current.find((m) => m.user_id === userId);
    if (!own || (own.raw_nickname ?? "") === nicknameDraft) return;
    const gid = selectedGroupId;
    const timer = setTimeout(() => {
      Promise.resolve(
        backendClient.from("group_members").update({ nickname: nicknameDraft }).eq("group_id", gid).eq("user_id", userId).select("group_id"),
      ).then(
        ({ data, error }) => {
          const saved = !error && Array.isArray(data) && data.length > 0;
          if (!saved) console.error("save group nickname failed:", error ?? "no row");
          if (selectedRef.current === gid) setNicknameError(saved ? "" : "Your name in this group could not be saved.");
          reload();
        },
        (error: unknown) => {
          console.error("save group nickname failed:", error);
          if (selectedRef.current === gid) setNicknameError("Your name in this group could not be saved.");
        },
      );
    }, 600);
    return () => clearTimeout(timer);
  }, [nicknameDraft, selectedGroupId, userId, nicknameSeededFor]);

  const selectGroup = (id: string) => {
    setSelectedGroupId(id);
    setGroupInviteLink("");
    setNicknameError("");
  };

  const createGroup = async () => {
    const name = newGroupName.trim();
    if (!name || !userId) return;
    setCreateError("");
    const id = crypto.randomUUID();
    const { error } = await backendClient.rpc("create_group", { p_id: id, p_name: name, p_nickname: familyNickname || "" });
    if (error) {
      console.error("create group failed:", error);
      setCreateError("Couldn't create that group — try again.");
      return;
    }
    setNewGroupName("");
    setShowCreate(false);
    setSelectedGroupId(id);
    reload();
  };

  const createGroupInviteLink = async () => {
    if (!selectedGroup || !userId) return;
    const { data, error } = await backendClient
      .from("group_invites")
      .insert({ group_id: selectedGroup.id, group_name: selectedGroup.name, created_by: userId })
      .select()
      .single();
    if (error || !data) {
      console.error("create invite failed:", error);
      return;
    }
    const id = (data as { id: string }).id;
    setGroupInviteLink(`${publicOrigin()}/?join=${id}`);
    setGroupInviteId(id);
    setLinkCopied(false);
  };

  const copyGroupInviteLink = async () => {
    try {
      if (!navigator.clipboard) return;
      await navigator.clipboard.writeText(groupInviteLink);
      setLinkCopied(true);
    } catch {
      // A refused clipboard leaves the link to be copied by hand.
    }
  };

  const setInviteEmail = (value: string) => {
    setInviteEmailState(value);
    setEmailStatus("idle");
  };

  const emailGroupInvite = async () => {
    const email = inviteEmail.trim();
    if (!email || !groupInviteId) return;
    setEmailStatus("sending");
    try {
      const answer = await postApi("/api/send-group-invite-email", { inviteId: groupInviteId, email }, { timeoutMs: 20000 });
      const reply = answer.body as { ok?: unknown; error?: unknown } | null;
      if (answer.ok && reply?.ok === true) {
        setEmailStatus("sent");
        setInviteEmailState("");
      } else {
        console.error("email invite failed:", reply?.error ?? answer.status);
        setEmailStatus("error");
      }
    } catch (error) {
      console.error("email invite failed:", error);
      setEmailStatus("error");
    }
  };

  const joinGroup = async () => {
    if (!userId) return;
    setJoinError("");
    const id = inviteIdFromCode(joinCode);
    if (!id) return;
    const wrong = "That invite code doesn't look right — double check it and try again.";
    if (!isUuid(id)) {
      setJoinError(wrong);
      return;
    }
    const found = await backendClient.rpc("get_group_invite", { p_id: id });
    const invite = Array.isArray(found.data) ? (found.data[0] as GroupInvite | undefined) : undefined;
    if (found.error || !invite) {
      setJoinError(wrong);
      return;
    }
    if (myGroups.some((g) => g.id === invite.group_id)) {
      setJoinError("You're already in that group.");
      return;
    }
    const { error } = await backendClient.rpc("join_group_by_invite", { p_invite_id: id, p_nickname: familyNickname || "" });
    if (error) {
      console.error("join failed:", error);
      setJoinError("Couldn't join that group — try again.");
      return;
    }
    setJoinCode("");
    setIncomingInvite(null);
    setShowJoin(false);
    setSelectedGroupId(invite.group_id);
    reload();
  };

  const leaveGroup = async (groupId: string) => {
    if (!userId) return;
    const own = members.find((m) => m.user_id === userId);
    if (own?.raw_nickname) setFamilyNickname(own.raw_nickname);
    await Promise.resolve(backendClient.from("group_members").delete().eq("group_id", groupId).eq("user_id", userId)).catch(() => undefined);
    setSelectedGroupId(null);
    reload();
  };

  const removeMember = async (target: string) => {
    if (!selectedGroupId) return;
    const { error } = await backendClient.rpc("remove_group_member", { p_group_id: selectedGroupId, p_target: target });
    if (error) {
      console.error("remove member failed:", error);
      return;
    }
    reload();
  };

  const blockMember = async (target: string) => {
    const { error } = await backendClient.rpc("block_user", { p_target: target });
    if (error) {
      console.error("block user failed:", error);
      return;
    }
    setSelectedMember(null);
    reload();
  };

  const requestOwnershipTransfer = async (target: string) => {
    if (!selectedGroupId) return;
    const { data, error } = await backendClient.rpc("request_group_ownership_transfer", { p_group_id: selectedGroupId, p_to_user: target });
    if (error) {
      console.error("request ownership transfer failed:", error);
      return;
    }
    reload();
    notifyInBackground("/api/notify-ownership-transfer", { transferId: data, kind: "requested" }, "notify ownership transfer failed:");
  };

  const respondOwnershipTransfer = async (offerId: string, accept: boolean) => {
    const { error } = await backendClient.rpc("respond_group_ownership_transfer", { p_transfer_id: offerId, p_accept: accept });
    if (error) {
      console.error("respond to ownership transfer failed:", error);
      return;
    }
    reload();
    notifyInBackground(
      "/api/notify-ownership-transfer",
      { transferId: offerId, kind: accept ? "accepted" : "declined" },
      "notify ownership transfer failed:",
    );
  };

  const cancelOwnershipTransfer = async (offerId: string) => {
    await Promise.resolve(backendClient.from("group_ownership_transfers").delete().eq("id", offerId)).catch(() => undefined);
    reload();
  };

  const cheerMember = (target: string) => {
    if (!selectedGroupId || !userId) return;
    setCheeredIds((ids) => ({ ...ids, [target]: true }));
    Promise.resolve(backendClient.from("group_cheers").insert({ group_id: selectedGroupId, from_user: userId, to_user: target })).catch(
      () => undefined,
    );
  };

  const addGroupEvent = async () => {
    const name = eventName.trim();
    if (!name || !eventDate || !selectedGroupId || !userId) return;
    const groupId = selectedGroupId;
    const date = eventDate;
    const { error } = await backendClient.from("group_events").insert({ group_id: groupId, created_by: userId, name, date });
    if (error) {
      console.error("add group event failed:", error);
      return;
    }
    setEventName("");
    setEventDate(todayKey());
    setShowEventForm(false);
    reload();
    notifyInBackground("/api/notify-group-event", { groupId, eventName: name, eventDate: date }, "notify group event failed:");
  };

  const deleteGroupEvent = (id: string) => {
    Promise.resolve(backendClient.from("group_events").delete().eq("id", id)).catch(() => undefined);
    setGroupEvents((events) => events.filter((e) => e.id !== id));
  };

  const rankedMembers = useMemo(() => rankMembers(selectedGroup ? members : demoGroupMembers), [selectedGroup, members]);
  const isOwner = !!selectedGroup && !!userId && selectedGroup.createdBy === userId;
  const offerTargetName = outgoingOffer ? (members.find((m) => m.user_id === outgoingOffer.to_user)?.name ?? "them") : null;

  return {
    userId,
    loading,
    myGroups,
    selectedGroup,
    members,
    rankedMembers,
    streakMemberCount: selectedGroup ? streakMemberCount(members) : 0,
    isOwner,
    offerTargetName,
    groupEvents,
    showCreate,
    setShowCreate,
    showJoin,
    setShowJoin,
    showEventForm,
    setShowEventForm,
    newGroupName,
    setNewGroupName,
    eventName,
    setEventName,
    eventDate,
    setEventDate,
    groupInviteLink,
    linkCopied,
    inviteEmail,
    setInviteEmail,
    emailStatus,
    joinCode,
    setJoinCode,
    joinError,
    createError,
    incomingInvite,
    cheeredIds,
    nicknameDraft,
    setNicknameDraft,
    nicknameError,
    groupsUnread,
    reload,
    selectedMember,
    setSelectedMember,
    incomingOffers,
    outgoingOffer,
    selectGroup,
    createGroup,
    createGroupInviteLink,
    copyGroupInviteLink,
    emailGroupInvite,
    joinGroup,
    leaveGroup,
    removeMember,
    blockMember,
    requestOwnershipTransfer,
    respondOwnershipTransfer,
    cancelOwnershipTransfer,
    cheerMember,
    addGroupEvent,
    deleteGroupEvent,
  };
}

export type GroupsScreenState = ReturnType<typeof useGroupsScreen>;
