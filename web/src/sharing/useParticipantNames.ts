// Who is in a list, by user id, for "done by" lines and the share dialog.
import { useEffect, useState } from "react";
import { useLatest } from "../backend/query";
import { readParticipantNames } from "./calls";

export function useParticipantNames(
  owner: string,
  listType: string,
  listKey: string,
  enabled: boolean,
): Record<string, string> {
  const [names, setNames] = useState<Record<string, string>>({});
  const { begin } = useLatest();
  useEffect(() => {
    const isLatest = begin();
    if (!enabled) return;
    void readParticipantNames(owner, listType, listKey).then((read) => {
      if (isLatest()) setNames(read);
    });
  }, [owner, listType, listKey, enabled, begin]);
  return names;
}
