import { Search } from "lucide-react";
import { textInput } from "../ui/looks";
import { useTheme } from "../ui/ThemeContext";
import { PersonCircle } from "./PersonCircle";
import { eyebrow, mutedText, SectionCard } from "./SectionCard";
import type { FriendSearch } from "./useFriendSearch";

/** The search for discoverable people by user name; a result opens their public card. */
export function UsernameSearchCard({
  search,
  openProfile,
}: {
  search: FriendSearch;
  openProfile: (userId: string) => void;
}) {
  const theme = useTheme();
  const muted = (alpha: number) => mutedText(theme.text, alpha);
  const { searchQuery, searchResults, searching } = search;
  return (
    <SectionCard label="Find By Username">
      <div className="flex items-center gap-2">
        <Search size={14} style={{ color: theme.accent }} />
        <span className={eyebrow} style={{ color: theme.accentSoft }}>
          Find By Username
        </span>
      </div>
      <p className="text-xs mt-2" style={muted(0.5)}>
        Only finds people who've set a username and turned on "Discoverable" in their profile.
      </p>
      <input
        type="text"
        value={searchQuery}
        onChange={(e) => search.setSearchQuery(e.target.value)}
        placeholder="Search a username…"
        aria-label="Search a username"
        className="w-full mt-3 px-3 py-2 rounded-sm text-sm outline-none"
        style={textInput(theme)}
      />
      {searching && (
        <p className="text-xs mt-2" style={muted(0.5)}>
          Searching…
        </p>
      )}
      {!searching && searchQuery.trim().length >= 2 && searchResults.length === 0 && (
        <p className="text-xs mt-2" style={muted(0.5)}>
          No one found.
        </p>
      )}
      {searchResults.length > 0 && (
        <ul className="mt-2 flex flex-col">
          {searchResults.map((person) => (
            <li key={person.id}>
              <button
                type="button"
                onClick={() => openProfile(person.id)}
                className="w-full flex items-center gap-3 py-2 text-left min-w-0"
              >
                <PersonCircle url={person.avatar_url} name={person.name} size={32} />
                <span className="min-w-0 flex flex-col">
                  <span className="text-sm truncate">{person.name}</span>
                  <span className="text-xs font-mono truncate" style={{ color: theme.accentSoft }}>
                    @{person.username}
                  </span>
                </span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </SectionCard>
  );
}
