// One conversation's messages: the first load, what the feed brings, and one's own edits and deletes.
import { useRef, useState } from "react";
import { useRead } from "../backend/query";
import { feedClient, useAccessToken } from "../backend/feed";
import { useChangeFeed, type FeedEvent } from "../store/changeFeed";
import { deleteMessage, editMessage, markMessageNoticesRead, readThread, readThreadAndPeople } from "./calls";
import type { Message, Participant } from "./records";
import { applyFeedEvent, mergeLoaded } from "./thread";

export function useThread(conversationId: string, userId: string | undefined) {
  const token = useAccessToken(userId);
  const [messageList, setMessageList] = useState<readonly Message[]>([]);
  const [participants, setParticipants] = useState<ReadonlyMap<string, Participant>>(new Map());
  const [loading, setLoading] = useState(true);
  // While the first load is out, what the feed brings is kept to be merged with its answer.
  const loadingRef = useRef(true);
  const updatedMeanwhile = useRef<Message[]>([]);
  const deletedMeanwhile = useRef(new Set<string>());

  useRead(
    () => readThreadAndPeople(conversationId),
    {
      label: "read thread",
      onData: ({ rows, people }) => {
        loadingRef.current = false;
        const meanwhile = updatedMeanwhile.current.filter((m) => !deletedMeanwhile.current.has(m.id));
        setMessageList((received) => mergeLoaded(rows, [...received, ...meanwhile], deletedMeanwhile.current));
        setParticipants(new Map(people.map((p) => [p.user_id, p])));
        setLoading(false);
      },
    },
    [conversationId],
  );

  useChangeFeed(feedClient, {
    enabled: !!userId,
    table: "messages",
    filter: `conversation_id=eq.${conversationId}`,
    token,
    onChange: (event: FeedEvent) => {
      if (event.eventType === "DELETE" && typeof event.old?.id === "string") deletedMeanwhile.current.add(event.old.id);
      if (loadingRef.current && event.eventType === "UPDATE" && event.new && typeof event.new.id === "string")
        updatedMeanwhile.current.push(event.new as unknown as Message);
      setMessageList((list) => applyFeedEvent(list, event));
      // Read as it arrives on screen: its notice would only pile up in the bell. A hidden window
      // shows nothing, so there the notice waits.
      const arrived = event.eventType === "INSERT" ? event.new : null;
      const seen = document.visibilityState !== "hidden";
      if (seen && userId && typeof arrived?.id === "string" && arrived.sender_id !== userId)
        void markMessageNoticesRead(userId, [arrived.id]);
    },
    // What was committed while the channel was down (or before its first join) is read again.
    onJoin: () => {
      void readThread(conversationId).then((read) => {
        if (!read.ok) return;
        // Answered before the first load: that load's read may be older, so these are merged into it.
        if (loadingRef.current) updatedMeanwhile.current.push(...read.rows);
        else setMessageList((list) => mergeLoaded(read.rows, list, deletedMeanwhile.current));
      });
    },
  });

  /** Resolves true once the message holds the new text. */
  const edit = async (messageId: string, body: string): Promise<boolean> => {
    const failure = await editMessage(messageId, body);
    if (failure) {
      console.error("edit message failed:", failure);
      return false;
    }
    const editedAt = new Date().toISOString();
    setMessageList((list) => list.map((m) => (m.id === messageId ? { ...m, body, edited_at: editedAt } : m)));
    return true;
  };

  const remove = async (messageId: string) => {
    const failure = await deleteMessage(messageId);
    if (failure) {
      console.error("delete message failed:", failure);
      return;
    }
    deletedMeanwhile.current.add(messageId);
    setMessageList((list) => list.filter((m) => m.id !== messageId));
  };

  return { messageList, participants, loading, edit, remove };
}
