// What the public card shows under the name, from whatever fields came back.
import type { PublicProfileRow } from "./records";

const present = (text: string | null | undefined): text is string => typeof text === "string" && text.trim() !== "";

/** Age, the pronouns joined by "/", and gender identity, the present ones joined by " · ". */
export function detailsLine(row: PublicProfileRow | null): string {
  if (!row) return "";
  const pronouns = Array.isArray(row.pronouns) ? row.pronouns.filter(present) : [];
  return [present(row.age) ? row.age : "", pronouns.join("/"), present(row.gender_identity) ? row.gender_identity : ""]
    .filter((part) => part !== "")
    .join(" · ");
}

export function taglineOf(row: PublicProfileRow | null): string {
  return row && present(row.tagline) ? row.tagline : "";
}
